// The entry: the shared table and the base form, then sleeping, the night skip and the
// hooks (functions.cpp), the registration function (api.cpp), the two beds (beds.cpp), and
// last the respawn file, read at once (spawns.cpp).

#include "engine/core/text.h"
#include "mods/beds/beds.h"

namespace beds {

void Beds::load_api() {
  const auto& S = get_translator;
  // Fixed size, drawn over the whole screen, without the form style every player gets.
  formspec = "size[8,11;true]"
             "no_prepend[]"
             "bgcolor[#080808BB;true]"
             "button_exit[2,10;4,0.75;leave;" +
             engine::formspec_escape(S("Leave Bed")) + "]";
}

void Beds::load() {
  load_api();
  load_functions();
  load_beds();
  read_spawns();
}

}  // namespace beds
