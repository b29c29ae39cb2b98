// The entry: the items, then the recipes, then the older names.

#include "mods/keys/keys.h"

namespace keys {

void Keys::load() {
  register_items();
  register_recipes();
  register_aliases();
}

}  // namespace keys
