// The `misc` unit: the switched lights (ceiling light, ceiling lamp, table lamps in the
// fifteen colours, the two-node floor lamp); the curtains in the fifteen colours and the
// blinds; the smoke detector; the barrel, fans, air conditioner, computer, stools and
// staircase.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/node_callbacks.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

using engine::Aabb;
using engine::Node;
using engine::Pos;

constexpr Pos kUp{0, 1, 0};

// A light with an off and an on state, switched by a right-click; the on state is a sibling
// dropping the off state. With families, dyes recolour each state within its own family.
struct SwitchedLight {
  std::string off, on;  // own names of the two states
  std::string off_description, on_description;
  std::vector<engine::TileDef> off_tiles, on_tiles;
  std::vector<Aabb> boxes;
  engine::Groups groups;
  bool facing = true;
  std::string off_family = "", on_family = "";  // full name prefixes; "" for no dyes
};

void register_switched_light(HollinFurniture& hf, const SwitchedLight& l) {
  engine::NodeDef off = HollinFurniture::box_node(l.off_description, l.off_tiles, l.boxes,
                                                  l.groups, l.facing);
  hf.install_state_switch(off, HollinFurniture::node_name(l.on));
  if (!l.off_family.empty()) hf.install_dye_recolouring(off, l.off_family);
  hf.register_furniture_node(l.off, std::move(off));
  engine::NodeDef on = HollinFurniture::box_node(l.on_description, l.on_tiles, l.boxes, l.groups,
                                                 l.facing);
  on.light_source = default_::Default::LIGHT_MAX;
  HollinFurniture::make_sibling(on, HollinFurniture::node_name(l.off));
  hf.install_state_switch(on, HollinFurniture::node_name(l.off));
  if (!l.on_family.empty()) hf.install_dye_recolouring(on, l.on_family);
  hf.register_furniture_node(l.on, std::move(on));
}

// Ceiling light: a plate on the ceiling, a short stem and a globe down to below the middle.
SwitchedLight ceiling_light() {
  const std::string side = "hf_ceiling_light_side.png";
  const std::vector<engine::TileDef> tiles{"default_coral_skeleton.png",
                                           "hf_ceiling_light_bottom.png", side, side, side, side};
  return {"light", "light_on", "Ceiling Light", "Ceiling Light", tiles, tiles,
          {{-0.3125, 0.4375, -0.3125, 0.3125, 0.5, 0.3125},
           {-0.0625, 0.25, -0.0625, 0.0625, 0.4375, 0.0625},
           {-0.25, -0.0625, -0.25, 0.25, 0.25, 0.25}},
          {{"choppy", 2}, {"oddly_breakable_by_hand", 2}}};
}

// Ceiling lamp: a thin rod from the ceiling into a wide shade over the lowest 0.3.
SwitchedLight ceiling_lamp() {
  auto tiles = [](const char* bottom_overlay) {
    const std::string s = "default_stone.png";
    return std::vector<engine::TileDef>{s, s + "^" + bottom_overlay, s, s, s, s};
  };
  return {"ceiling_lamp", "ceiling_lamp_on", "Ceiling Lamp", "Ceiling Lamp On",
          tiles("hf_light_off.png"), tiles("hf_light_on.png"),
          {{-0.03125, -0.2, -0.03125, 0.03125, 0.5, 0.03125},
           {-0.4375, -0.5, -0.4375, 0.4375, -0.2, 0.4375}},
          {{"choppy", 2}, {"oddly_breakable_by_hand", 2}}};
}

// Table lamp: a small foot, a body up to below the middle and a wide shade, tinted with the
// lamps' column of the colour table; both states take dyes and keep their state.
SwitchedLight table_lamp(const ColourRow& row) {
  const std::string side = HollinFurniture::tint("hf_ls.png", row.tint_lamp) + "^hf_ls_top.png";
  const std::vector<engine::TileDef> tiles{
      "hf_lt.png", HollinFurniture::tint("hf_lb_middle.png", row.tint_lamp) + "^hf_lb.png", side,
      side, side, side};
  return {"lamp_off_" + row.key,
          "lamp_" + row.key,
          row.name + " Lamp",
          row.name + " Lamp",
          tiles,
          tiles,
          {{-0.1875, -0.5, -0.1875, 0.1875, -0.4375, 0.1875},
           {-0.125, -0.4375, -0.125, 0.125, -0.0625, 0.125},
           {-0.3125, -0.0625, -0.3125, 0.3125, 0.5, 0.3125}},
          {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1}},
          false,
          HollinFurniture::node_name("lamp_off_"),
          HollinFurniture::node_name("lamp_")};
}

// Digging one part of the floor lamp removes it and the other part beside it (only that),
// giving nothing; refused when either is protected.
bool dig_lamp_pair(engine::Server& server, Pos pos, const Node& node, engine::ObjectRef digger,
                   Pos partner_at, const std::vector<std::string>& partner_names) {
  engine::Map& map = server.map();
  const std::string who = digger.valid() ? digger.get_player_name() : "";
  const Node partner = map.get_node(partner_at);
  const bool with_partner = std::find(partner_names.begin(), partner_names.end(), partner.name) !=
                            partner_names.end();
  for (Pos p : {pos, partner_at}) {
    if (p == partner_at && !with_partner) continue;
    if (server.is_protected(p, who)) {
      server.log().action(who + " tried to dig " + node.name + " at protected position " +
                          engine::pos_to_string(p));
      server.record_protection_violation(p, who);
      return false;
    }
  }
  server.log().action(who + " digs " + node.name + " at " + engine::pos_to_string(pos));
  if (with_partner) map.set_node(partner_at, Node("air"));
  map.set_node(pos, Node("air"));
  return true;
}

// Floor lamp: a base with a pole and, directly above it, the upper part with the shade,
// which switches. Placing the base sets the upper part; digging either part removes both.
void register_floor_lamp(HollinFurniture& hf) {
  engine::Server& server = hf.server();
  const std::string base_name = HollinFurniture::node_name("lamp_1");
  const std::string top_off = HollinFurniture::node_name("lamp_2_off");
  const std::string top_on = HollinFurniture::node_name("lamp_2_on");
  const engine::Groups groups{{"cracky", 2}, {"oddly_breakable_by_hand", 3}};

  engine::NodeDef base = HollinFurniture::box_node(
      "lamp", {"default_stone.png"},
      {{-0.3125, -0.5, -0.3125, 0.3125, -0.4375, 0.3125},
       {-0.0625, -0.4375, -0.0625, 0.0625, 0.5, 0.0625}},
      groups, false);
  base.on_construct = [&server, top_off](Pos pos) {
    engine::Map& map = server.map();
    const std::string above = map.get_node(pos + kUp).name;
    if (above == "air")
      map.set_node(pos + kUp, Node(top_off));
    else if (above != top_off)
      map.set_node(pos, Node("air"));  // no room for the upper part: the base goes again
  };
  // A base that removed itself again was not placed: the placer keeps the item.
  base.after_place_node = [&server, base_name](Pos pos, engine::ObjectRef, engine::ItemStack&,
                                               const engine::PointedThing&) {
    return server.map().get_node(pos).name != base_name;
  };
  base.on_dig = [&server, top_off, top_on](Pos pos, const Node& node, engine::ObjectRef digger) {
    return dig_lamp_pair(server, pos, node, digger, pos + kUp, {top_off, top_on});
  };
  hf.register_furniture_node("lamp_1", std::move(base));

  const std::vector<Aabb> top_boxes{{-0.0625, -0.5, -0.0625, 0.0625, 0, 0.0625},
                                    {-0.375, 0, -0.375, 0.375, 0.5, 0.375}};
  const std::string side = "default_stone.png^hf_ls_top.png";
  const std::vector<engine::TileDef> top_tiles{"hf_lt.png", "hf_lt.png", side, side, side, side};
  for (bool lit : {false, true}) {
    engine::NodeDef top = HollinFurniture::box_node("lamp2", top_tiles, top_boxes, groups, false);
    HollinFurniture::make_sibling(top, top_off);
    if (lit) top.light_source = default_::Default::LIGHT_MAX;
    hf.install_state_switch(top, lit ? top_off : top_on);
    top.on_dig = [&server, base_name](Pos pos, const Node& node, engine::ObjectRef digger) {
      return dig_lamp_pair(server, pos, node, digger, pos - kUp, {base_name});
    };
    hf.register_furniture_node(lit ? "lamp_2_on" : "lamp_2_off", std::move(top));
  }
}

}  // namespace

void HollinFurniture::register_lights() {
  register_switched_light(*this, ceiling_light());
  register_switched_light(*this, ceiling_lamp());
  for (const ColourRow& row : colours) register_switched_light(*this, table_lamp(row));
  register_floor_lamp(*this);
}

// ---- curtains, smoke detector and room items ----

// Curtains hang against the back face (+z at facing 0), every box within its back tenth but
// the rod, which stands out three twentieths. Each colour has the one-node and the tall form,
// open (the base state) and closed; right-clicks switch between the two states of a form,
// dyes between the colours of a family.
void HollinFurniture::register_curtains() {
  const Aabb valance{-0.5, 0.2, 0.4, 0.5, 0.5, 0.5};
  const Aabb rod{-0.5, 0.4, 0.35, 0.5, 0.5, 0.5};
  const Aabb whole{-0.5, -0.5, 0.4, 0.5, 0.5, 0.5};
  // A gathered side panel: three tenths wide under the valance, two tenths wide below that
  // down to `bottom`.
  auto panels = [](double bottom) {
    return std::vector<Aabb>{{-0.5, -0.3, 0.4, -0.2, 0.2, 0.5},
                             {-0.5, bottom, 0.4, -0.3, -0.3, 0.5},
                             {0.2, -0.3, 0.4, 0.5, 0.2, 0.5},
                             {0.3, bottom, 0.4, 0.5, -0.3, 0.5}};
  };
  std::vector<Aabb> open_boxes{valance, rod};
  for (const Aabb& b : panels(-0.5)) open_boxes.push_back(b);
  // The tall form's panels hang 0.7 into the node below.
  std::vector<Aabb> tall_open_boxes{valance};
  for (const Aabb& b : panels(-1.2)) tall_open_boxes.push_back(b);

  const engine::Groups groups{
      {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1}};
  struct Form {
    const char* prefix;
    const char* ending;
    std::vector<Aabb> boxes;
    bool tall;
    const char* other;  // the prefix of the other state of the same form
    const char* base;   // the prefix of the dropped base state ("" for a base state)
  };
  const Form forms[] = {
      {"curtains_", " Curtains", open_boxes, false, "curtains_closed_", ""},
      {"curtains_closed_", " Closed Curtains", {whole, rod}, false, "curtains_", "curtains_"},
      {"curtains_2_tall_", " Tall Curtains", tall_open_boxes, true, "curtains_2_tall_closed_", ""},
      {"curtains_2_tall_closed_", " Closed Tall Curtains", {whole}, true, "curtains_2_tall_",
       "curtains_2_tall_"},
  };
  for (const ColourRow& row : colours) {
    const std::string wool = row.wool_image();
    for (const Form& form : forms) {
      std::vector<engine::TileDef> tiles;
      if (form.tall) {
        tiles = {wool};
      } else {
        const std::string side = wool + "^hf_curtains.png";
        tiles = {"default_acacia_tree.png", wool + "^hf_curtainb.png", side, side, side, side};
      }
      engine::NodeDef def = box_node(row.name + form.ending, tiles, form.boxes, groups);
      if (*form.base) {
        make_sibling(def, node_name(form.base + row.key));
        // The closed tall curtains carry no furniture tag.
        if (form.tall) def.groups.erase("furniture");
      }
      install_state_switch(def, node_name(form.other + row.key));
      install_dye_recolouring(def, node_name(form.prefix));
      register_furniture_node(form.prefix + row.key, std::move(def));
    }
  }

  // Blinds: five slats a tenth high against the back face; sunlight passes them.
  std::vector<Aabb> slats;
  for (double top : {0.5, 0.3, 0.1, -0.1, -0.3}) slats.push_back({-0.5, top - 0.1, 0.4, 0.5, top, 0.5});
  engine::NodeDef blinds = box_node("Blinds", {"hf_blinds.png"}, slats, groups);
  blinds.sunlight_propagates = true;
  register_furniture_node("blinds", std::move(blinds));
}

// The smoke detector: an idle and a sounding node, driven by node timers. Each timer run
// searches the 41-node cube around the detector for spreading flames; the sounding detector
// keeps the handle of its looping alarm in "sound_handle" while it plays. A load-time callback
// puts every sounding detector back to idle whenever its block becomes active.
void HollinFurniture::register_smoke_detector() {
  const std::string idle = node_name("smoke_detector");
  const std::string sounding = node_name("smoke_detector_on");
  const std::vector<Aabb> boxes{{-0.375, 0.375, -0.375, 0.375, 0.5, 0.375},
                                {-0.3125, 0.3125, -0.3125, 0.3125, 0.375, 0.3125}};
  const std::vector<engine::TileDef> tiles{"hf_t.png",  "hf_b.png",  "hf_si.png",
                                           "hf_si.png", "hf_si.png", "hf_si.png"};
  const engine::Groups groups{{"cracky", 3}, {"oddly_breakable_by_hand", 3}};

  auto flame_near = [this](Pos pos) {
    return server().map().find_node_near(pos, 20, {"fire:basic_flame"}).has_value();
  };
  auto restart = [this](Pos pos, double seconds) {
    server().map().get_node_timer(pos).start(seconds);
  };
  auto alarm_playing = [this](Pos pos) {
    return !server().map().get_meta(pos).get_string("sound_handle").empty();
  };

  engine::NodeDef off = box_node("Smoke Detector", tiles, boxes, groups, false);
  off.paramtype = "";  // dark inside
  off.after_place_node = [restart](Pos pos, engine::ObjectRef, engine::ItemStack&,
                                   const engine::PointedThing&) {
    restart(pos, 0);
    return false;
  };
  off.on_timer = [this, flame_near, restart, sounding](Pos pos, double) {
    if (flame_near(pos)) {
      switch_state(pos, server().map().get_node(pos), sounding);
      restart(pos, 0);
    } else {
      restart(pos, 10);
    }
    return false;
  };
  register_furniture_node("smoke_detector", std::move(off));

  engine::NodeDef on = box_node("Smoke Detector", tiles, boxes, groups, false);
  make_sibling(on, idle);
  on.on_timer = [this, flame_near, restart, alarm_playing, idle](Pos pos, double) {
    if (flame_near(pos)) {
      if (!alarm_playing(pos)) {
        const int64_t handle = play_sound_at(pos, "hf_smoke_detector", 2.1, 96, true);
        server().map().get_meta(pos).set_string("sound_handle", std::to_string(handle));
      }
      restart(pos, 1);
    } else {
      stop_stored_sound(pos, "sound_handle");
      switch_state(pos, server().map().get_node(pos), idle);
      restart(pos, 0);
    }
    return false;
  };
  // Silences the alarm; the run after the pause starts it afresh if a flame is still near.
  on.on_rightclick = [this, restart, alarm_playing](Pos pos, const Node&, engine::ObjectRef,
                                                    engine::ItemStack stack,
                                                    const engine::PointedThing&) {
    if (alarm_playing(pos)) {
      stop_stored_sound(pos, "sound_handle");
      restart(pos, 3);
    }
    return stack;
  };
  on.on_destruct = [this](Pos pos) { stop_stored_sound(pos, "sound_handle"); };
  install_blast_through_destruct(on);
  register_furniture_node("smoke_detector_on", std::move(on));

  // A handle kept from an earlier run names no playing sound: the detector starts over idle.
  engine::LbmDef reset;
  reset.name = "hollin_furniture:replace_smoke_detector_on";
  reset.label = "Reset sounding smoke detectors";
  reset.nodenames = {sounding};
  reset.run_at_every_load = true;
  reset.action = [this, restart, idle](Pos pos, const Node& node, double) {
    switch_state(pos, node, idle);
    restart(pos, 0);
  };
  server().content().register_lbm(std::move(reset));
}

// The barrel (storage), the fan (a state pair), the air conditioner, the computer, the stools
// in the thirteen colours (seats that take dyes) and the staircase.
void HollinFurniture::register_room_items() {
  // Barrel: lies on its side with its round ends to the back and the front; always placed
  // at facing 0; counts as planks in recipes; cave generation leaves it alone.
  {
    engine::NodeDef barrel;
    barrel.description = "Barrel";
    barrel.tiles = {"hf_barrel.png", "hf_barrel.png", "hf_barrel.png^[transformR90",
                    "hf_barrel.png^[transformR90", "hf_barrel_top.png", "hf_barrel_top.png"};
    barrel.paramtype2 = "facedir";
    barrel.place_param2 = 0;
    barrel.is_ground_content = false;
    barrel.groups = {
        {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"wood", 1}};
    install_storage(barrel, {24, "size [9,10,5]", "bgcolor[#080808BB;false]",
                             "list[current_name;storage;0.5,0.2;8,3;]",
                             "list[current_player;main;0.5,5;8,3;]"});
    register_furniture_node("barrel", std::move(barrel));
  }

  // Fan: a plate through the middle four tenths of the depth; dark inside.
  {
    const std::vector<Aabb> plate{{-0.5, -0.5, -0.2, 0.5, 0.5, 0.2}};
    const engine::Groups groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}};
    const std::string coral = "default_coral_skeleton.png";
    engine::TileDef blades_on("hf_fan_on.png");
    blades_on.animation = "vertical_frames:16:16:0.3";
    for (bool running : {false, true}) {
      const engine::TileDef blades = running ? blades_on : engine::TileDef("hf_fan_off.png");
      engine::NodeDef fan = box_node(running ? "Fan (on)" : "Fan",
                                     {coral, coral, coral, coral, blades, blades}, plate, groups);
      fan.paramtype = "";
      if (running) make_sibling(fan, node_name("fan_off"));
      install_state_switch(fan, node_name(running ? "fan_off" : "fan_on"));
      register_furniture_node(running ? "fan_on" : "fan_off", std::move(fan));
    }
  }

  // Air conditioner: the whole node but the front tenth above 0.2.
  {
    const std::string side = "hf_ac_top.png";
    register_furniture_node(
        "ac", box_node("AC", {side, side, side, side, "hf_ac_b.png", "hf_ac_f.png"},
                       {{-0.5, -0.5, -0.4, 0.5, 0.5, 0.5}, {-0.5, -0.5, -0.5, 0.5, 0.2, -0.4}},
                       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}}));
  }

  // Computer: a flat unit over the back two thirds of the floor, keyboard and mouse in front,
  // a monitor on a short stand.
  {
    const std::string s = "hf_s.png";
    register_furniture_node(
        "computer",
        box_node("Computer", {s + "^hf_top.png", s, s, s, s, s + "^hf_f.png"},
                 {{-0.4375, -0.5, -0.1667, 0.4375, -0.375, 0.5},
                  {-0.375, -0.5, -0.4375, 0.1875, -0.4375, -0.25},
                  {0.25, -0.5, -0.4375, 0.375, -0.4375, -0.3125},
                  {-0.0625, -0.375, 0.125, 0.0625, -0.25, 0.25},
                  {-0.375, -0.25, 0, 0.375, 0.25, 0.4375}},
                 {{"snappy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1},
                  {"flammable", 1}}));
  }

  // Stools: four legs joined by low rails, a square seat and a thin cushion up to 0.4375.
  {
    std::vector<Aabb> boxes;
    for (double x : {-0.375, 0.25})
      for (double z : {-0.375, 0.25}) boxes.push_back({x, -0.5, z, x + 0.125, 0.3125, z + 0.125});
    boxes.push_back({-0.25, -0.3125, -0.3125, 0.25, -0.25, -0.25});
    boxes.push_back({-0.25, -0.3125, 0.25, 0.25, -0.25, 0.3125});
    boxes.push_back({-0.3125, -0.3125, -0.25, -0.25, -0.25, 0.25});
    boxes.push_back({0.25, -0.3125, -0.25, 0.3125, -0.25, 0.25});
    boxes.push_back({-0.375, 0.3125, -0.375, 0.375, 0.375, 0.375});
    boxes.push_back({-0.3125, 0.375, -0.3125, 0.3125, 0.4375, 0.3125});
    const std::string coral = "default_coral_skeleton.png";
    for (const ColourRow& row : thirteen_colours) {
      const std::string top =
          tint("hf_stool_top1.png^hf_stool_top.png", row.tint_stool) + "^hf_stool_top1.png";
      engine::NodeDef stool =
          box_node(row.name + " Stool", {top, coral, coral, coral, coral, coral}, boxes,
                   {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}});
      install_seat(stool);
      install_dye_recolouring(stool, node_name("stool_"));
      register_furniture_node("stool_" + row.key, std::move(stool));
    }
  }

  // Staircase: a mesh that selects and collides as a whole node.
  {
    const std::string coral = "default_coral_skeleton.png";
    engine::NodeDef stairs = mesh_node(
        "Stairs", "stairs.obj",
        {coral, coral, coral + "^hf_stairs_side.png", coral + "^hf_stairs_side.png^[transformFX",
         coral + "^hf_stairs_back.png", coral + "^hf_stairs_front.png"},
        {{"cracky", 3}, {"oddly_breakable_by_hand", 3}});
    const engine::NodeBox cube = engine::NodeBox::of_fixed({{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5}});
    stairs.selection_box = cube;
    stairs.collision_box = cube;
    register_furniture_node("stairs", std::move(stairs));
  }
}

void HollinFurniture::load_misc() {
  register_lights();
  register_curtains();
  register_smoke_detector();
  register_room_items();
}

}  // namespace hollin_furniture
