// Trapdoors and fence gates: definitions, toggling with its sounds, locked trapdoors,
// explosions, replacement node boxes, the door object of a trapdoor, and the gates.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/default/default.h"
#include "mods/doors/tests/fixture.h"

namespace {

using doors::TrapdoorSounds;
using doors_test::np;
using doors_test::Room;
using doors_test::with_doors;
using engine::Aabb;
using engine::ItemStack;
using engine::Node;
using engine::Pos;

// The cell above the origin. Placing against the top face of {0, 0, 0} lands here, so tests that
// place a node and tests that set it directly look at the same position.
const Pos HATCH{0, 1, 0};

// Reduces the tiles to their names, in order, so a whole face layout can be compared in one
// expectation. Other tile fields, such as backface culling, are not compared.
std::vector<std::string> tile_names(const engine::NodeDef& d) {
  std::vector<std::string> out;
  for (const auto& t : d.tiles) out.push_back(t.name);
  return out;
}

// Checks both nodes that one registration produces. What differs between the closed and the open
// node is compared one by one; what they share is checked in the inner loop.
TEST(Trapdoors, Definitions) {
  Room r;
  struct Case {
    const char* name;
    const char* front;
    const char* side;
    bool locked;
    TrapdoorSounds sounds;
  };
  const Case cases[] = {
      {"doors:trapdoor", "doors_trapdoor.png", "doors_trapdoor_side.png", false,
       {"doors_door_open", "doors_door_close", 0.06, 0.13}},
      {"doors:trapdoor_steel", "doors_trapdoor_steel.png", "doors_trapdoor_steel_side.png", true,
       {"doors_steel_door_open", "doors_steel_door_close", 0.2, 0.2}},
  };
  for (const Case& c : cases) {
    const std::string open_name = std::string(c.name) + "_open";
    const engine::NodeDef& closed = r.def(c.name);
    const engine::NodeDef& open = r.def(open_name);
    EXPECT_TRUE(r.doors().registered_trapdoors.count(c.name));
    EXPECT_TRUE(r.doors().registered_trapdoors.count(open_name));
    const std::string f = c.front, s = c.side;
    // The front picture covers the first two faces of the closed node, flipped on the second. On
    // the open node it moves to the last two, because the panel then stands upright.
    EXPECT_EQ(tile_names(closed),
              (std::vector<std::string>{f, f + "^[transformFY", s, s, s, s}));
    EXPECT_EQ(tile_names(open),
              (std::vector<std::string>{s, s + "^[transform2", s + "^[transform3",
                                        s + "^[transform1", f + "^[transform46",
                                        f + "^[transform6"}));
    EXPECT_EQ(closed.drop.kind, engine::NodeDrop::Kind::Self);
    // The closed node drops itself by default, but the open one must name its drop, or digging it
    // would hand out the open node as an item.
    EXPECT_EQ(open.drop.text, c.name);
    EXPECT_EQ(open.groups.count("not_in_creative_inventory"), 1u);
    EXPECT_EQ(closed.groups.count("not_in_creative_inventory"), 0u);
    for (const engine::NodeDef* d : {&closed, &open}) {
      EXPECT_EQ(d->drawtype, "nodebox");
      EXPECT_EQ(d->paramtype2, "facedir");
      EXPECT_EQ(d->use_texture_alpha, "clip");
      EXPECT_EQ(engine::group_rating(d->groups, "door"), 1);
      const TrapdoorSounds* snd = d->ext.get<TrapdoorSounds>();
      // This has to be an ASSERT because the next lines dereference the pointer.
      ASSERT_TRUE(snd);
      EXPECT_EQ(snd->sound_open, c.sounds.sound_open);
      EXPECT_EQ(snd->sound_close, c.sounds.sound_close);
      EXPECT_EQ(snd->gain_open, c.sounds.gain_open);
      EXPECT_EQ(snd->gain_close, c.sounds.gain_close);
      // These two handlers are set only for a locked trapdoor, so their mere presence tells the
      // two kinds apart.
      EXPECT_EQ(bool(d->on_skeleton_key_use), c.locked);
      EXPECT_EQ(bool(d->can_dig), c.locked);
      EXPECT_EQ(d->inventory_image, c.front);
    }
  }
}

TEST(Trapdoors, RightClickTogglesWithSounds) {
  Room r;
  r.sam.give("doors:trapdoor").look(0, 0).place({0, 0, 0}, engine::Face::PosY);
  // Keeps the facing that placing chose, so both toggles can be compared with it instead of with a
  // fixed param2.
  const Node placed = r.s.node(HATCH);
  ASSERT_EQ(placed.name, "doors:trapdoor");
  // A marker in the metadata. It is still there after two toggles only if the node is swapped in
  // place; setting the node anew would wipe it.
  r.s.meta(HATCH).set_string("infotext", "kept");
  // Throws away the events received so far, so that nothing from the placing mixes with the toggle
  // sounds read below.
  r.sam.events();
  r.bob.rightclick(HATCH);
  EXPECT_EQ(np(r.s.node(HATCH)), np("doors:trapdoor_open", placed.param2));
  // The text is the sound name, the gain and the last argument that trapdoor_toggle hands to play:
  // 0.06 is the wooden trapdoor's own opening gain, not the default 0.3.
  EXPECT_EQ(Room::sounds(r.sam), (std::vector<std::string>{"doors_door_open 0.06 10"}));
  r.bob.rightclick(HATCH);
  EXPECT_EQ(np(r.s.node(HATCH)), np(placed));
  EXPECT_EQ(Room::sounds(r.sam), (std::vector<std::string>{"doors_door_close 0.13 10"}));
  EXPECT_EQ(r.s.meta(HATCH).get_string("infotext"), "kept");
}

// Placing must run after_place_node, which writes the owner and the infotext. Its return value
// decides about the item: in creative mode it is true and sam still holds 1, otherwise 0 are left.
TEST(Trapdoors, PlacingALockedTrapdoor) {
  for (bool creative : {false, true}) {
    Room r(with_doors({"doors"}, {{"creative_mode", creative ? "true" : "false"}}));
    r.sam.give("doors:trapdoor_steel").look(0, 0).place({0, 0, 0}, engine::Face::PosY);
    EXPECT_EQ(r.s.node(HATCH).name, "doors:trapdoor_steel");
    EXPECT_EQ(r.meta(HATCH).get_string("owner"), "sam");
    EXPECT_EQ(r.meta(HATCH).get_string("infotext"), "Steel Trapdoor\nOwned by sam");
    EXPECT_EQ(r.sam.wielded().count(), creative ? 1 : 0) << creative;
  }
}

// Each case right-clicks a trapdoor placed by sam, and the node, the sound and the right to dig
// must all agree on whether access was given.
TEST(Trapdoors, LockedTrapdoorAccess) {
  struct Case {
    const char* who;
    bool owner;
    std::string secret;  // bob's key ("" = none)
    bool allowed;
  };
  const Case cases[] = {{"a stranger", false, "", false},
                        {"the owner", true, "", true},
                        {"a player with the key", false, "0123456789abcdef", true},
                        {"a player with another key", false, "fedcba9876543210", false}};
  for (const Case& c : cases) {
    Room r(with_doors({"doors", "keys"}));
    r.sam.give("doors:trapdoor_steel").look(0, 0).place({0, 0, 0}, engine::Face::PosY);
    // The secret is written straight into the metadata instead of being bound with a skeleton key,
    // so the cases know it: the third case's key matches it and the fourth's does not.
    r.meta(HATCH).set_string("key_lock_secret", "0123456789abcdef");
    if (!c.secret.empty()) Room::hold(r.bob, Room::key(c.secret));
    // sam placed the trapdoor and so owns it; every other case acts as bob.
    engine::testing::TestPlayer& p = c.owner ? r.sam : r.bob;
    r.sam.events();
    p.rightclick(HATCH);
    EXPECT_EQ(r.s.node(HATCH).name,
              c.allowed ? "doors:trapdoor_steel_open" : "doors:trapdoor_steel")
        << c.who;
    // A refused click must be silent as well, since trapdoor_toggle returns before it plays
    // anything.
    EXPECT_EQ(Room::sounds(r.sam).size(), c.allowed ? 1u : 0u) << c.who;
    // Where access was given, the node has already been swapped to the open one, so this also
    // shows that owner and secret outlive the toggle.
    EXPECT_EQ(r.doors().can_dig_door(HATCH, p.ref()), c.allowed) << c.who;
  }
}

TEST(Trapdoors, Explosions) {
  struct Case {
    const char* node;
    bool survives;
  };
  // Both states of each doors trapdoor are listed, because the blast handler is shared by the
  // closed and the open node. The last case applies the same rule to a locked trapdoor from
  // another mod.
  const Case cases[] = {{"doors:trapdoor", false},
                        {"doors:trapdoor_open", false},
                        {"doors:trapdoor_steel", true},
                        {"doors:trapdoor_steel_open", true},
                        {"xpanes:trapdoor_steel_bar", true}};
  for (const Case& c : cases) {
    Room r(with_doors({"xpanes"}));
    // Setting the node directly skips after_place_node, so there is no owner here. A locked
    // trapdoor has to survive a blast even then.
    r.s.set_node(HATCH, c.node);
    // Calls the handler itself rather than setting off an explosion, so the returned drops and the
    // change to the map can be checked separately.
    std::vector<ItemStack> drops = r.def(c.node).on_blast(HATCH, 2.0);
    if (c.survives) {
      EXPECT_TRUE(drops.empty()) << c.node;
      EXPECT_EQ(r.s.node(HATCH).name, c.node);
    } else {
      // An open trapdoor drops a closed one.
      ASSERT_EQ(drops.size(), 1u) << c.node;
      EXPECT_EQ(drops[0].to_string(), "doors:trapdoor") << c.node;
      EXPECT_EQ(r.s.node(HATCH).name, "air") << c.node;
    }
  }
}

TEST(Trapdoors, ReplacementBoxesOnlyAsAPair) {
  // The replacement boxes are half a node thick, against 2/16 for the defaults, so a mix-up
  // between the two cannot go unnoticed.
  const engine::NodeBox closed_box = engine::NodeBox::of_fixed({Aabb(-0.5, -0.5, -0.5, 0.5, 0, 0.5)});
  const engine::NodeBox open_box = engine::NodeBox::of_fixed({Aabb(-0.5, -0.5, 0, 0.5, 0.5, 0.5)});
  const std::vector<Aabb> default_closed{Aabb(-0.5, -0.5, -0.5, 0.5, -6.0 / 16, 0.5)};
  const std::vector<Aabb> default_open{Aabb(-0.5, -0.5, 6.0 / 16, 0.5, 0.5, 0.5)};
  struct Case {
    const char* name;
    bool give_closed, give_open;
  };
  const Case cases[] = {{"test:only_closed", true, false},
                        {"test:only_open", false, true},
                        {"test:both", true, true}};
  // The definitions are registered in the set-up callback, which uses the cases and boxes by
  // reference. Each case fills in only the boxes it is about.
  engine::testing::TestServer s(with_doors({"doors"}, {}, [&](engine::Server& srv) {
    for (const Case& c : cases) {
      doors::TrapdoorDef d;
      d.description = c.name;
      d.tile_front = "front.png";
      d.tile_side = "side.png";
      d.groups = {{"choppy", 1}};
      if (c.give_closed) d.nodebox_closed = closed_box;
      if (c.give_open) d.nodebox_opened = open_box;
      srv.package<doors::Doors>().register_trapdoor(c.name, d);
    }
  }));
  for (const Case& c : cases) {
    // Only "test:both" keeps its own boxes. Giving a single one must leave both nodes with the
    // defaults, so a trapdoor never mixes the two styles.
    const bool own = c.give_closed && c.give_open;
    const engine::NodeDef* closed = s.content().find_node(c.name);
    const engine::NodeDef* open = s.content().find_node(std::string(c.name) + "_open");
    ASSERT_TRUE(closed && open) << c.name;
    EXPECT_EQ(closed->node_box.fixed, own ? closed_box.fixed : default_closed) << c.name;
    EXPECT_EQ(open->node_box.fixed, own ? open_box.fixed : default_open) << c.name;
    // The selection boxes are always the default ones.
    EXPECT_EQ(closed->selection_box->fixed, default_closed) << c.name;
    EXPECT_EQ(open->selection_box->fixed, default_open) << c.name;
  }
}

TEST(Trapdoors, DoorObjectOfATrapdoor) {
  Room r;
  // The param2 of 2 is there to show that closing through the door object keeps the facing.
  r.s.set_node(HATCH, Node("doors:trapdoor_open", 0, 2));
  std::optional<doors::DoorObject> hatch = r.doors().get(HATCH);
  ASSERT_TRUE(hatch);
  EXPECT_EQ(hatch->kind(), doors::DoorObject::Kind::Trapdoor);
  EXPECT_TRUE(hatch->state());
  // Opening what is already open reports false and changes nothing, so the close() that follows
  // still finds an open trapdoor.
  EXPECT_FALSE(hatch->open());
  EXPECT_TRUE(hatch->close());
  EXPECT_EQ(np(r.s.node(HATCH)), "doors:trapdoor 2");
  // The same object is asked again after closing and has to give the new state, not the one it had
  // when it was fetched.
  EXPECT_FALSE(hatch->state());
}

// Without the check against registered_trapdoors, stone would be swapped for "default:stone_open",
// a node nobody registered. Gates and doors have their own ways of toggling and must be turned
// away too.
TEST(Trapdoors, ToggleLeavesOtherNodesAlone) {
  Room r;
  for (const char* other : {"default:stone", "doors:gate_wood_closed", "doors:door_wood_a"}) {
    r.s.set_node(HATCH, other);
    // With neither a node nor a clicker given, the toggle reads the node from the map and skips
    // the access check, so the false comes from the name alone.
    EXPECT_FALSE(r.doors().trapdoor_toggle(HATCH)) << other;
    EXPECT_EQ(r.s.node(HATCH).name, other);
  }
}

TEST(Trapdoors, Recipes) {
  // The planks are known to the recipe only by their group, which shows that it takes any wood and
  // not one particular item.
  Room r(with_doors({"doors"}, {}, [](engine::Server& s) {
    engine::ItemDef planks;
    planks.groups = {{"wood", 1}};
    s.content().register_craftitem("test:planks", planks);
  }));
  // Cells are listed row by row, and the width says where a row ends: four ingots with width 2
  // form a 2 by 2 square.
  auto craft = [&](const std::vector<std::string>& cells, int width) {
    std::vector<ItemStack> grid;
    for (const std::string& c : cells) grid.emplace_back(c);
    return r.s.content()
        .crafts()
        .get_craft_result(engine::CraftMethod::Normal, width, grid, r.s.content())
        .item.to_string();
  };
  const std::string w = "test:planks", i = "default:steel_ingot";
  EXPECT_EQ(craft({w, w, w, w, w, w, "", "", ""}, 3), "doors:trapdoor 2");
  EXPECT_EQ(craft({i, i, i, i}, 2), "doors:trapdoor_steel");
  EXPECT_EQ(r.s.content()
                .crafts()
                .get_craft_result(engine::CraftMethod::Fuel, 1, {ItemStack("doors:trapdoor")},
                                  r.s.content())
                .time,
            7);
}

// ---- fence gates ----

TEST(FenceGates, Definitions) {
  struct Case {
    const char* name;
    const char* texture;
    const char* material;
    int choppy;
    double burntime;
  };
  // Choppy rating and burn time differ from wood to wood, so a value copied from the wrong gate
  // shows up here.
  const Case cases[] = {
      {"doors:gate_wood", "default_wood.png", "default:wood", 2, 7},
      {"doors:gate_acacia_wood", "default_acacia_wood.png", "default:acacia_wood", 2, 8},
      {"doors:gate_junglewood", "default_junglewood.png", "default:junglewood", 2, 9},
      {"doors:gate_pine_wood", "default_pine_wood.png", "default:pine_wood", 3, 6},
      {"doors:gate_aspen_wood", "default_aspen_wood.png", "default:aspen_wood", 3, 5},
  };
  Room r;
  for (const Case& c : cases) {
    const std::string closed_name = std::string(c.name) + "_closed";
    const std::string open_name = std::string(c.name) + "_open";
    const engine::NodeDef& closed = r.def(closed_name);
    const engine::NodeDef& open = r.def(open_name);
    for (const engine::NodeDef* d : {&closed, &open}) {
      EXPECT_EQ(d->drawtype, "mesh");
      ASSERT_EQ(d->tiles.size(), 1u);
      EXPECT_EQ(d->tiles[0].name, c.texture);
      EXPECT_EQ(d->tiles[0].backface_culling, true);
      // Both states drop the closed gate, so an open one never ends up in an inventory by digging.
      EXPECT_EQ(d->drop.text, closed_name);
      EXPECT_EQ(d->connect_sides, (std::vector<std::string>{"left", "right"}));
      EXPECT_EQ(engine::group_rating(d->groups, "fence"), 1);
      EXPECT_EQ(engine::group_rating(d->groups, "choppy"), c.choppy);
      EXPECT_FALSE(d->on_blast);  // a flammable gate burns like any flammable node
      EXPECT_FALSE(d->on_skeleton_key_use);
    }
    EXPECT_EQ(closed.mesh, "doors_fencegate_closed.obj");
    EXPECT_EQ(open.mesh, "doors_fencegate_open.obj");
    // Each state stores the full name of the other, so the pair has to point at each other for a
    // gate to open and close again.
    EXPECT_EQ(closed.ext.get<doors::GateField>()->gate, open_name);
    EXPECT_EQ(open.ext.get<doors::GateField>()->gate, closed_name);
    EXPECT_EQ(open.groups.count("not_in_creative_inventory"), 1u);
    EXPECT_EQ(closed.groups.count("not_in_creative_inventory"), 0u);
    EXPECT_FALSE(r.doors().get(HATCH));

    // Two rows of stick, material, stick make six cells, read with a width of 3.
    std::vector<ItemStack> grid;
    for (int row = 0; row < 2; ++row)
      for (const char* cell : {"default:stick", c.material, "default:stick"})
        grid.emplace_back(cell);
    EXPECT_EQ(r.s.content()
                  .crafts()
                  .get_craft_result(engine::CraftMethod::Normal, 3, grid, r.s.content())
                  .item.to_string(),
              closed_name);
    EXPECT_EQ(r.s.content()
                  .crafts()
                  .get_craft_result(engine::CraftMethod::Fuel, 1, {ItemStack(closed_name)},
                                    r.s.content())
                  .time,
              c.burntime);
  }
}

TEST(FenceGates, AnyoneOpensAndClosesAGate) {
  Room r;
  // Starts with param2 3 to show that the facing is kept through opening and closing.
  r.s.set_node(HATCH, Node("doors:gate_wood_closed", 0, 3));
  // Protected ground and another player's gate make no difference.
  (*r.protected_at)[HATCH] = "sam";
  r.sam.events();
  r.bob.rightclick(HATCH);
  EXPECT_EQ(np(r.s.node(HATCH)), "doors:gate_wood_open 3");
  EXPECT_EQ(Room::sounds(r.sam), (std::vector<std::string>{"doors_fencegate_open 0.15 8"}));
  r.bob.rightclick(HATCH);
  EXPECT_EQ(np(r.s.node(HATCH)), "doors:gate_wood_closed 3");
  EXPECT_EQ(Room::sounds(r.sam), (std::vector<std::string>{"doors_fencegate_close 0.15 8"}));
  // Bob's clicks must not even be recorded as violations of sam's protection.
  EXPECT_TRUE(r.violations->empty());
}

TEST(FenceGates, TallFenceSetting) {
  struct Case {
    const char* setting;
    double top;
  };
  // The tall setting raises the top from 0.5 to 7/8, which is 3/8 of a node above the cell.
  const Case cases[] = {{"false", 0.5}, {"true", 7.0 / 8}};
  for (const Case& c : cases) {
    engine::testing::TestServer s(with_doors({"doors"}, {{"enable_fence_tall", c.setting}}));
    const engine::NodeDef* closed = s.content().find_node("doors:gate_wood_closed");
    const engine::NodeDef* open = s.content().find_node("doors:gate_wood_open");
    ASSERT_TRUE(closed && open && closed->collision_box && open->collision_box);
    EXPECT_EQ(closed->collision_box->fixed,
              (std::vector<Aabb>{Aabb(-0.5, -0.5, -1.0 / 8, 0.5, c.top, 1.0 / 8)}))
        << c.setting;
    // Only the first box of the open gate follows the setting; the second stays at 3/8 either way.
    EXPECT_EQ(open->collision_box->fixed,
              (std::vector<Aabb>{Aabb(-0.5, -0.5, -1.0 / 8, -3.0 / 8, c.top, 1.0 / 8),
                                 Aabb(-0.5, -3.0 / 8, -0.5, -3.0 / 8, 3.0 / 8, 0)}))
        << c.setting;
  }
}

TEST(FenceGates, TextureRecords) {
  struct Case {
    const char* name;
    std::optional<bool> culling;
    bool expected;
  };
  // An unset culling flag becomes true, while an explicit false must be kept. That is why the flag
  // is an optional: a plain bool could not tell the two apart.
  const Case cases[] = {{"test:gate_plain", std::nullopt, true},
                        {"test:gate_culled", true, true},
                        {"test:gate_unculled", false, false}};
  engine::testing::TestServer s(with_doors({"doors"}, {}, [&](engine::Server& srv) {
    for (const Case& c : cases) {
      doors::FenceGateDef d;
      d.description = c.name;
      d.texture = engine::TileDef("gate.png");
      d.texture.backface_culling = c.culling;
      d.material = "default:wood";
      d.groups = {{"choppy", 2}};
      srv.package<doors::Doors>().register_fencegate(c.name, d);
    }
  }));
  for (const Case& c : cases) {
    const engine::NodeDef* d = s.content().find_node(std::string(c.name) + "_closed");
    ASSERT_TRUE(d) << c.name;
    EXPECT_EQ(d->tiles.at(0).backface_culling, c.expected) << c.name;
    // None of the definitions gives sounds, so the wood defaults have to be filled in.
    EXPECT_EQ(d->sounds, default_::Default::node_sound_wood_defaults()) << c.name;
  }
}

}  // namespace
