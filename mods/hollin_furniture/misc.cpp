// The `misc` unit: the switched lights (ceiling light, ceiling lamp, table lamps in the
// fifteen colours, the two-node floor lamp). The curtains and blinds, the smoke detector, the
// barrel, fans, air conditioner, computer, stools and staircase belong here too and are not
// built yet.

#include <algorithm>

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

}  // namespace

void HollinFurniture::register_lights() {
  const int LIGHT_ON = default_::Default::LIGHT_MAX;

  // Ceiling light: a plate on the ceiling, a short stem and a globe down to below the middle.
  {
    const std::vector<Aabb> boxes{{-0.3125, 0.4375, -0.3125, 0.3125, 0.5, 0.3125},
                                  {-0.0625, 0.25, -0.0625, 0.0625, 0.4375, 0.0625},
                                  {-0.25, -0.0625, -0.25, 0.25, 0.25, 0.25}};
    const std::string side = "hf_ceiling_light_side.png";
    const std::vector<engine::TileDef> tiles{"default_coral_skeleton.png",
                                             "hf_ceiling_light_bottom.png", side, side, side, side};
    const engine::Groups groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}};
    engine::NodeDef off = box_node("Ceiling Light", tiles, boxes, groups);
    install_state_switch(off, node_name("light_on"));
    register_furniture_node("light", std::move(off));
    engine::NodeDef on = box_node("Ceiling Light", tiles, boxes, groups);
    on.light_source = LIGHT_ON;
    make_sibling(on, node_name("light"));
    install_state_switch(on, node_name("light"));
    register_furniture_node("light_on", std::move(on));
  }

  // Ceiling lamp: a thin rod from the ceiling into a wide shade over the lowest 0.3.
  {
    const std::vector<Aabb> boxes{{-0.03125, -0.2, -0.03125, 0.03125, 0.5, 0.03125},
                                  {-0.4375, -0.5, -0.4375, 0.4375, -0.2, 0.4375}};
    auto tiles = [](const char* bottom_overlay) {
      const std::string s = "default_stone.png";
      return std::vector<engine::TileDef>{s, s + "^" + bottom_overlay, s, s, s, s};
    };
    const engine::Groups groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}};
    engine::NodeDef off = box_node("Ceiling Lamp", tiles("hf_light_off.png"), boxes, groups);
    install_state_switch(off, node_name("ceiling_lamp_on"));
    register_furniture_node("ceiling_lamp", std::move(off));
    engine::NodeDef on = box_node("Ceiling Lamp On", tiles("hf_light_on.png"), boxes, groups);
    on.light_source = LIGHT_ON;
    make_sibling(on, node_name("ceiling_lamp"));
    install_state_switch(on, node_name("ceiling_lamp"));
    register_furniture_node("ceiling_lamp_on", std::move(on));
  }

  // Table lamps: a small foot, a body up to below the middle and a wide shade, tinted with
  // the lamps' column of the colour table; both states take dyes and keep their state.
  {
    const std::vector<Aabb> boxes{{-0.1875, -0.5, -0.1875, 0.1875, -0.4375, 0.1875},
                                  {-0.125, -0.4375, -0.125, 0.125, -0.0625, 0.125},
                                  {-0.3125, -0.0625, -0.3125, 0.3125, 0.5, 0.3125}};
    const engine::Groups groups{
        {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1}};
    for (const ColourRow& row : colours) {
      const std::string side = tint("hf_ls.png", row.tint_lamp) + "^hf_ls_top.png";
      const std::vector<engine::TileDef> tiles{
          "hf_lt.png", tint("hf_lb_middle.png", row.tint_lamp) + "^hf_lb.png", side, side, side,
          side};
      engine::NodeDef off = box_node(row.name + " Lamp", tiles, boxes, groups, false);
      install_state_switch(off, node_name("lamp_" + row.key));
      install_dye_recolouring(off, node_name("lamp_off_"));
      register_furniture_node("lamp_off_" + row.key, std::move(off));
      engine::NodeDef on = box_node(row.name + " Lamp", tiles, boxes, groups, false);
      on.light_source = LIGHT_ON;
      make_sibling(on, node_name("lamp_off_" + row.key));
      install_state_switch(on, node_name("lamp_off_" + row.key));
      install_dye_recolouring(on, node_name("lamp_"));
      register_furniture_node("lamp_" + row.key, std::move(on));
    }
  }

  // Floor lamp: a base with a pole and, directly above it, the upper part with the shade,
  // which switches. Placing the base sets the upper part; digging either part removes both.
  {
    const std::string base_name = node_name("lamp_1");
    const std::string top_off = node_name("lamp_2_off");
    const std::string top_on = node_name("lamp_2_on");
    const engine::Groups groups{{"cracky", 2}, {"oddly_breakable_by_hand", 3}};

    // Digging one part removes it and the other part beside it (only that), giving nothing.
    auto dig_pair = [this](Pos pos, const Node& node, engine::ObjectRef digger, Pos partner_at,
                           std::vector<std::string> partner_names) {
      engine::Map& map = server().map();
      const std::string who = digger.valid() ? digger.get_player_name() : "";
      const Node partner = map.get_node(partner_at);
      const bool with_partner = std::find(partner_names.begin(), partner_names.end(),
                                          partner.name) != partner_names.end();
      for (Pos p : {pos, partner_at}) {
        if (p == partner_at && !with_partner) continue;
        if (server().is_protected(p, who)) {
          server().log().action(who + " tried to dig " + node.name + " at protected position " +
                                engine::pos_to_string(p));
          server().record_protection_violation(p, who);
          return false;
        }
      }
      server().log().action(who + " digs " + node.name + " at " + engine::pos_to_string(pos));
      if (with_partner) map.set_node(partner_at, Node("air"));
      map.set_node(pos, Node("air"));
      return true;
    };

    engine::NodeDef base = box_node("lamp", {"default_stone.png"},
                                    {{-0.3125, -0.5, -0.3125, 0.3125, -0.4375, 0.3125},
                                     {-0.0625, -0.4375, -0.0625, 0.0625, 0.5, 0.0625}},
                                    groups, false);
    base.on_construct = [this, top_off](Pos pos) {
      engine::Map& map = server().map();
      const std::string above = map.get_node(pos + kUp).name;
      if (above == "air")
        map.set_node(pos + kUp, Node(top_off));
      else if (above != top_off)
        map.set_node(pos, Node("air"));  // no room for the upper part: the base goes again
    };
    // A base that removed itself again was not placed: the placer keeps the item.
    base.after_place_node = [this, base_name](Pos pos, engine::ObjectRef, engine::ItemStack&,
                                              const engine::PointedThing&) {
      return server().map().get_node(pos).name != base_name;
    };
    base.on_dig = [dig_pair, top_off, top_on](Pos pos, const Node& node, engine::ObjectRef digger) {
      return dig_pair(pos, node, digger, pos + kUp, {top_off, top_on});
    };
    register_furniture_node("lamp_1", std::move(base));

    const std::vector<Aabb> top_boxes{{-0.0625, -0.5, -0.0625, 0.0625, 0, 0.0625},
                                      {-0.375, 0, -0.375, 0.375, 0.5, 0.375}};
    const std::string side = "default_stone.png^hf_ls_top.png";
    const std::vector<engine::TileDef> top_tiles{"hf_lt.png", "hf_lt.png", side, side, side, side};
    for (bool lit : {false, true}) {
      engine::NodeDef top = box_node("lamp2", top_tiles, top_boxes, groups, false);
      make_sibling(top, top_off);
      if (lit) top.light_source = LIGHT_ON;
      install_state_switch(top, lit ? top_off : top_on);
      top.on_dig = [dig_pair, base_name](Pos pos, const Node& node, engine::ObjectRef digger) {
        return dig_pair(pos, node, digger, pos - kUp, {base_name});
      };
      register_furniture_node(lit ? "lamp_2_on" : "lamp_2_off", std::move(top));
    }
  }
}

void HollinFurniture::load_misc() {
  register_lights();
  // Not built yet: the curtains and blinds, the smoke detector and its load-time callback,
  // the barrel, the fans, the air conditioner, the computer, the stools and the staircase.
}

}  // namespace hollin_furniture
