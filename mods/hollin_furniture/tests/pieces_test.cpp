// What the tables, the fireplace, the living-room units, the garden pieces and the tools are:
// descriptions, groups, light, facing and drops as players meet them.

#include <gtest/gtest.h>

#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;

// Compares registered definitions with literal expected values, one table row per node, all read
// from a single Room because nothing is placed or changed. Shared group sets are built once and
// copied with one more group for the variants marked not_in_creative_inventory, so a change to a
// base set reaches each row built on it. drop_of folds the two forms a drop can take into one
// name, which lets a row state its drop as a plain string. The second test looks up hand-held
// items in the item registry instead of nodes.
std::string drop_of(const engine::NodeDef& d) {
  // A Self drop is reported as the node's own name, so a row need not say which of the two forms
  // the definition uses.
  return d.drop.kind == engine::NodeDrop::Kind::Self ? d.name : d.drop.text;
}

TEST(Pieces, Definitions) {
  struct Case {
    std::string node;
    std::string description;
    engine::Groups groups;
    std::string drop;
    int light;
    // True expects a paramtype2 of "facedir", false an empty one; only the two hedge rows are
    // false.
    bool facing;
  };
  const engine::Groups table{{"snappy", 2},
                             {"oddly_breakable_by_hand", 2},
                             {"furniture", 1},
                             {"flammable", 1},
                             {"table", 1}};
  // Copied before the extra group goes in, so table keeps its five groups for the plain tables'
  // rows.
  engine::Groups shaped = table;
  shaped["not_in_creative_inventory"] = 1;
  const engine::Groups low{
      {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}, {"flammable", 1}};
  const engine::Groups hedge{{"snappy", 3}, {"flammable", 2}, {"leaves", 1}, {"hedge", 1}};
  engine::Groups hedge_full = hedge;
  hedge_full["not_in_creative_inventory"] = 1;
  // Despite the name this set also serves the birdbath, and bell_ring serves stone_path_3, so an
  // edit meant for the doorbell changes those rows too.
  const engine::Groups bell{{"cracky", 2}, {"oddly_breakable_by_hand", 5}, {"furniture", 1}};
  engine::Groups bell_ring = bell;
  bell_ring["not_in_creative_inventory"] = 1;
  const Case cases[] = {
      {hf("table_cobble"), "Stone Table", table, hf("table_cobble"), 0, true},
      {hf("table_c_cobble"), "Stone Corner Table", shaped, hf("table_cobble"), 0, true},
      {hf("table_center_wood"), "Wood Center Table", shaped, hf("table_wood"), 0, true},
      {hf("table_c_acacia_wood"), "Acacia Corner Wood Table", shaped, hf("table_acacia_wood"), 0,
       true},
      {hf("table_center_junglewood"), "Jungle Center Wood Table", shaped, hf("table_junglewood"), 0,
       true},
      {hf("table2_pine_wood"), "Pine Wood Table", table, hf("table2_pine_wood"), 0, true},
      {hf("c_aspen_wood"), "Aspen Wood Coffee Table", low, hf("c_aspen_wood"), 0, true},
      {hf("end_table_cobble"), "Stone End Table", low, hf("end_table_cobble"), 0, true},
      {hf("fireplace"),
       "Fireplace",
       {{"cracky", 2}, {"oddly_breakable_by_hand", 6}, {"furniture", 1}},
       hf("fireplace"),
       0,
       true},
      {hf("fireplace_on"),
       "Fireplace",
       {{"cracky", 2},
        {"oddly_breakable_by_hand", 3},
        {"furniture", 1},
        {"not_in_creative_inventory", 1}},
       hf("fireplace"),
       14,
       true},
      {hf("e_u_junglewood"),
       "Jungle Wood Entertainment Unit",
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1}},
       hf("e_u_junglewood"),
       0,
       true},
      {hf("vcr_on"),
       "VCR",
       {{"choppy", 2},
        {"oddly_breakable_by_hand", 2},
        {"furniture", 1},
        {"not_in_creative_inventory", 1}},
       hf("vcr_off"),
       0,
       true},
      {hf("pine_hedge"), "Pine Hedge", hedge, hf("pine_hedge"), 0, false},
      {hf("pine_hedge_full"), "Pine Hedge", hedge_full, hf("pine_hedge"), 0, false},
      {hf("birdbath"), "Birdbath", bell, hf("birdbath"), 0, true},
      {hf("doorbell_ring"), "Doorbell (ring)", bell_ring, hf("doorbell"), 0, true},
      {hf("stone_path_3"), "Stone Path", bell_ring, hf("stone_path_1"), 0, true},
      {hf("outdoor_lamp_on"),
       "Outdoor Lamp On",
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"not_in_creative_inventory", 1}},
       hf("outdoor_lamp"),
       14,
       true},
      {hf("trampoline"),
       "Trampoline",
       {{"cracky", 3},
        {"oddly_breakable_by_hand", 1},
        {"fall_damage_add_percent", -80},
        {"bouncy", 90}},
       hf("trampoline"),
       0,
       true},
  };
  Room room;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const engine::NodeDef& d = room.def(c.node);
    EXPECT_EQ(d.description, c.description);
    // Whole maps are compared, so a group too many fails a row just as a missing one does.
    EXPECT_EQ(d.groups, c.groups);
    EXPECT_EQ(drop_of(d), c.drop);
    EXPECT_EQ(d.light_source, c.light);
    EXPECT_EQ(d.paramtype2, c.facing ? "facedir" : "");
    // Checked for all rows without a column of its own; a node with another paramtype would need a
    // new field in Case.
    EXPECT_EQ(d.paramtype, "light") << "lit by its surroundings";
  }
  // The hedges alone of these have a sound table: the base package's leaves sounds.
  EXPECT_EQ(room.def(hf("aspen_hedge")).sounds.footstep->name, "default_grass_footstep");
  EXPECT_EQ(room.def(hf("trampoline")).sounds, engine::NodeSounds{});
}

TEST(Pieces, ToolsAndTheFanBlade) {
  Room room;
  for (auto [name, description, image] : {std::tuple{"hammer", "Hammer", "hf_hammer.png"},
                                          {"shears", "Shears", "hf_shears.png"},
                                          {"fan_blade", "Fan Blade", "hf_blade.png"}}) {
    SCOPED_TRACE(name);
    const engine::ItemDef* d = room.s.content().find_item(hf(name));
    // An ASSERT because d is dereferenced next; it leaves the whole test, so the names after a
    // missing item go unchecked.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->description, description);
    EXPECT_EQ(d->inventory_image, image);
    // name is a const char*, so it is wrapped in std::string to compare text and not pointers.
    EXPECT_EQ(d->type,
              std::string(name) == "fan_blade" ? engine::ItemType::Craft : engine::ItemType::Tool);
  }
}

}  // namespace
