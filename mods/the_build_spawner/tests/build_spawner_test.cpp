// The concrete blocks, the shipped build files and placing build items.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/content/item_def.h"
#include "engine/content/node_def.h"
#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/the_build_spawner/the_build_spawner.h"

namespace {

using blockwright::Blockwright;
using blockwright::RegionEntry;
using engine::Face;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using the_build_spawner::BuildDef;
using the_build_spawner::TheBuildSpawner;

// Returns a reference into the static BUILDS table, so it stays valid after the call. A mistyped
// item name throws, which gtest reports as a failure of the running test.
const BuildDef& build(std::string_view item) {
  for (const BuildDef& b : TheBuildSpawner::BUILDS)
    if (b.item == item) return b;
  throw std::logic_error("no such build");
}

// A missing or unopenable file gives an empty string instead of an error, so callers notice it
// only when the text fails to parse.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One running server with a joined player. Member order matters: the two references and the player
// are all obtained from s, so s has to be declared, and thereby constructed, first.
struct Site {
  TestServer s;
  Blockwright& bw;
  TheBuildSpawner& spawner;
  TestPlayer sam;

  explicit Site(TestOptions o = options())
      : s(std::move(o)),
        bw(s->package<Blockwright>()),
        spawner(s->package<TheBuildSpawner>()),
        sam(s.join("sam")) {
    // A few nodes away from (10,5,20), the node most tests point at, so that it can be pointed at
    // and built on.
    sam.set_pos({10, 7, 16});
  }
  // Static because it supplies the constructor's default argument, before any Site exists. Tests
  // that need extra settings start from it and pass the changed copy in.
  static TestOptions options() {
    TestOptions o;
    o.packages = {"the_build_spawner"};
    return o;
  }

  // The entries of the item's build file.
  std::vector<RegionEntry> entries(std::string_view item) {
    // The path comes from the spawner, so this follows schemes_dir just as a real placement does.
    auto e = bw.load_schematic(read(spawner.build_file_path(build(item))));
    if (!e) throw std::runtime_error("unreadable build file");
    return *e;
  }
  // Whether every entry of the item's build file stands at the origin plus its offsets.
  ::testing::AssertionResult built_at(std::string_view item, Pos origin) {
    // Only positions listed in the file are compared, param2 included, and the first mismatch ends
    // the check. What stands in the positions the file leaves out is not looked at.
    for (const RegionEntry& e : entries(item)) {
      Pos p{origin.x + e.x, origin.y + e.y, origin.z + e.z};
      Node n = s.node(p);
      if (n.name != e.name || n.param2 != e.param2)
        return ::testing::AssertionFailure()
               << e.name << " missing at " << p.x << "," << p.y << "," << p.z << " (found "
               << n.name << ")";
    }
    return ::testing::AssertionSuccess();
  }
};

TEST(Concrete, SixteenPlainBlocksThatDropThemselves) {
  Site site;
  for (const auto& c : TheBuildSpawner::CONCRETE) {
    const std::string name = "the_build_spawner:" + std::string(c.name);
    const engine::NodeDef* def = site.s.content().find_node(name);
    ASSERT_NE(def, nullptr) << name;
    EXPECT_EQ(def->description, c.description);
    ASSERT_EQ(def->tiles.size(), 1u) << name;
    EXPECT_EQ(def->tiles[0].name, c.texture);
    EXPECT_EQ(def->groups.at("cracky"), 3);
    EXPECT_EQ(def->groups.at("stone"), 1);
    EXPECT_FALSE(def->is_ground_content);
  }
  // The grey block's texture is not named after its colour, so it is pinned here by its literal
  // name besides the comparison with the table.
  EXPECT_EQ(site.s.content().find_node("the_build_spawner:grey")->tiles[0].name,
            "assets_concrete_smiley.png");

  // No drop is set when the blocks are registered, so digging one should put the block itself into
  // the digger's main list.
  site.s.set_node({10, 6, 17}, Node("the_build_spawner:green"));
  site.sam.give("default:pick_steel").dig({10, 6, 17});
  EXPECT_EQ(site.s.node({10, 6, 17}).name, "air");
  EXPECT_TRUE(site.sam.inv().contains_item("main", engine::ItemStack("the_build_spawner:green")));
}

TEST(BuildItems, NineteenInThisGame) {
  Site site;
  for (const BuildDef& b : TheBuildSpawner::BUILDS) {
    const engine::ItemDef* def = site.s.content().find_item(b.item);
    if (b.needs_outside_furniture) {
      EXPECT_EQ(def, nullptr) << b.item;
      continue;
    }
    ASSERT_NE(def, nullptr) << b.item;
    EXPECT_EQ(def->type, engine::ItemType::Craft);
    EXPECT_EQ(def->description, b.description);
    EXPECT_EQ(def->inventory_image, b.inventory_image);
    const auto* help = def->ext.get<the_build_spawner::TooltipHelp>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text, b.size);
  }
  // Named outright, not through the table's flag: if needs_outside_furniture were cleared for
  // house 3, the loop above would still pass and only this line would fail.
  EXPECT_EQ(site.s.content().find_item("the_build_spawner:house_3"), nullptr);
}

// Every shipped building reads as region text, is made of nodes this game has, and fills
// exactly the box its size text names (the footprint may be turned).
TEST(BuildFiles, ReadableAndOfTheirSize) {
  Site site;
  // Matches size texts of the form length(9),breadth(7),height(12), capturing the three numbers in
  // that order. regex_match needs the whole text to fit, so extra characters fail the test.
  const std::regex size_re(R"(length\((\d+)\),breadth\((\d+)\),height\((\d+)\))");
  for (const BuildDef& b : TheBuildSpawner::BUILDS) {
    SCOPED_TRACE(std::string(b.file));
    const std::string text = read(site.spawner.build_file_path(b));
    auto header = Blockwright::read_header(text);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->version, Blockwright::LATEST_SERIALIZATION_VERSION);
    auto entries = site.bw.load_schematic(text);
    ASSERT_TRUE(entries && !entries->empty());
    std::set<std::string> unknown;
    for (const RegionEntry& e : *entries)
      if (!site.s.content().find_node(e.name)) unknown.insert(e.name);
    // Dereferencing begin() is fine here: gtest evaluates the streamed message only on failure,
    // when the set holds at least one name.
    EXPECT_TRUE(unknown.empty()) << *unknown.begin();

    // With the origin at zero the box equals the file's own extent. A minimum of zero means that
    // no entry lies at a negative offset, and each maximum plus one is a size: a max.x of 8 means
    // 9 nodes.
    auto box = site.bw.allocate({0, 0, 0}, text);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->min, (Pos{0, 0, 0}));
    std::smatch m;
    const std::string size(b.size);
    ASSERT_TRUE(std::regex_match(size, m, size_re));
    const int length = std::stoi(m[1]), breadth = std::stoi(m[2]), height = std::stoi(m[3]);
    const int sx = box->max.x + 1, sz = box->max.z + 1;
    EXPECT_EQ(box->max.y + 1, height);
    EXPECT_TRUE((sx == length && sz == breadth) || (sx == breadth && sz == length))
        << sx << " by " << sz;
  }
}

TEST(Placing, OriginInFrontOfThePointedFacePlusTheOffset) {
  struct Case {
    const char* item;
    Face face;
    Pos origin;
  };
  // Origins are worked out by hand. The top face of (10,5,20) gives (10,6,20), and tower_1's
  // offset of (-3,-1,-2) moves that to (7,5,18). Its +X face gives (11,5,20), hence (8,4,18). The
  // other two items have no offset, so their origin is the position in front of the face.
  const Case cases[] = {
      {"the_build_spawner:tower_1", Face::PosY, {7, 5, 18}},
      {"the_build_spawner:house_2", Face::PosY, {10, 6, 20}},
      {"the_build_spawner:tower_1", Face::PosX, {8, 4, 18}},
      {"the_build_spawner:minishop_east", Face::NegZ, {10, 5, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // A fresh world for each case, so that no building from an earlier case can satisfy built_at.
    Site site;
    site.s.set_node({10, 5, 20}, Node("default:stone"));
    site.sam.give(std::string(c.item) + " 3").place({10, 5, 20}, c.face);
    EXPECT_TRUE(site.built_at(c.item, c.origin));
    EXPECT_EQ(site.sam.wielded().to_string(), std::string(c.item) + " 2");
  }
}

TEST(Placing, KeepsWhatItsEmptySpaceHeldAndOpensNothing) {
  TestOptions o = Site::options();
  o.settings = {{"creative_mode", "true"}};
  Site site(o);
  // A chest to point at, and stone inside one of the rooms the house leaves empty.
  const Pos chest{10, 5, 20};
  site.s.set_node(chest, Node("default:chest"));
  const Pos origin{10, 6, 20};
  auto box = site.bw.allocate(origin, read(site.spawner.build_file_path(
                                           build("the_build_spawner:house_2"))));
  ASSERT_TRUE(box);
  std::set<std::vector<int>> filled;
  for (const RegionEntry& e : site.entries("the_build_spawner:house_2"))
    filled.insert({e.x, e.y, e.z});
  // Guards the premise of the test: if the file ever filled this offset, the dirt would rightly be
  // overwritten and the check below would mean nothing.
  ASSERT_EQ(filled.count({5, 2, 5}), 0u);  // a room inside the house
  const Pos inside{origin.x + 5, origin.y + 2, origin.z + 5};
  site.s.set_node(inside, Node("default:dirt"));

  site.sam.give("the_build_spawner:house_2 3").place(chest, Face::PosY);
  EXPECT_TRUE(site.built_at("the_build_spawner:house_2", origin));
  // Only the entries of the file are written, so a node standing at a position the file does not
  // list survives.
  EXPECT_EQ(site.s.node(inside).name, "default:dirt");
  EXPECT_EQ(site.s.node(chest).name, "default:chest");
  // A chest normally opens its form when used. The build item's own on_place runs instead, so no
  // form may be showing.
  EXPECT_EQ(site.sam.form(), nullptr);
  EXPECT_EQ(site.sam.wielded().count(), 2);  // taken in creative mode as well
}

TEST(Placing, ProtectionAndTheMapLimitRefuseTheWholeBuilding) {
  // A protected position inside the building's box.
  {
    Site site;
    // Offset (2,5,1) from the tower's origin (7,5,18), so neither the pointed node nor the origin
    // is protected and only a check of the whole box can find it.
    const Pos guarded{9, 10, 19};  // inside tower_1 placed on (10,5,20)
    std::vector<Pos> violations;
    site.s->core().is_protected = [guarded](Pos p, const std::string& name) {
      return p == guarded && name != "owner";
    };
    site.s->hooks().protection_violation.add(
        [&violations](Pos p, const std::string&) { violations.push_back(p); }, "test");
    site.s.set_node({10, 5, 20}, Node("default:stone"));
    site.sam.give("the_build_spawner:tower_1 3").place({10, 5, 20}, Face::PosY);
    EXPECT_EQ(site.sam.wielded().count(), 3);
    // One refusal makes one report, at the position the area check returned, however many nodes
    // the building has.
    EXPECT_EQ(violations, (std::vector<Pos>{guarded}));
    for (int y = 6; y <= 26; ++y) EXPECT_EQ(site.s.node({10, y, 20}).name, "air") << y;
    EXPECT_EQ(site.s.node({7, 5, 18}).name, "air");  // not even the foundation
  }
  // A building that would reach beyond the map's edge.
  {
    TestOptions o = Site::options();
    o.settings = {{"mapgen_limit", "1000"}};
    Site site(o);
    // Taken from the map's options, the same value place_build compares with, instead of assuming
    // that the setting arrives there unchanged.
    const int32_t limit = site.s.map().options().map_limit;
    // tower_4's offset is (-4,-1,-4), so its origin lands at x = limit - 7, still inside the map.
    // The check of the origin passes, and the refusal has to come from the far side of the box.
    const Pos ground{limit - 3, 5, 20};
    site.sam.set_pos({double(limit - 3), 7, 16});
    site.s.set_node(ground, Node("default:stone"));
    // Capturing starts after the setup, so only lines logged by the placement and later count. The
    // refusal itself is logged as an action, not as an error.
    site.s.log().start_capture();
    site.sam.give("the_build_spawner:tower_4 3").place(ground, Face::PosY);
    EXPECT_EQ(site.sam.wielded().count(), 3);
    // Refused before anything is loaded or written, not by a failing write.
    for (const engine::LogLine& l : site.s.log().captured())
      EXPECT_NE(l.level, engine::LogLevel::Error) << l.text;
    // The would-be origin and the last column inside the map: a building cut off at the edge would
    // show up here.
    EXPECT_EQ(site.s.node({limit - 7, 5, 16}).name, "air");
    EXPECT_EQ(site.s.node({limit, 10, 20}).name, "air");
    // Well inside the edge the same building stands.
    const Pos inner{limit - 20, 5, 20};
    site.s.set_node(inner, Node("default:stone"));
    site.sam.set_pos({double(limit - 20), 7, 16});  // within reach of it
    site.sam.place(inner, Face::PosY);
    EXPECT_EQ(site.sam.wielded().count(), 2);
    EXPECT_TRUE(site.built_at("the_build_spawner:tower_4", {limit - 24, 5, 16}));
  }
}

// A temporary folder of build files of the test's own.
struct TempSchemes {
  std::filesystem::path path;
  TempSchemes() {
    // The process id keeps test processes running side by side out of each other's folder. The
    // remove_all below clears what an earlier process with the same id may have left.
    path = std::filesystem::path(::testing::TempDir()) /
           ("trov_tbs_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempSchemes() {
    // The overload taking an error code does not throw when deleting fails, which matters because
    // an exception leaving a destructor ends the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  void write(const std::string& file, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // item is placed.
    std::ofstream(path / file, std::ios::binary) << text;
  }
};

TEST(Placing, UnreadableAndMissingFiles) {
  struct Case {
    const char* content;  // nullptr: no file at all
    int left;             // items in the hand afterwards
  };
  // The first three files can be read but hold no usable region, so allocate gives no box and
  // place_build skips the writing yet still takes one item. The third breaks off inside its second
  // entry, and even its complete first entry must not be written. A missing file returns earlier,
  // before the item is taken.
  const Case cases[] = {
      {"not a region", 2},  // used up, nothing written
      {"5:", 2},
      {"5:return {{x = 0, y = 0, z = 0, name = \"default:stone\"}, {x = ", 2},
      {nullptr, 3},  // kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(missing)");
    Site site;
    TempSchemes dir;
    // Has to follow the construction of Site, because load() sets schemes_dir. The path is built
    // anew for each placement, so the change takes effect at once.
    site.spawner.schemes_dir = dir.path;
    if (c.content) dir.write("tower_1.bwr", c.content);
    site.s.set_node({10, 5, 20}, Node("default:stone"));
    site.sam.give("the_build_spawner:tower_1 3").place({10, 5, 20}, Face::PosY);
    EXPECT_EQ(site.sam.wielded().count(), c.left);
    // The tower's origin, where the complete entry at (0,0,0) of the cut-off text would have
    // landed.
    EXPECT_EQ(site.s.node({7, 5, 18}).name, "air");
    EXPECT_EQ(site.s.node({10, 5, 20}).name, "default:stone");
  }
  // Pointing at nothing leaves the stack as it was.
  Site site;
  site.sam.give("the_build_spawner:tower_1 3");
  // Called directly with a default PointedThing, which points at no node. The empty result comes
  // before any file is read and means that the stack is left alone.
  EXPECT_FALSE(site.spawner.place_build(build("the_build_spawner:tower_1"), site.sam.wielded(),
                                        site.sam.ref(), engine::PointedThing()));
}

}  // namespace
