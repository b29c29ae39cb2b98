// The furnace: an idle and a burning sibling sharing one node inventory ("src", "fuel",
// "dst"), driven by one node timer that runs every second while the furnace burns.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/feedback.h"
#include "engine/server/package_helpers.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/craft_recipes.h"
#include "mods/default/default.h"
#include "mods/default/furnace_logic.h"

namespace default_ {

namespace {

// The idle name is also what the recipe yields and what a dug burning furnace drops, so the
// burning form stays a state of the node and not an item to carry.
constexpr const char* IDLE = "default:furnace";
constexpr const char* ACTIVE = "default:furnace_active";

// The parts both forms share, around the flame and arrow images.
std::string furnace_form(const std::string& flame, const std::string& arrow) {
  // The 2 by 2 output grid has to agree with furnace::DST_SIZE, which sizes the "dst" list. In the
  // listring, the player's list follows each furnace list, so a shift-clicked stack goes from the
  // furnace back to the player.
  return "size[8,8.5]"
         "list[context;src;2.75,0.5;1,1;]"
         "list[context;fuel;2.75,2.5;1,1;]"
         "image[2.75,1.5;1,1;" +
         flame +
         "]"
         "image[3.75,1.5;1,1;" +
         arrow +
         "]"
         "list[context;dst;4.75,0.96;2,2;]"
         "list[current_player;main;0,4.25;8,1;]"
         "list[current_player;main;0,5.5;8,3;8]"
         "listring[context;dst]"
         "listring[current_player;main]"
         "listring[context;src]"
         "listring[current_player;main]"
         "listring[context;fuel]"
         "listring[current_player;main]" +
         Default::get_hotbar_bg(0, 4.25);
}

// Replaces the node's name keeping its parameters, metadata and timer.
void swap_to(engine::Map& map, engine::Pos pos, const char* name) {
  engine::Node node = map.get_node(pos);
  // The timer asks for a form on every run, so a furnace already in that form costs no map write.
  if (node.name == name) return;
  node.name = name;
  map.swap_node(pos, node);
}

engine::SoundParams at(engine::Pos pos, double gain, double max_hear_distance) {
  engine::SoundParams p;
  p.pos = engine::Vec3(pos);
  p.gain = gain;
  p.max_hear_distance = max_hear_distance;
  return p;
}

}  // namespace

std::string Default::get_furnace_active_formspec(int fuel_percent, int item_percent) {
  // Each percentage covers the lower part of the dim image with the bright one: 75 lights the
  // bottom three quarters of the flame. The arrow is turned after the overlay, so its upward fill
  // turns with it.
  return furnace_form("default_furnace_fire_bg.png^[lowpart:" + std::to_string(fuel_percent) +
                          ":default_furnace_fire_fg.png",
                      "gui_furnace_arrow_bg.png^[lowpart:" + std::to_string(item_percent) +
                          ":gui_furnace_arrow_fg.png^[transformR270");
}

std::string Default::get_furnace_inactive_formspec() {
  return furnace_form("default_furnace_fire_bg.png", "gui_furnace_arrow_bg.png^[transformR270");
}

// Does nothing for a position without stored handles, so the timer's idle branch and the burning
// node's on_destruct can both call it, in either order.
void Default::stop_furnace_sound(engine::Pos pos) {
  auto it = furnace_fire_sounds_.find(pos);
  if (it == furnace_fire_sounds_.end()) return;
  for (int64_t handle : it->second) server().feedback().sound_fade(handle, -1, 0);
  furnace_fire_sounds_.erase(it);
}

// Loads the furnace's state from metadata, lets run_furnace advance it, then writes it back and
// updates lists, node, sounds and texts to match. Returning true asks for another run of the
// timer. With elapsed 0 no time is consumed, which on_construct uses to write the first form and
// hover text.
bool Default::furnace_node_timer(engine::Pos pos, double elapsed) {
  engine::Server& s = server();
  engine::Map& map = s.map();
  engine::NodeMetaRef meta = map.get_meta(pos);

  // Stored numbers are outside input: the count stays countable, and the times finite and
  // within what any burn or cooking reaches (a negative time is a carried-over excess).
  const int64_t timer_elapsed = engine::stored_int(meta, "timer_elapsed", 0, INT64_MAX - 1);
  // Counts runs, not seconds. The local keeps the value from before this run, so the sound test
  // below sees 0 on a burn's first run and 4, 9 and 14 on its fifth, tenth and fifteenth.
  meta.set_int("timer_elapsed", timer_elapsed + 1);

  engine::Inventory& inv = meta.inventory();
  furnace::FurnaceState state;
  constexpr double MAX_SECONDS = furnace::MAX_STORED_SECONDS;
  state.fuel_time = engine::stored_number(meta, "fuel_time", -MAX_SECONDS, MAX_SECONDS);
  state.src_time = engine::stored_number(meta, "src_time", -MAX_SECONDS, MAX_SECONDS);
  state.fuel_totaltime = engine::stored_number(meta, "fuel_totaltime", -MAX_SECONDS, MAX_SECONDS);
  state.src = inv.get_stack("src", 0);
  state.fuel = inv.get_stack("fuel", 0);
  for (int i = 0; i < furnace::DST_SIZE; ++i) state.dst[size_t(i)] = inv.get_stack("dst", i);

  // Changes `state` in place and returns only what has to be shown, heard or dropped. A long
  // `elapsed` is worked off in this one call, so several items may be finished and several fuels
  // lit before it returns.
  const furnace::FurnaceRun run =
      furnace::run_furnace(state, elapsed, s.content(), get_translator);

  // The inventory reference may not outlive node changes: write the lists back first.
  inv.set_stack("src", 0, state.src);
  inv.set_stack("fuel", 0, state.fuel);
  for (int i = 0; i < furnace::DST_SIZE; ++i) inv.set_stack("dst", i, state.dst[size_t(i)]);

  // No handle is kept for these, since nothing stops them later, unlike the fire sound below.
  for (int i = 0; i < run.cooling_sounds; ++i)
    s.feedback().sound_play({"default_cool_lava"}, at(pos, 0.07, 16), true);
  if (!run.to_drop.empty()) {
    const engine::Pos above = pos + engine::Pos{0, 1, 0};
    // Prefers air within one node of the position above and falls back to that position, so the
    // leftovers are spawned even when no air is found.
    const engine::Pos drop_pos = map.find_node_near(above, 1, {"air"}).value_or(above);
    for (const engine::ItemStack& stack : run.to_drop) s.core().add_item(engine::Vec3(drop_pos), stack);
  }

  std::string formspec;
  if (run.burning) {
    formspec = get_furnace_active_formspec(run.fuel_percent, run.item_percent);
    swap_to(map, pos, ACTIVE);
    // The burning sound plays on the first run of a burn, then every fifth second.
    if (timer_elapsed == 0 || (timer_elapsed + 1) % 5 == 0) {
      const int64_t handle =
          s.feedback().sound_play({"default_furnace_active"}, at(pos, 0.25, 16));
      // Playing every fifth run and forgetting after 11 seconds makes sounds overlap: at one run a
      // second, those of runs 5, 10 and 15 are all listed at 15, and the first leaves at 16. The
      // cap keeps the list at three if runs come faster.
      std::vector<int64_t>& handles = furnace_fire_sounds_[pos];
      handles.push_back(handle);
      if (handles.size() > 3) handles.erase(handles.begin());
      // Captures the position and handle, not the vector, because stop_furnace_sound may erase the
      // entry before this fires. A new burn may also have started here by then, so only this one
      // handle is removed. An emptied entry is erased to keep the map from growing.
      s.after(11, [this, pos, handle] {
        auto it = furnace_fire_sounds_.find(pos);
        if (it == furnace_fire_sounds_.end()) return;
        std::vector<int64_t>& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), handle), list.end());
        if (list.empty()) furnace_fire_sounds_.erase(it);
      });
    }
  } else {
    formspec = get_furnace_inactive_formspec();
    swap_to(map, pos, IDLE);
    map.get_node_timer(pos).stop();
    // Restarting the count makes the next burn sound on its first run instead of waiting for a
    // fifth one.
    meta.set_int("timer_elapsed", 0);
    stop_furnace_sound(pos);
  }

  // `meta` is still usable after the swap because swap_to keeps the node's metadata.
  meta.set_float("fuel_totaltime", state.fuel_totaltime);
  meta.set_float("fuel_time", state.fuel_time);
  meta.set_float("src_time", state.src_time);
  meta.set_string("formspec", formspec);
  meta.set_string("infotext", run.infotext);
  return run.burning;
}

void Default::load_furnace() {
  engine::ContentRegistry& content = server().content();
  const engine::Translator& S = get_translator;

  auto is_protected_for = [this](engine::Pos pos, engine::ObjectRef player) {
    return server().is_protected(pos, player.get_player_name());
  };
  // Answers how many items may enter a list, 0 meaning refusal. The "fuel" list takes only items
  // with a nonzero burn time, while "src" takes anything, so an uncookable input is reported by
  // the timer and not refused here.
  auto allow_put = [this, is_protected_for](engine::Pos pos, const std::string& listname, int,
                                            const engine::ItemStack& stack,
                                            engine::ObjectRef player) -> int {
    if (is_protected_for(pos, player)) return 0;
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    if (listname == "fuel") {
      const engine::ContentRegistry& reg = server().content();
      if (reg.crafts().get_craft_result(engine::CraftMethod::Fuel, 1, {stack}, reg).time == 0)
        return 0;
      // Fuel alone lights nothing, so the hover text says what is missing until a timer run writes
      // its own.
      if (meta.inventory().is_empty("src"))
        meta.set_string("infotext", get_translator("Furnace is empty"));
      return stack.count();
    }
    if (listname == "src") return stack.count();
    return 0;  // nothing goes into the output
  };
  // Judges a move as a put of the source slot's whole stack into the target list. Moving a result
  // to "fuel" therefore needs a burn time, and moving anything to "dst" is refused.
  auto allow_move = [this, allow_put](engine::Pos pos, const std::string& from_list,
                                      int from_index, const std::string& to_list, int to_index,
                                      int, engine::ObjectRef player) -> int {
    const engine::ItemStack stack =
        server().map().get_meta(pos).inventory().get_stack(from_list, from_index);
    return allow_put(pos, to_list, to_index, stack, player);
  };
  auto allow_take = [is_protected_for](engine::Pos pos, const std::string&, int,
                                       const engine::ItemStack& stack,
                                       engine::ObjectRef player) -> int {
    return is_protected_for(pos, player) ? 0 : stack.count();
  };
  // Requires all three lists to be empty, so digging cannot destroy their contents.
  auto can_dig = [this](engine::Pos pos, engine::ObjectRef) {
    engine::Inventory& inv = server().map().get_meta(pos).inventory();
    return inv.is_empty("fuel") && inv.is_empty("dst") && inv.is_empty("src");
  };

  // Both forms are copied from this definition, so what is set here holds for idle and burning
  // alike, and it must be complete before the copies are made.
  engine::NodeDef base;
  base.description = S("Furnace");
  base.paramtype2 = "facedir";
  base.legacy_facedir_simple = true;
  base.groups = {{"cracky", 2}};
  base.is_ground_content = false;
  base.sounds = node_sound_stone_defaults();
  base.can_dig = can_dig;
  base.on_timer = [this](engine::Pos pos, double elapsed) {
    return furnace_node_timer(pos, elapsed);
  };
  base.allow_metadata_inventory_put = allow_put;
  base.allow_metadata_inventory_move = allow_move;
  base.allow_metadata_inventory_take = allow_take;

  engine::NodeDef idle = base;
  idle.tiles = {"default_furnace_top.png",  "default_furnace_bottom.png",
                "default_furnace_side.png", "default_furnace_side.png",
                "default_furnace_side.png", "default_furnace_front.png"};
  idle.on_construct = [this](engine::Pos pos) {
    // The lists need their sizes before the timer function runs, since it reads and writes their
    // slots.
    engine::Inventory& inv = server().map().get_meta(pos).inventory();
    inv.set_size("src", 1);
    inv.set_size("fuel", 1);
    inv.set_size("dst", furnace::DST_SIZE);
    furnace_node_timer(pos, 0);
  };
  // Any change to an idle furnace's lists lets its timer decide whether to light.
  auto start_timer = [this](engine::Pos pos) { server().map().get_node_timer(pos).start(1.0); };
  idle.on_metadata_inventory_move = [start_timer](engine::Pos pos, const std::string&, int,
                                                  const std::string&, int, int,
                                                  engine::ObjectRef) { start_timer(pos); };
  idle.on_metadata_inventory_put = [start_timer](engine::Pos pos, const std::string&, int,
                                                 const engine::ItemStack&,
                                                 engine::ObjectRef) { start_timer(pos); };
  idle.on_metadata_inventory_take = [start_timer](engine::Pos pos, const std::string&, int,
                                                  const engine::ItemStack&,
                                                  engine::ObjectRef) { start_timer(pos); };
  // Collects the contents before removing the node, because its metadata goes with it. The furnace
  // itself is added as one more drop.
  idle.on_blast = [this](engine::Pos pos, double) {
    std::vector<engine::ItemStack> drops;
    get_inventory_drops(pos, "src", drops);
    get_inventory_drops(pos, "fuel", drops);
    get_inventory_drops(pos, "dst", drops);
    drops.emplace_back(IDLE);
    server().map().remove_node(pos);
    return drops;
  };

  engine::NodeDef active = base;
  engine::TileDef front("default_furnace_front_active.png");
  front.animation = "vertical_frames:16:16:1.5";
  front.backface_culling = false;
  active.tiles = {"default_furnace_top.png",  "default_furnace_bottom.png",
                  "default_furnace_side.png", "default_furnace_side.png",
                  "default_furnace_side.png", front};
  active.light_source = 8;
  active.drop = engine::NodeDrop::of_text(IDLE);
  active.groups["not_in_creative_inventory"] = 1;
  // Covers a furnace removed while burning; one that runs out of fuel is silenced by its timer.
  active.on_destruct = [this](engine::Pos pos) { stop_furnace_sound(pos); };

  content.register_node(IDLE, std::move(idle));
  content.register_node(ACTIVE, std::move(active));

  const std::string stone = "group:stone";
  // Eight items of the stone group surround an empty middle slot.
  content.crafts().register_craft(
      recipes::shaped(IDLE, {{stone, stone, stone}, {stone, "", stone}, {stone, stone, stone}}));
}

}  // namespace default_
