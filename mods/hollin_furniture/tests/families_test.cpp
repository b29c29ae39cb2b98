// The colour and wood tables and the families generated from them: names, descriptions,
// images and tints, groups, facing and drops; the frame's registration helper and forms.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;

// Compares registered node definitions with hand-written expectations, then checks which names
// exist at all. The tests read definitions through the room's content registry, and the tables
// spell out full texture strings and groups, so a change in how a family is generated shows up as
// a difference in one named node. The sofa test looks at box geometry, and the two frame tests
// cover the registration helper, the fireplace form and translation. Only the replacement test
// adds a node of its own and places it in the world.
std::vector<std::string> tile_names(const engine::NodeDef& d) {
  std::vector<std::string> out;
  for (const auto& t : d.tiles) out.push_back(t.name);
  return out;
}

// A definition that drops itself carries no drop text to compare, so the node's own name stands in
// for it; any other kind answers its text. The table can then name an expected drop for both kinds
// alike.
std::string drop_of(const engine::NodeDef& d) {
  return d.drop.kind == engine::NodeDrop::Kind::Self ? d.name : d.drop.text;
}

// Takes one or more members from each kind of node and compares the whole visible definition. When
// a family gains a group or a tile overlay, the rows here have to change with it.
TEST(Families, GeneratedNodes) {
  struct Case {
    std::string node;
    std::string description;
    std::vector<std::string> tiles;  // top, bottom, right, left, back, front (as registered)
    engine::Groups groups;
    // "facedir" for nodes that turn with the placer, empty for those that look the same from each
    // side, such as counter1, the footstool and the lamps.
    std::string paramtype2;
    // The full name of the dropped node. It differs from `node` where a variant falls back to a
    // base: sofa_l_white gives sofa_white, and light_on gives light.
    std::string drop;
  };
  const std::string coral = "default_coral_skeleton.png";
  // The wool colour shows through these two overlays by way of a mask, and they are appended to
  // the tint's texture. The footstool below uses the same images without the mask.
  const std::string cb = "^([combine:16x16:0,0=hf_cb.png^[mask:hf_mask.png)";
  const std::string cf = "^([combine:16x16:0,0=hf_cf.png^[mask:hf_mask.png)";
  const std::string wdg = "wool_dark_green.png";
  const std::string lamp_side = "hf_ls.png^[colorize:white:1^hf_ls_top.png";
  const std::string kb = coral + "^[colorize:black:200";
  const std::string kg = coral + "^[colorize:#32cd32:125";
  // The rows pin differences that are easy to even out by mistake. sofa_l_white has no furniture
  // group while sofa_c_grey has it. The lit lamp_dark_grey is hidden from the creative inventory
  // and drops its unlit form, yet lamp_off_white is listed there. For lamp_2 both the lit and the
  // unlit node are hidden, and both drop lamp_2_off. A single tile is listed once and not repeated
  // for six sides.
  const Case cases[] = {
      {hf("chair_cobble"), "Stone Chair", {"default_cobble.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}, {"flammable", 1}},
       "facedir", hf("chair_cobble")},
      {hf("chair_junglewood"), "Jungle Wood Chair", {"default_junglewood.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}, {"flammable", 1}},
       "facedir", hf("chair_junglewood")},
      {hf("chair2_dark_green"), "Dark Green Chair",
       {wdg, wdg + cb, wdg + cf, wdg + cf, wdg + cf, wdg + cf},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1},
        {"fall_damage_add_percent", -80}, {"bouncy", 80}},
       "facedir", hf("chair2_dark_green")},
      {hf("fs_red"), "Red Footstool",
       {"wool_red.png", "wool_red.png^hf_cb.png", "wool_red.png^hf_cf.png",
        "wool_red.png^hf_cf.png", "wool_red.png^hf_cf.png", "wool_red.png^hf_cf.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1}}, "",
       hf("fs_red")},
      {hf("sofa_white"), "White Sofa", {"wool_white.png"},
       {{"cracky", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 1}, {"furniture", 1},
        {"fall_damage_add_percent", -80}, {"bouncy", 80}},
       "facedir", hf("sofa_white")},
      {hf("sofa_l_white"), "White Sofa", {"wool_white.png"},
       {{"cracky", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 1},
        {"fall_damage_add_percent", -80}, {"bouncy", 80}, {"not_in_creative_inventory", 1}},
       "facedir", hf("sofa_white")},
      {hf("sofa_c_grey"), "Grey Sofa", {"wool_grey.png"},
       {{"cracky", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 1}, {"furniture", 1},
        {"fall_damage_add_percent", -80}, {"bouncy", 80}, {"not_in_creative_inventory", 1}},
       "facedir", hf("sofa_grey")},
      {hf("counter_black"), "Black Counter (Vertical Drawers)",
       {kb, "hf_enc_bottom.png", kb + "^hf_enc_right.png", kb + "^hf_enc_left.png",
        kb + "^hf_enc_back.png", kb + "^hf_enc_front.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}}, "facedir",
       hf("counter_black")},
      {hf("upcabinet_green"), "Green Upper Cabinets",
       {kg + "^hf_up_top.png", kg + "^hf_up_bottom.png", kg + "^hf_up_right.png",
        kg + "^hf_up_left.png", kg, kg + "^hf_up_front.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}}, "facedir",
       hf("upcabinet_green")},
      {hf("counter1_brown"), "Brown Counter (Corner)",
       {coral + "^[colorize:brown:75", "hf_corn_r_bottom.png",
        coral + "^[colorize:brown:75^hf_enc_back.png", coral + "^[colorize:brown:75^hf_enc_back.png",
        coral + "^[colorize:brown:75^hf_enc_back.png", coral + "^[colorize:brown:75^hf_enc_back.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}}, "", hf("counter1_brown")},
      {hf("sink_acacia_wood"), "Acacia Counter (Sink)",
       {"default_acacia_wood.png^hf_sink_top.png", "hf_enc_bottom.png",
        "default_acacia_wood.png^hf_enc_right.png", "default_acacia_wood.png^hf_enc_left.png",
        "default_acacia_wood.png^hf_enc_back.png", "default_acacia_wood.png^hf_enc_front.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}}, "facedir",
       hf("sink_acacia_wood")},
      {hf("counter2_wood"), "Wooden Counter",
       {"default_wood.png", "hf_enc_bottom.png", "default_wood.png^hf_enc_right.png",
        "default_wood.png^hf_enc_left.png", "default_wood.png^hf_enc_back.png",
        "default_wood.png^hf_enc_back.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}}, "facedir",
       hf("counter2_wood")},
      {hf("counter3_junglewood"), "Jungle Counter (Horizontal Drawers)",
       {"default_junglewood.png", "hf_enc_bottom.png", "default_junglewood.png^hf_enc_right.png",
        "default_junglewood.png^hf_enc_left.png", "default_junglewood.png^hf_enc_back.png",
        "default_junglewood.png^hf_enc_front2.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}}, "facedir",
       hf("counter3_junglewood")},
      {hf("lamp_off_white"), "White Lamp",
       {"hf_lt.png", "hf_lb_middle.png^[colorize:white:1^hf_lb.png", lamp_side, lamp_side,
        lamp_side, lamp_side},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1}}, "",
       hf("lamp_off_white")},
      {hf("lamp_dark_grey"), "Dark Grey Lamp",
       {"hf_lt.png", "hf_lb_middle.png^[colorize:black:200^hf_lb.png",
        "hf_ls.png^[colorize:black:200^hf_ls_top.png", "hf_ls.png^[colorize:black:200^hf_ls_top.png",
        "hf_ls.png^[colorize:black:200^hf_ls_top.png", "hf_ls.png^[colorize:black:200^hf_ls_top.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1},
        {"not_in_creative_inventory", 1}},
       "", hf("lamp_off_dark_grey")},
      {hf("light_on"), "Ceiling Light",
       {"default_coral_skeleton.png", "hf_ceiling_light_bottom.png", "hf_ceiling_light_side.png",
        "hf_ceiling_light_side.png", "hf_ceiling_light_side.png", "hf_ceiling_light_side.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"not_in_creative_inventory", 1}},
       "facedir", hf("light")},
      {hf("ceiling_lamp_on"), "Ceiling Lamp On",
       {"default_stone.png", "default_stone.png^hf_light_on.png", "default_stone.png",
        "default_stone.png", "default_stone.png", "default_stone.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"not_in_creative_inventory", 1}},
       "facedir", hf("ceiling_lamp")},
      {hf("lamp_1"), "lamp", {"default_stone.png"},
       {{"cracky", 2}, {"oddly_breakable_by_hand", 3}}, "", hf("lamp_1")},
      {hf("lamp_2_on"), "lamp2",
       {"hf_lt.png", "hf_lt.png", "default_stone.png^hf_ls_top.png",
        "default_stone.png^hf_ls_top.png", "default_stone.png^hf_ls_top.png",
        "default_stone.png^hf_ls_top.png"},
       {{"cracky", 2}, {"oddly_breakable_by_hand", 3}, {"not_in_creative_inventory", 1}}, "",
       hf("lamp_2_off")},
      {hf("lamp_2_off"), "lamp2",
       {"hf_lt.png", "hf_lt.png", "default_stone.png^hf_ls_top.png",
        "default_stone.png^hf_ls_top.png", "default_stone.png^hf_ls_top.png",
        "default_stone.png^hf_ls_top.png"},
       {{"cracky", 2}, {"oddly_breakable_by_hand", 3}, {"not_in_creative_inventory", 1}}, "",
       hf("lamp_2_off")},
  };
  // One room serves the whole table because the loop only reads definitions and leaves the world
  // untouched.
  Room room;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const engine::NodeDef& d = room.def(c.node);
    EXPECT_EQ(d.description, c.description);
    // Compares length and order as well as names, so a tile on the wrong side fails even when the
    // same images are used.
    EXPECT_EQ(tile_names(d), c.tiles);
    // An exact match: a group too many fails just as a missing one or a wrong rating does.
    EXPECT_EQ(d.groups, c.groups);
    EXPECT_EQ(d.paramtype2, c.paramtype2);
    EXPECT_EQ(d.paramtype, "light") << "lit by its surroundings";
    EXPECT_EQ(drop_of(d), c.drop);
    EXPECT_EQ(d.sounds, engine::NodeSounds{}) << "no sound table of its own";
  }
}

// Every row of each family's row list has its member, and nothing outside it.
TEST(Families, RowsOfEachFamily) {
  // The full colour list. The wool and lamp families have a member for each of these, while the
  // counters, sinks and upper cabinets leave two out.
  const std::vector<std::string> fifteen{
      "black", "blue", "brown", "cyan", "dark_green", "dark_grey", "green", "grey",
      "magenta", "orange", "pink", "red", "violet", "white", "yellow"};
  const std::vector<std::string> six_woods{"cobble", "wood", "acacia_wood", "aspen_wood",
                                           "pine_wood", "junglewood"};
  Room room;
  // Looks a name up without failing when it is absent, which room.def() would answer with an
  // exception; the checks below need both outcomes.
  auto known = [&](const std::string& n) { return room.s.content().is_known_node(n); };
  for (const std::string& key : fifteen) {
    // False for grey and dark_grey only. With "grey" the first loop still demands sofa_grey, and
    // the second demands that counter_grey does not exist.
    const bool in_thirteen = key != "grey" && key != "dark_grey";
    for (const char* prefix : {"chair2_", "fs_", "sofa_", "sofa_l_", "sofa_m_", "sofa_r_",
                               "sofa_c_", "lamp_off_", "lamp_"})
      EXPECT_TRUE(known(hf(prefix + key))) << prefix << key;
    // Comparing with in_thirteen tests both directions at once: a missing counter_red and a
    // surplus counter_grey each fail.
    for (const char* prefix :
         {"counter_", "counter2_", "counter3_", "counter1_", "sink_", "upcabinet_"})
      EXPECT_EQ(known(hf(prefix + key)), in_thirteen) << prefix << key;
  }
  for (const std::string& key : six_woods) {
    EXPECT_TRUE(known(hf("chair_" + key))) << key;
    // Cobble makes a chair but no kitchen furniture, so chair_cobble must be known and sink_cobble
    // must not. The other five woods have both.
    for (const char* prefix :
         {"counter_", "counter2_", "counter3_", "counter1_", "sink_", "upcabinet_"})
      EXPECT_EQ(known(hf(prefix + key)), key != "cobble") << prefix << key;
  }
}

TEST(Families, SofaShapesBoxes) {
  // The arms reach 0.15 beyond the cell: both on the single sofa, +x only on the left end,
  // -x only on the right end, none on the middle; the corner selects a side block but does
  // not collide with it.
  struct Case {
    std::string node;
    bool arm_neg_x, arm_pos_x;
    // Each shape has two boxes in common and one more for each arm: the single sofa has 2 + 2 = 4,
    // an end 2 + 1 = 3, the middle 2. The corner also collides with 2, and its side block makes 3
    // for selection.
    size_t selection_boxes, collision_boxes;
  };
  const Case cases[] = {
      {hf("sofa_red"), true, true, 4, 4},   {hf("sofa_l_red"), false, true, 3, 3},
      {hf("sofa_m_red"), false, false, 2, 2}, {hf("sofa_r_red"), true, false, 3, 3},
      {hf("sofa_c_red"), false, false, 3, 2},
  };
  Room room;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const engine::NodeDef& d = room.def(c.node);
    EXPECT_EQ(d.drawtype, "mesh");
    // The effective boxes are what the node ends up using, so the test need not know which box
    // field of the definition was filled in.
    const auto& sel = d.effective_selection_box().fixed;
    const auto& col = d.effective_collision_box().fixed;
    EXPECT_EQ(sel.size(), c.selection_boxes);
    EXPECT_EQ(col.size(), c.collision_boxes);
    bool neg = false, pos = false;
    // An arm is recognised by a collision box leaving the cell, whose faces lie at -0.5 and 0.5.
    // An arm reaching 0.65 counts; a box ending exactly at 0.5 does not, which is why the
    // comparisons are strict.
    for (const auto& b : col) {
      if (b.min.x < -0.5) neg = true;
      if (b.max.x > 0.5) pos = true;
    }
    EXPECT_EQ(neg, c.arm_neg_x);
    EXPECT_EQ(pos, c.arm_pos_x);
  }
}

// Registers "probe" twice and checks that the second definition replaces the first instead of
// being merged into it.
TEST(Frame, LaterRegistrationReplacesTheEarlierWhole) {
  TestOptions o = room_options();
  // Runs while the server is being set up, with the furniture package already available, so both
  // registrations are in place before the room sets any node.
  o.load = [](engine::Server& s) {
    auto& pkg = s.package<hollin_furniture::HollinFurniture>();
    engine::NodeDef first;
    first.description = "First";
    first.groups = {{"cracky", 1}};
    // Leaves a mark in the metadata of each probe that is constructed. If this callback outlived
    // the second registration, "by" would read "first" below.
    first.on_construct = [&s](Pos pos) { s.map().get_meta(pos).set_string("by", "first"); };
    pkg.register_furniture_node("probe", first);
    // Groups and on_construct stay unset on purpose: a leftover from the first definition has
    // nothing here to hide behind.
    engine::NodeDef second;
    second.description = "Second";
    pkg.register_furniture_node("probe", second);
  };
  Room room(o);
  const engine::NodeDef& d = room.def(hf("probe"));
  EXPECT_EQ(d.description, "Second");
  EXPECT_TRUE(d.groups.empty()) << "nothing of the first definition survives";
  room.s.set_node({0, 0, 0}, hf("probe"));
  EXPECT_EQ(room.s.meta({0, 0, 0}).get_string("by"), "") << "the first construction is gone";
  // A replacement must not add the name to the list again, or whatever walks node_names() would
  // meet the probe twice.
  EXPECT_EQ(std::count(room.s.content().node_names().begin(), room.s.content().node_names().end(),
                       hf("probe")),
            1);
}

TEST(Frame, FireplaceFormAndTranslation) {
  Room room;
  std::string hotbar;
  // Builds the eight hotbar backgrounds, from image[0,4.85;1,1;gui_hb_bg.png] to
  // image[7,4.85;1,1;gui_hb_bg.png]. They come last in the form, and the comparison is on the
  // exact string, so their order matters.
  for (int i = 0; i < 8; ++i) hotbar += "image[" + std::to_string(i) + ",4.85;1,1;gui_hb_bg.png]";
  EXPECT_EQ(room.pkg().fireplace_formspec,
            "size[8,6]background[8,6;0,0;default_brick.png;true]list[current_name;fuel;1,0;1,1;]"
            "list[current_player;main;0,2.5;8,3;]" +
                hotbar);
  // With no translation for it, a text comes back unchanged, which lets the description checks
  // above use plain English.
  EXPECT_EQ(room.pkg().S("Toaster with Toast"), "Toaster with Toast");
}

}  // namespace
