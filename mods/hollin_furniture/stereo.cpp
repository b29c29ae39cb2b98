// The `stereo` unit: a right-click plays a radio sound picked from `songs` or, while a handle
// is kept in "hwnd", stops it. The stereo is not told when a sound ends by itself, so a
// handle outlives its sound until the next right-click clears it.

#include "engine/core/random.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_stereo() {
  using engine::Pos;
  engine::NodeDef def = box_node(
      "Stereo",
      {"hf_radio_top.png", "hf_radio_bottom.png", "hf_radio_right.png", "hf_radio_left.png",
       "hf_radio_back.png", "hf_radio_front.png"},
      {// the low wide unit along the back of the floor
       {-0.5, -0.5, 0, 0.5, -0.25, 0.5},
       // its narrower middle part, a little higher and deeper
       {-0.25, -0.5, -0.0625, 0.25, -0.1875, 0.5}},
      {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1}});
  def.on_rightclick = [this](Pos pos, const engine::Node&, engine::ObjectRef,
                             engine::ItemStack stack, const engine::PointedThing&) {
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    if (!meta.get_string("hwnd").empty()) {
      stop_stored_sound(pos, "hwnd");
      return stack;
    }
    if (songs.empty()) return stack;
    const std::string& song =
        songs[size_t(server().random().next(0, int64_t(songs.size()) - 1))];
    const int64_t handle = play_sound_at(pos, "radio_" + song, 0.5, 25, false);
    meta.set_string("hwnd", std::to_string(handle));
    return stack;
  };
  def.on_destruct = [this](Pos pos) { stop_stored_sound(pos, "hwnd"); };
  install_blast_through_destruct(def);
  register_furniture_node("stereo", std::move(def));
}

}  // namespace hollin_furniture
