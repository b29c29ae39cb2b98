// The rails and carts package: the track functions, the rails, then the cart.

#include "engine/server/server.h"
#include "mods/carts/carts.h"

namespace carts {

void Carts::load() {
  modpath = server().data_path("carts");
  load_rails();
  load_cart();
}

}  // namespace carts
