// The `tv` unit: the tube set with four channels and the flat set with two. Each channel is a
// node of its own; a right-click steps to the next state by the state switch (which clears
// the metadata) and plays the new channel's sound, keeping its handle in "hwnd" so that the
// next switch, digging or an explosion stops it.

#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

using engine::Aabb;
using engine::Node;
using engine::NodeDef;
using engine::Pos;
using engine::TileDef;

// The switched-off screen of both sets.
const char* const kBlackScreen = "wool_black.png^default_glass_detail.png^[colorize:black:225";

TileDef animated(const std::string& image, int w, int h, double seconds) {
  TileDef t(image);
  t.animation = "vertical_frames:" + std::to_string(w) + ":" + std::to_string(h) + ":" +
                engine::format_number(seconds);
  return t;
}

struct TvState {
  std::string own;
  std::string description;
  TileDef screen;
  int light;
  std::string sound;  // "" for the off state
};

struct TvSet {
  std::string mesh;
  std::string cabinet;
  Aabb box;
  std::vector<TvState> states;  // the cycle, the off (base) state first
};

std::vector<TvSet> tv_sets() {
  return {
      {"FM_tv.obj",
       "default_tree.png",
       {-0.45, -0.5, -0.5, 0.45, 0.4, 0.45},
       {
           {"tv_off", "TV", TileDef(kBlackScreen), 1, ""},
           {"tv_rainbow", "TV", animated("hf_channel_rainbow.png", 64, 48, 3), 14, "hf_rainbow"},
           {"tv_blast", "TV", animated("hf_channel_blast.png", 64, 64, 22), 14, "hf_blast"},
           {"tv_static", "TV", animated("hf_channel_static.png", 40, 30, 1), 14, "hf_static"},
           {"tv_cube", "TV", animated("hf_channel_cube.png", 40, 40, 2), 14, "hf_glass"},
       }},
      {"FM_lcd_tv.obj",
       "hf_flat_tv.png",
       {-0.98, -0.5, -0.1, 0.98, 0.8, 0.1},
       {
           {"lcd_tv_off", "TV", TileDef(kBlackScreen), 1, ""},
           {"lcd_tv_rainbow", "TV", animated("hf_channel_screen.png", 40, 40, 2), 1, "hf_rainbow"},
           {"lcd_tv_blast", "HD TV", animated("hf_channel_blast.png", 64, 64, 22), 14, "hf_blast"},
       }},
  };
}

}  // namespace

// ---- the television sets ----

void HollinFurniture::load_tv() {
  const engine::Groups groups{{"cracky", 2}, {"oddly_breakable_by_hand", 3}, {"furniture", 1}};
  for (const TvSet& set : tv_sets()) {
    const std::string base = node_name(set.states.front().own);
    for (size_t i = 0; i < set.states.size(); ++i) {
      const TvState& state = set.states[i];
      const TvState& next = set.states[(i + 1) % set.states.size()];
      NodeDef def = mesh_node(state.description, set.mesh, {set.cabinet, state.screen}, groups);
      def.selection_box = engine::NodeBox::of_fixed({set.box});
      def.collision_box = engine::NodeBox::of_fixed({set.box});
      def.light_source = state.light;
      if (i > 0) make_sibling(def, base);
      def.on_rightclick = [this, target = node_name(next.own), sound = next.sound](
                              Pos pos, const Node& node, engine::ObjectRef, engine::ItemStack stack,
                              const engine::PointedThing&) {
        // The leaving state's destruction stops its sound; the new state starts empty.
        switch_state(pos, node, target);
        if (!sound.empty() && server().map().get_node(pos).name == target) {
          const int64_t handle = play_sound_at(pos, sound, 0.5, 25, false);
          server().map().get_meta(pos).set_string("hwnd", std::to_string(handle));
        }
        return stack;
      };
      def.on_destruct = [this](Pos pos) { stop_stored_sound(pos, "hwnd"); };
      install_blast_through_destruct(def);
      register_furniture_node(state.own, std::move(def));
    }
  }
}

}  // namespace hollin_furniture
