// Building nodes: the bookshelf, signs, ladders, fences, rails, mese posts and the plain
// blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/world/map.h"
#include "engine/world/node_boxes.h"
#include "mods/default/tests/fixture.h"

namespace {

using default_::Default;
using default_test::action_lines;
using default_test::base;
using default_test::with_default;
using engine::Aabb;
using engine::Groups;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// Planks, a trunk and a wall of the test's own, for the fences to connect to.
engine::testing::TestOptions with_neighbours(
    std::vector<std::pair<std::string, std::string>> settings = {}) {
  // with_default builds the options for a server with the default package and runs this function
  // to register the extra content. The settings are moved through unchanged, so a test can set
  // enable_fence_tall and still have these neighbours.
  return with_default(std::move(settings), [](engine::Server& s) {
    // Registers a node with nothing but groups set, so a fence can connect to it by group only and
    // not by a name it knows.
    auto node = [&](const char* name, Groups groups) {
      engine::NodeDef d;
      d.groups = std::move(groups);
      s.content().register_node(name, d);
    };
    node("test:planks", {{"wood", 1}});
    node("test:trunk", {{"tree", 1}});
    node("test:wall", {{"wall", 1}});
    // Has no group at all, so fences must not reach toward it.
    node("test:block", {});
    // An item that only this test knows. A recipe that accepts it must ask for the group "stick"
    // and not for a named item.
    engine::ItemDef stick;
    stick.groups = {{"stick", 1}};
    s.content().register_craftitem("test:stick", stick);
  });
}

// Looks up what a grid gives without a player. The cells are listed row by row and width is the
// length of a row, so six cells of width 3 are two rows. The answer is the item in text form,
// count included, as in "default:fence_wood 4".
std::string craft(TestServer& s, std::vector<const char*> cells, int width) {
  std::vector<ItemStack> grid;
  // A cell that does not parse becomes an empty stack, so it still holds its place in the row.
  for (const char* c : cells) grid.push_back(ItemStack::parse(c).value_or(ItemStack()));
  return s.content()
      .crafts()
      .get_craft_result(engine::CraftMethod::Normal, width, grid, s.content())
      .item.to_string();
}

// ---- plain blocks, ladders and signs ----

TEST(BuildingNodes, Definitions) {
  // One row holds the fields in which these nodes differ. What they have in common,
  // is_ground_content being off, is checked in the loop without a column of its own.
  struct Case {
    const char* name;
    const char* description;
    const char* drawtype;
    std::vector<std::string> tiles;
    Groups groups;
    int light;
    bool walkable;
    bool sunlight;
    engine::NodeSounds sounds;
  };
  const Case cases[] = {
      {"default:glass", "Glass", "glasslike_framed_optional",
       {"default_glass.png", "default_glass_detail.png"},
       {{"cracky", 3}, {"oddly_breakable_by_hand", 3}}, 0, true, true,
       Default::node_sound_glass_defaults()},
      {"default:obsidian_glass", "Obsidian Glass", "glasslike_framed_optional",
       {"default_obsidian_glass.png", "default_obsidian_glass_detail.png"}, {{"cracky", 3}}, 0,
       true, true, Default::node_sound_glass_defaults()},
      {"default:brick", "Brick Block", "normal",
       {"default_brick.png^[transformFX", "default_brick.png"}, {{"cracky", 3}}, 0, true, false,
       Default::node_sound_stone_defaults()},
      {"default:meselamp", "Mese Lamp", "glasslike", {"default_meselamp.png"},
       {{"cracky", 3}, {"oddly_breakable_by_hand", 3}}, 14, true, true,
       Default::node_sound_glass_defaults()},
      {"default:cloud", "Cloud", "normal", {"default_cloud.png"},
       {{"not_in_creative_inventory", 1}}, 0, true, false, Default::node_sound_defaults()},
      {"default:sign_wall_wood", "Wooden Sign", "nodebox", {"default_sign_wall_wood.png"},
       {{"choppy", 2}, {"attached_node", 1}, {"flammable", 2}, {"oddly_breakable_by_hand", 3}},
       0, false, true, Default::node_sound_wood_defaults()},
      {"default:sign_wall_steel", "Steel Sign", "nodebox", {"default_sign_wall_steel.png"},
       {{"cracky", 2}, {"attached_node", 1}}, 0, false, true,
       Default::node_sound_metal_defaults()},
      {"default:ladder_wood", "Wooden Ladder", "signlike", {"default_ladder_wood.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 3}, {"flammable", 2}}, 0, false, true,
       Default::node_sound_wood_defaults()},
      {"default:ladder_steel", "Steel Ladder", "signlike", {"default_ladder_steel.png"},
       {{"cracky", 2}}, 0, false, true, Default::node_sound_metal_defaults()},
      {"default:bookshelf", "Bookshelf", "normal",
       {"default_wood.png", "default_wood.png", "default_wood.png", "default_wood.png",
        "default_bookshelf.png", "default_bookshelf.png"},
       {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}}, 0, true, false,
       Default::node_sound_wood_defaults()},
  };
  // One server serves all rows because the loop only reads definitions.
  TestServer s({"default"});
  for (const Case& c : cases) {
    const engine::NodeDef* d = s.content().find_node(c.name);
    // Stops the test, since the following checks would read through a null pointer.
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->description, c.description) << c.name;
    EXPECT_EQ(d->drawtype, c.drawtype) << c.name;
    std::vector<std::string> tiles;
    // A tile definition can carry more than its texture, so only the names are collected for the
    // comparison. Their order counts too: the bookshelf has planks on its first four tiles and
    // books on the last two.
    for (const auto& t : d->tiles) tiles.push_back(t.name);
    EXPECT_EQ(tiles, c.tiles) << c.name;
    EXPECT_EQ(d->groups, c.groups) << c.name;
    EXPECT_EQ(d->light_source, c.light) << c.name;
    EXPECT_EQ(d->walkable, c.walkable) << c.name;
    EXPECT_EQ(d->sunlight_propagates, c.sunlight) << c.name;
    EXPECT_EQ(d->sounds, c.sounds) << c.name;
    // Keeps the map generator's caves from being carved through these nodes.
    EXPECT_FALSE(d->is_ground_content) << c.name;
  }
  // Ladders are climbed; the wooden one and both signs accept the old wall-mounted values.
  EXPECT_TRUE(s.content().find_node("default:ladder_wood")->climbable);
  EXPECT_TRUE(s.content().find_node("default:ladder_steel")->climbable);
  EXPECT_TRUE(s.content().find_node("default:ladder_wood")->legacy_wallmounted);
  // The steel ladder is the exception among the four wall-mounted nodes, so a definition shared
  // with the wooden one must not pass this flag on.
  EXPECT_FALSE(s.content().find_node("default:ladder_steel")->legacy_wallmounted);
  EXPECT_TRUE(s.content().find_node("default:sign_wall_steel")->legacy_wallmounted);
  // The sign shows one picture in the inventory and another texture on its placed box.
  EXPECT_EQ(s.content().find_node("default:sign_wall_wood")->inventory_image,
            "default_sign_wood.png");
}

TEST(BuildingNodes, BrickIsPlacedUnturned) {
  // Looking in four directions covers the quarter turns that placing could take over from the
  // player.
  for (double yaw : {0.0, 90.0, 180.0, 270.0}) {
    TestServer s(with_default());
    auto sam = s.join("sam");
    sam.set_pos({0, 1, 2}).look(yaw, 30);
    s.set_node({0, 0, 0}, "default:stone");
    sam.give("default:brick").place({0, 0, 0}, engine::Face::PosY);
    EXPECT_EQ(s.node({0, 1, 0}).name, "default:brick") << yaw;
    // param2 would hold the turn of the node. It has to stay 0, whichever way the player faces.
    EXPECT_EQ(s.node({0, 1, 0}).param2, 0) << yaw;
  }
}

// A stone block with sam standing beside it.
struct Site {
  // The server is declared before the player because members are built in that order and sam joins
  // through s. Swapping the two would use the server before it exists.
  TestServer s;
  TestPlayer sam;
  // By default the site has the extra neighbour nodes. A test may pass options of its own instead.
  explicit Site(engine::testing::TestOptions o = with_neighbours())
      : s(std::move(o)), sam(s.join("sam")) {
    s.set_node({0, 0, 0}, "default:stone");
    // This second stone lies under sam's place at (0,1,2) and gives him something to stand on.
    s.set_node({0, 0, 2}, "default:stone");
    sam.set_pos({0, 1, 2});
  }
};

// ---- signs ----

TEST(Signs, MountedOnTheFaceTheyArePlacedAgainst) {
  // param2 gives the direction from the sign to the node that carries it: 0 is +y, 1 is -y, 3 is
  // -x and 5 is -z. Placed against the +x face, the sign stands at (1,0,0) with the stone on its
  // -x side, hence 3.
  struct Case {
    engine::Face face;
    Pos at;
    int param2;
  };
  const Case cases[] = {
      {engine::Face::PosY, {0, 1, 0}, 1},  // on the floor
      {engine::Face::NegY, {0, -1, 0}, 0},  // under the ceiling
      {engine::Face::PosX, {1, 0, 0}, 3},  // on the wall to its -x
      {engine::Face::PosZ, {0, 0, 1}, 5},
  };
  for (const Case& c : cases) {
    // A fresh site for each face, so no earlier sign stands beside the stone.
    Site site;
    site.sam.give("default:sign_wall_wood").place({0, 0, 0}, c.face);
    EXPECT_EQ(site.s.node(c.at).name, "default:sign_wall_wood") << c.param2;
    EXPECT_EQ(site.s.node(c.at).param2, c.param2);
    // The form names the metadata field instead of holding its text. The current text is filled in
    // when the form is opened, as ClearingAndLogging shows.
    EXPECT_EQ(site.s.meta(c.at).get_string("formspec"), "field[text;;${text}]");
    EXPECT_EQ(site.s.meta(c.at).get_string("text"), "");
    EXPECT_EQ(site.s.meta(c.at).get_string("infotext"), "");
  }
}

TEST(Signs, Writing) {
  const std::string e_acute = "\xc3\xa9";
  // A two-byte character, used to tell a limit in bytes from one in characters.
  std::string at_limit;
  for (int i = 0; i < 256; ++i) at_limit += e_acute;  // 512 bytes
  // The limit is 512 bytes. 256 two-byte characters just fit, and one more letter makes 513 and is
  // refused. An accepted text appears in the hover text between double quotes.
  struct Case {
    std::string text;
    bool accepted;
    std::string infotext;
  };
  const Case cases[] = {
      {"hello", true, "\"hello\""},
      {at_limit, true, "\"" + at_limit + "\""},
      {at_limit + "a", false, ""},
      {std::string(512, 'x'), true, "\"" + std::string(512, 'x') + "\""},
      {std::string(513, 'x'), false, ""},
      {"@1 and @2", true, "\"@1 and @2\""},  // player text is never a template
  };
  for (const Case& c : cases) {
    Site site;
    site.sam.give("default:sign_wall_wood").place({0, 0, 0}, engine::Face::PosY);
    const Pos sign{0, 1, 0};
    site.sam.rightclick(sign);
    // Without an open form the submission below would not test writing, so the case stops here.
    ASSERT_NE(site.sam.form(), nullptr);
    // Clears earlier messages, so only the answer to this submission is compared.
    site.sam.chats();
    site.sam.submit("nodemeta:0,1,0", {{"text", c.text}});
    // A refused text is not shortened: the sign keeps what it had, here the empty text from its
    // placing.
    EXPECT_EQ(site.s.meta(sign).get_string("text"), c.accepted ? c.text : "") << c.text.size();
    EXPECT_EQ(site.s.meta(sign).get_string("infotext"), c.infotext) << c.text.size();
    EXPECT_EQ(site.sam.chats(),
              c.accepted ? std::vector<std::string>{} : std::vector<std::string>{"Text too long"})
        << c.text.size();
  }
}

TEST(Signs, ClearingAndLogging) {
  Site site;
  // Capture starts before the sign is placed, so the log holds other lines as well. That is why
  // the check searches for one line instead of comparing the whole list.
  site.s.log().start_capture();
  site.sam.give("default:sign_wall_wood").place({0, 0, 0}, engine::Face::PosY);
  const Pos sign{0, 1, 0};
  site.sam.rightclick(sign);
  site.sam.submit("nodemeta:0,1,0", {{"text", "line one\nline two\x1b"}});
  // The sign itself keeps the line break and the control byte as they were sent. Only the log
  // shows them in another form.
  EXPECT_EQ(site.s.meta(sign).get_string("text"), "line one\nline two\x1b");
  // Control characters reach the log made visible, never as themselves.
  const auto lines = action_lines(site.s);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "sam wrote \"line one\\nline two\\x1b\" to the sign at (0,1,0)"),
            lines.end());
  // The text shown again in the sign's form is escaped for the form language.
  site.sam.submit("nodemeta:0,1,0", {{"text", "a];b[c"}});
  site.sam.rightclick(sign);
  ASSERT_NE(site.sam.form(), nullptr);
  // Brackets and semicolons get a backslash, so the written text cannot end the field element or
  // begin another.
  EXPECT_EQ(site.sam.form()->text, "field[text;;a\\]\\;b\\[c]");
  // An empty text clears the hover text; a submission without the field changes nothing.
  site.sam.submit("nodemeta:0,1,0", {{"text", ""}});
  // The empty text gives an empty hover text, not a pair of quotes.
  EXPECT_EQ(site.s.meta(sign).get_string("infotext"), "");
  site.sam.submit("nodemeta:0,1,0", {{"text", "kept"}});
  // Closing the form sends "quit" without "text". Taking the missing field for an empty text would
  // wipe the sign.
  site.sam.submit("nodemeta:0,1,0", {{"quit", "true"}});
  EXPECT_EQ(site.s.meta(sign).get_string("text"), "kept");
}

TEST(Signs, ProtectedSignsAreNotWritten) {
  Site site;
  // The sign is placed before the protection is set below, so the rule touches only the writing.
  site.sam.give("default:sign_wall_wood").place({0, 0, 0}, engine::Face::PosY);
  std::vector<std::string> violations;
  // Records whose action was reported. The hook is expected to run once, for the refused
  // submission and not for the right-click that opens the form.
  site.s->hooks().protection_violation.add(
      [&](Pos, const std::string& name) { violations.push_back(name); });
  // The rule goes by the player's name alone and ignores the position.
  site.s->core().is_protected = [](Pos, const std::string& name) { return name == "sam"; };
  site.sam.rightclick({0, 1, 0});
  site.sam.chats();
  site.sam.submit("nodemeta:0,1,0", {{"text", "mine"}});
  EXPECT_EQ(site.s.meta({0, 1, 0}).get_string("text"), "");
  EXPECT_EQ(violations, std::vector<std::string>{"sam"});
  // The sign's code sends no message of its own here, and leaves the refusal to the violation
  // hook.
  EXPECT_TRUE(site.sam.chats().empty());
}

// ---- bookshelf ----

TEST(Bookshelf, BooksOnlyAndTheHoverTextCountsThem) {
  Site site;
  TestPlayer& sam = site.sam;
  site.s.set_node({0, 1, 0}, "default:bookshelf");
  const std::string at = "nodemeta:0,1,0";
  // The reference reads the live metadata, so the same object shows the new hover text and form
  // after each move below.
  engine::NodeMetaRef meta = site.s.meta({0, 1, 0});
  EXPECT_EQ(meta.get_string("infotext"), "Empty Bookshelf");
  // Sixteen slots, shown by the form as two rows of eight.
  EXPECT_EQ(meta.inventory().get_size("books"), 16);

  // Three written books (they do not stack), five empty ones and some dirt.
  ItemStack written("default:book_written");
  written.meta().set_string("text", "a tale");
  for (int i = 0; i < 3; ++i) sam.inv().set_stack("main", i, written);
  sam.inv().set_stack("main", 3, ItemStack("default:book", 5));
  sam.inv().set_stack("main", 4, ItemStack("default:dirt", 2));
  // Starts at a value no move can report, so a move that sets nothing is noticed.
  int moved = -1;
  // move() counts slots from 1: slot 5 is the dirt set at index 4. The count of 0 asks for the
  // whole stack, and the shelf lets none of it in.
  sam.move("current_player", "main", 5, at, "books", 1, 0, &moved);
  EXPECT_EQ(moved, 0);  // not a book
  for (int i = 1; i <= 3; ++i) {
    sam.move("current_player", "main", i, at, "books", i, 0, &moved);
    EXPECT_EQ(moved, 1);
  }
  // The five blank books go to shelf slot 10, which is index 9 in the loop below.
  sam.move("current_player", "main", 4, at, "books", 10, 0, &moved);
  EXPECT_EQ(moved, 5);
  // The hover text counts books and not slots: one stack of five adds five.
  EXPECT_EQ(meta.get_string("infotext"), "Bookshelf (3 written, 5 empty books)");

  // The form marks the empty slots.
  std::string images;
  for (int i = 0; i < 16; ++i) {
    // Indexes 0 to 2 hold the written books and 9 the blank ones, so they get no image. For the
    // others, the column is i % 8 and the row follows from i < 8: index 3 is drawn at 3,0.3 and
    // index 10 at 2,1.3.
    if (i <= 2 || i == 9) continue;
    images += "image[" + std::to_string(i % 8) + "," + (i < 8 ? "0.3" : "1.3") +
              ";1,1;default_bookshelf_slot.png]";
  }
  EXPECT_EQ(meta.get_string("formspec"),
            "size[8,7;]list[context;books;0,0.3;8,3;]list[current_player;main;0,2.85;8,1;]"
            "list[current_player;main;0,4.08;8,3;8]listring[context;books]"
            "listring[current_player;main]" +
                Default::get_hotbar_bg(0, 2.85) + images);

  // Not dug while it holds books.
  sam.give("test:pick").dig({0, 1, 0});
  EXPECT_EQ(site.s.node({0, 1, 0}).name, "default:bookshelf");

  site.s.log().start_capture();
  // Moves the first written book to the free slot 4, so the written ones now lie in slots 2 to 4.
  // A move within the shelf has its own log line and leaves the count as it is.
  sam.move(at, "books", 1, at, "books", 4);
  // Takes out the whole stack of blank books. The log line names the item without its count.
  sam.move(at, "books", 10, "current_player", "main", 6);
  EXPECT_EQ(action_lines(site.s),
            (std::vector<std::string>{"sam moves stuff in bookshelf at (0,1,0)",
                                      "sam takes default:book from bookshelf at (0,1,0)"}));
  EXPECT_EQ(meta.get_string("infotext"), "Bookshelf (3 written, 0 empty books)");
  // Takes out the three written books into main slots 7 to 9. With nothing left, the hover text
  // goes back to that of a new shelf instead of counting zeros.
  for (int slot : {2, 3, 4}) sam.move(at, "books", slot, "current_player", "main", 5 + slot);
  EXPECT_EQ(meta.get_string("infotext"), "Empty Bookshelf");
  // The same dig that failed above now succeeds, which shows that the books alone held it back.
  sam.dig({0, 1, 0});
  EXPECT_EQ(site.s.node({0, 1, 0}).name, "air");
}

TEST(Bookshelf, ExplosionReturnsItsBooksAndItself) {
  Site site;
  site.s.set_node({0, 1, 0}, "default:bookshelf");
  engine::Inventory& inv = site.s.meta({0, 1, 0}).inventory();
  // Two slots apart, the second of them the last of the sixteen, so the whole list must be
  // searched for drops.
  inv.set_stack("books", 2, ItemStack("default:book", 2));
  inv.set_stack("books", 15, ItemStack("default:book"));
  std::vector<std::string> drops;
  // Calls the blast handler directly, without an explosion. It answers the drops in slot order
  // with the shelf last, and it removes the node itself.
  for (const ItemStack& d : site.s.content().find_node("default:bookshelf")->on_blast({0, 1, 0}, 1))
    drops.push_back(d.to_string());
  EXPECT_EQ(drops, (std::vector<std::string>{"default:book 2", "default:book", "default:bookshelf"}));
  EXPECT_EQ(site.s.node({0, 1, 0}).name, "air");
}

// ---- fences, rails and mese posts ----

// The collision boxes of the node at the origin.
std::vector<Aabb> boxes_at(TestServer& s, Pos p) {
  // The boxes are worked out from the neighbours as they stand, so these must be placed before the
  // call. They are in world coordinates.
  std::vector<Aabb> out;
  engine::collision_boxes(s.map(), p, out);
  return out;
}

// The sides (+x, -x, +z, -z) toward which a box reaches the cell's edge.
std::string arms(const std::vector<Aabb>& boxes, Pos p) {
  // The sides are added in a fixed order, each with a space after it. Expected values must follow
  // that form, as in "+x -x +z -z ", and a node without arms gives an empty string.
  std::string out;
  auto reaches = [&](auto pred) {
    return std::any_of(boxes.begin(), boxes.end(), pred);
  };
  // A cell reaches half a node to each side of its position, so at x = 0 an arm toward +x must end
  // at 0.5 or beyond. The post in the middle alone stays short of that.
  if (reaches([&](const Aabb& b) { return b.max.x >= p.x + 0.5; })) out += "+x ";
  if (reaches([&](const Aabb& b) { return b.min.x <= p.x - 0.5; })) out += "-x ";
  if (reaches([&](const Aabb& b) { return b.max.z >= p.z + 0.5; })) out += "+z ";
  if (reaches([&](const Aabb& b) { return b.min.z <= p.z - 0.5; })) out += "-z ";
  return out;
}

TEST(Fences, WhatTheyConnectTo) {
  // Fences reach toward wood, trees, walls, other fences and rails, but not toward stone or a node
  // without groups. Rails are choosier: planks and a trunk get no arm, while a wall, a fence and
  // another rail do. The mese post reaches toward nothing.
  struct Case {
    const char* node;
    const char* px;  // neighbours at +x, -x, +z, -z
    const char* nx;
    const char* pz;
    const char* nz;
    const char* arms;
  };
  const Case cases[] = {
      {"default:fence_wood", "test:planks", "test:trunk", "test:wall", "default:fence_pine_wood",
       "+x -x +z -z "},
      {"default:fence_wood", "default:fence_rail_wood", "test:block", "air", "default:stone", "+x "},
      {"default:fence_rail_wood", "test:planks", "test:trunk", "test:wall",
       "default:fence_aspen_wood", "+z -z "},
      {"default:fence_rail_wood", "default:fence_rail_pine_wood", "air", "air", "air", "+x "},
      {"default:mese_post_light", "default:fence_wood", "test:planks", "air", "air", ""},
  };
  for (const Case& c : cases) {
    TestServer s(with_neighbours());
    const Pos p{0, 0, 0};
    s.set_node(p, c.node);
    s.set_node({1, 0, 0}, c.px);
    s.set_node({-1, 0, 0}, c.nx);
    s.set_node({0, 0, 1}, c.pz);
    s.set_node({0, 0, -1}, c.nz);
    EXPECT_EQ(arms(boxes_at(s, p), p), c.arms) << c.node << " " << c.px;
  }
}

TEST(Fences, TallSettingRaisesOnlyTheCollisionBoxes) {
  // The tall setting lifts the top from 0.5 to 0.875, that is by 6/16 of a node. A null setting
  // leaves the option out altogether and must act like "false".
  struct Case {
    const char* setting;
    double top;
  };
  const Case cases[] = {{nullptr, 0.5}, {"false", 0.5}, {"true", 0.875}};
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> settings;
    if (c.setting) settings.push_back({"enable_fence_tall", c.setting});
    TestServer s(with_neighbours(settings));
    // Each name replaces the node before it at the origin, so a fence and a rail are tested on the
    // same server.
    for (const char* name : {"default:fence_acacia_wood", "default:fence_rail_junglewood"}) {
      s.set_node({0, 0, 0}, name);
      // The wall makes an arm grow toward +x, so its box is measured along with the post's.
      s.set_node({1, 0, 0}, "test:wall");
      // Starts below the top of any box in this cell. The node stands at y = 0, so world heights
      // equal heights within the node.
      double top = -1;
      for (const Aabb& b : boxes_at(s, {0, 0, 0})) top = std::max(top, b.max.y);
      EXPECT_DOUBLE_EQ(top, c.top) << name << (c.setting ? c.setting : "unset");
      // The drawn boxes stay within the cell.
      const engine::NodeDef* d = s.content().find_node(name);
      // Checks the post and the arm toward +x as the definition has them drawn. Raising these
      // along with the collision boxes would make the fence look taller too.
      for (const auto* list : {&d->node_box.fixed, &d->node_box.connect_right})
        for (const Aabb& b : *list) EXPECT_LE(b.max.y, 0.5) << name;
    }
  }
}

TEST(Fences, Registrations) {
  // The node is drawn with a texture of its own, while the item picture lays the wood between two
  // copies of an overlay. The closing modifier turns the colour 255,126,126 transparent and so
  // cuts out the shape.
  struct Case {
    const char* name;
    const char* description;
    int choppy, flammable;
    const char* texture;
    const char* image;
  };
  const std::string fence_overlay = "default_fence_overlay.png";
  const std::string rail_overlay = "default_fence_rail_overlay.png";
  const Case cases[] = {
      {"default:fence_wood", "Apple Wood Fence", 2, 2, "default_fence_wood.png",
       "default_fence_overlay.png^default_wood.png^default_fence_overlay.png^[makealpha:255,126,126"},
      {"default:fence_acacia_wood", "Acacia Wood Fence", 2, 2, "default_fence_acacia_wood.png",
       "default_fence_overlay.png^default_acacia_wood.png^default_fence_overlay.png^[makealpha:"
       "255,126,126"},
      {"default:fence_junglewood", "Jungle Wood Fence", 2, 2, "default_fence_junglewood.png",
       "default_fence_overlay.png^default_junglewood.png^default_fence_overlay.png^[makealpha:"
       "255,126,126"},
      {"default:fence_pine_wood", "Pine Wood Fence", 3, 3, "default_fence_pine_wood.png",
       "default_fence_overlay.png^default_pine_wood.png^default_fence_overlay.png^[makealpha:"
       "255,126,126"},
      {"default:fence_aspen_wood", "Aspen Wood Fence", 3, 3, "default_fence_aspen_wood.png",
       "default_fence_overlay.png^default_aspen_wood.png^default_fence_overlay.png^[makealpha:"
       "255,126,126"},
      {"default:fence_rail_wood", "Apple Wood Fence Rail", 2, 2, "default_fence_rail_wood.png",
       "default_fence_rail_overlay.png^default_wood.png^default_fence_rail_overlay.png^[makealpha:"
       "255,126,126"},
      {"default:fence_rail_pine_wood", "Pine Wood Fence Rail", 3, 3,
       "default_fence_rail_pine_wood.png",
       "default_fence_rail_overlay.png^default_pine_wood.png^default_fence_rail_overlay.png^["
       "makealpha:255,126,126"},
      {"default:fence_rail_aspen_wood", "Aspen Wood Fence Rail", 3, 2,
       "default_fence_rail_aspen_wood.png",
       "default_fence_rail_overlay.png^default_aspen_wood.png^default_fence_rail_overlay.png^["
       "makealpha:255,126,126"},
  };
  TestServer s({"default"});
  for (const Case& c : cases) {
    const engine::NodeDef* d = s.content().find_node(c.name);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->description, c.description) << c.name;
    // The two values under test vary by wood, while the others are common to fences and rails.
    // They need not agree between the two: the aspen fence has flammable 3 and the aspen rail 2.
    EXPECT_EQ(d->groups, (Groups{{"choppy", c.choppy},
                                 {"oddly_breakable_by_hand", 2},
                                 {"flammable", c.flammable},
                                 {"fence", 1}}))
        << c.name;
    ASSERT_EQ(d->tiles.size(), 1u) << c.name;
    EXPECT_EQ(d->tiles[0].name, c.texture) << c.name;
    EXPECT_EQ(d->inventory_image, c.image) << c.name;
    EXPECT_EQ(d->wield_image, c.image) << c.name;
    EXPECT_EQ(d->drawtype, "nodebox") << c.name;
    EXPECT_EQ(d->paramtype, "light") << c.name;
    EXPECT_TRUE(d->sunlight_propagates) << c.name;
    EXPECT_FALSE(d->is_ground_content) << c.name;
    EXPECT_EQ(d->sounds, Default::node_sound_wood_defaults()) << c.name;
  }
}

TEST(Fences, RecipesOfTheRegistrationFunctions) {
  TestServer s(with_neighbours());
  const char* w = "default:wood";
  // Stands in for any stick, as the recipe asks for the group.
  const char* st = "test:stick";
  const char* m = "default:mese_crystal";
  // Two rows of wood, stick, wood.
  EXPECT_EQ(craft(s, {w, st, w, w, st, w}, 3), "default:fence_wood 4");
  // Width 2 makes three rows, with the middle one empty. The gap is part of the recipe.
  EXPECT_EQ(craft(s, {w, w, "", "", w, w}, 2), "default:fence_rail_wood 16");
  // Glass above, three mese crystals across the middle and the wood below. The wood alone decides
  // which post comes out, as the pine recipe shows.
  EXPECT_EQ(craft(s, {"", "default:glass", "", m, m, m, "", w, ""}, 3),
            "default:mese_post_light 4");
  EXPECT_EQ(craft(s, {"", "default:glass", "", m, m, m, "", "default:pine_wood", ""}, 3),
            "default:mese_post_light_pine_wood 4");
}

TEST(Fences, CallersFieldsWinAndTheFenceGroupIsAlwaysAdded) {
  // Registers through the package's own functions while the server is set up, the way another mod
  // would.
  auto options = with_default({}, [](engine::Server& s) {
    Default& d = s.package<Default>();
    // The groups and the wield image are left unset on purpose, to see what the registration fills
    // in.
    Default::FenceDef fence;
    fence.description = "Test Fence";
    fence.texture = "test_fence.png";
    fence.material = "test:stuff";
    fence.connects_to = {"group:cracky"};
    fence.inventory_image = "test_fence_inv.png";
    d.register_fence("test:fence", fence);
    Default::MesepostDef post;
    post.texture = "test_wood.png";
    post.material = "test:stuff";
    post.light_source = 5;
    d.register_mesepost("test:post", post);
  });
  TestServer s(options);
  const engine::NodeDef* fence = s.content().find_node("test:fence");
  ASSERT_NE(fence, nullptr);
  // A fence gets no default groups beyond "fence" itself, so a caller who wants it choppy has to
  // say so.
  EXPECT_EQ(fence->groups, (Groups{{"fence", 1}}));
  // The caller's list replaces the default connections instead of adding to them.
  EXPECT_EQ(fence->connects_to, std::vector<std::string>{"group:cracky"});
  EXPECT_EQ(fence->inventory_image, "test_fence_inv.png");
  // Left to the default: made from the fence's own texture.
  EXPECT_EQ(fence->wield_image,
            "default_fence_overlay.png^test_fence.png^default_fence_overlay.png^[makealpha:255,"
            "126,126");
  const engine::NodeDef* post = s.content().find_node("test:post");
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->light_source, 5);
  // Unlike the fence, a post whose groups are left unset gets a full default set, and "fence" is
  // not part of it.
  EXPECT_EQ(post->groups,
            (Groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}}));
}

TEST(MesePosts, Registrations) {
  TestServer s({"default"});
  // Each row holds the node's name, its description and the texture of the fence of the same wood,
  // from which the tiles are composed.
  const char* woods[][3] = {
      {"default:mese_post_light", "Apple Wood Mese Post Light", "default_fence_wood.png"},
      {"default:mese_post_light_acacia_wood", "Acacia Wood Mese Post Light",
       "default_fence_acacia_wood.png"},
      {"default:mese_post_light_junglewood", "Jungle Wood Mese Post Light",
       "default_fence_junglewood.png"},
      {"default:mese_post_light_pine_wood", "Pine Wood Mese Post Light",
       "default_fence_pine_wood.png"},
      {"default:mese_post_light_aspen_wood", "Aspen Wood Mese Post Light",
       "default_fence_aspen_wood.png"},
  };
  for (const auto& w : woods) {
    const engine::NodeDef* d = s.content().find_node(w[0]);
    ASSERT_NE(d, nullptr) << w[0];
    const std::string tex = w[2];
    // The side overlays are laid over the wood, and the closing modifier makes black transparent.
    const std::string lit = tex + "^default_mese_post_light_side.png^[makealpha:0,0,0";
    const std::string dark = tex + "^default_mese_post_light_side_dark.png^[makealpha:0,0,0";
    EXPECT_EQ(d->description, w[1]);
    std::vector<std::string> tiles;
    for (const auto& t : d->tiles) tiles.push_back(t.name);
    // Tiles are listed as top, bottom, +x, -x, +z, -z. The plain wood is on top and bottom, the
    // dark side faces along x and the lit side along z.
    EXPECT_EQ(tiles, (std::vector<std::string>{tex, tex, dark, dark, lit, lit})) << w[0];
    EXPECT_EQ(d->wield_image, lit);
    EXPECT_EQ(d->light_source, Default::LIGHT_MAX);
    EXPECT_EQ(d->groups,
              (Groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}}));
    // Nothing to connect to, which is why the post has no arms in WhatTheyConnectTo.
    EXPECT_TRUE(d->connects_to.empty());
    // A single box, 4/16 of a node wide and as high as the cell.
    EXPECT_EQ(d->node_box.fixed,
              (std::vector<Aabb>{Aabb(-2.0 / 16, -0.5, -2.0 / 16, 2.0 / 16, 0.5, 2.0 / 16)}));
    EXPECT_EQ(d->use_texture_alpha, "opaque");
  }
}

}  // namespace
