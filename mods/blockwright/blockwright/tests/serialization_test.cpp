// Region text: writing, the round trip, every older version, and texts that must be refused.

#include "engine/content/item_stack.h"
#include "engine/core/record_text.h"
#include "mods/blockwright/blockwright/tests/fixture.h"

namespace {

using namespace bw_test;
using blockwright::RegionEntry;
using blockwright::RegionHeader;

// A small region with params, metadata and an inventory of two slots, in 0..2 x 0..1 x 0..1.
void furnish(World& w) {
  w.put({0, 0, 0}, "test:stone");
  w.put({1, 0, 0}, "test:facing", 3);
  w.put({2, 1, 1}, "test:dirt", 200);
  // The tag is chosen to upset a careless reader: it holds quotes, the sequence "}, {" that also
  // separates entries, and a final backslash that would escape the closing quote if it were not
  // escaped itself.
  w.put_tagged({0, 1, 1}, "test:chest", "a \"quoted\" {}, {text}\\");
  w.map().get_meta({0, 1, 1}).set_string("owner", "sam");
  w.map().get_meta({0, 1, 1}).inventory().set_list(
      "main", {engine::ItemStack("test:stone", 5), engine::ItemStack("test:dirt")});
}

// Nodes and metadata of a box, relative to its lower corner.
struct Snapshot {
  std::map<std::vector<int>, Node> nodes;
  // Holds positions with non-empty metadata, so a node whose metadata exists but is empty equals a
  // node without any.
  std::map<std::vector<int>, engine::NodeMetaTable> meta;
  bool operator==(const Snapshot&) const = default;
};

// Keys are offsets from the lower corner, which lets a region be compared with its copy elsewhere:
// x 21 in a box starting at 20 and x 1 in a box starting at 0 both become 1. Air is left out, and
// so is metadata at an air position.
Snapshot snapshot(World& w, Pos lo, Pos hi) {
  Snapshot s;
  for (auto& [p, n] : w.nodes_in(lo, hi)) {
    std::vector<int> rel{p[0] - lo.x, p[1] - lo.y, p[2] - lo.z};
    s.nodes[rel] = n;
    if (w.has_meta({p[0], p[1], p[2]})) s.meta[rel] = w.map().get_meta({p[0], p[1], p[2]}).to_table();
  }
  return s;
}

TEST(RegionText, RoundTripKeepsNodesParamsAndMetadata) {
  World w;
  furnish(w);
  // The corners are given upper first. Of the 12 positions in the box 4 hold nodes, and air is
  // neither written nor counted.
  auto r = w.bw.serialize({2, 1, 1}, {0, 0, 0});
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.text.rfind("5:", 0), 0u);

  // Reading into a second server shows that the text alone carries the region, as nothing from the
  // first world can fill a gap.
  World other;
  EXPECT_EQ(other.bw.deserialize({20, 5, -3}, r.text), 4);
  EXPECT_EQ(snapshot(other, {20, 5, -3}, {22, 6, -2}), snapshot(w, {0, 0, 0}, {2, 1, 1}));
  auto box = other.bw.allocate({20, 5, -3}, r.text);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->min, (Pos{20, 5, -3}));
  EXPECT_EQ(box->max, (Pos{22, 6, -2}));
  EXPECT_EQ(box->count, 4);
}

// An empty region is valid text. Reading it succeeds with a count of 0 and leaves the existing
// node alone, while allocate returns no box because there is no entry to take corners from.
TEST(RegionText, EmptyRegion) {
  World w;
  auto r = w.bw.serialize({0, 0, 0}, {3, 3, 3});
  EXPECT_EQ(r.text, "5:return {}");
  EXPECT_EQ(r.count, 0);
  EXPECT_FALSE(w.bw.allocate({0, 0, 0}, r.text));
  w.put({0, 0, 0}, "test:dirt");
  EXPECT_EQ(w.bw.deserialize({0, 0, 0}, r.text), 0);
  EXPECT_EQ(w.name({0, 0, 0}), "test:dirt");
}

// Params of 0 and empty metadata are left out of the text, and a reader must supply them as
// defaults.
TEST(RegionText, SingleNodeEntryHoldsItsNameAlone) {
  World w;
  w.put({4, 4, 4}, "test:stone");
  auto r = w.bw.serialize({4, 4, 4}, {4, 4, 4});
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.text.find("param"), std::string::npos);
  EXPECT_EQ(r.text.find("meta"), std::string::npos);
  auto entries = w.bw.load_schematic(r.text);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  const RegionEntry& e = entries->front();
  EXPECT_EQ((Pos{e.x, e.y, e.z}), (Pos{0, 0, 0}));
  EXPECT_EQ(e.name, "test:stone");
  EXPECT_FALSE(e.meta);
}

// The stored offset is measured from the low corner of the saved box, not from the first node
// found: {2,1,3} placed at {10,10,10} lands on {12,11,13}. Because air is not stored, the dirt at
// the origin survives, and allocate reports just the span of the entries.
TEST(RegionText, OffsetsCountFromTheSavedBoxAndWritingNeverClears) {
  World w;
  w.put({2, 1, 3}, "test:stone");
  std::string text = w.bw.serialize({0, 0, 0}, {3, 3, 3}).text;
  World other;
  other.put({10, 10, 10}, "test:dirt");  // where the empty low corner lands
  EXPECT_EQ(other.bw.deserialize({10, 10, 10}, text), 1);
  EXPECT_EQ(other.name({12, 11, 13}), "test:stone");
  EXPECT_EQ(other.name({10, 10, 10}), "test:dirt");
  auto box = other.bw.allocate({10, 10, 10}, text);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->min, (Pos{12, 11, 13}));
  EXPECT_EQ(box->max, (Pos{12, 11, 13}));
}

TEST(RegionText, ReadHeader) {
  struct Case {
    std::string text;
    std::optional<int64_t> version;
    // No value means the text has no header, while an empty list means a header without extra
    // fields.
    std::optional<std::vector<std::string>> extra;
    std::string content;
  };
  // In the flat forms a number in braces refers to an element of the outer list, counted from 1.
  // Here {2} leads to {{3}, {4}}, a position record and a node record. Version 2 keeps both in one
  // record and refers to its metadata, as {3} does below.
  const std::string v1 =
      "return {{{2}}, {{3}, {4}}, {[\"x\"] = 0, [\"y\"] = 0, [\"z\"] = 0}, "
      "{[\"name\"] = \"test:stone\"}}";
  const std::string v2 = "{{{2}}, {[\"x\"] = 0, [\"meta\"] = {3}}, {}}";
  // Headers are read without judging the version: 0, 6 and even a number too large for 64 bits,
  // which is held at the maximum, come back as they are, and the refusal is left to loading. The
  // colon in "test:stone" must not be taken for the end of a header, and a comma without a colon
  // makes none.
  const Case cases[] = {
      {"5:return {}", 5, std::vector<std::string>{}, "return {}"},
      {"5,foo,,bar:xyz", 5, std::vector<std::string>{"foo", "bar"}, "xyz"},
      {"0:abc", 0, std::vector<std::string>{}, "abc"},
      {"6:", 6, std::vector<std::string>{}, ""},
      {"99999999999999999999999:", INT64_MAX, std::vector<std::string>{}, ""},
      {"5,abc", std::nullopt, std::nullopt, ""},
      {"0 0 0 test:stone 0 0", 3, std::nullopt, "0 0 0 test:stone 0 0"},
      {"x -1 +2 3 y", 3, std::nullopt, "x -1 +2 3 y"},
      {"1 2 3 test:stone 0 0 {", 4, std::nullopt, "1 2 3 test:stone 0 0 {"},
      {v1, 1, std::nullopt, v1},
      {v2, 2, std::nullopt, v2},
      {"{1}", 4, std::nullopt, "{1}"},  // the brace must not be the first character
      {"return {{x = 0}}", 4, std::nullopt, "return {{x = 0}}"},
      {"", std::nullopt, std::nullopt, ""},
      {"hello world", std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::optional<RegionHeader> h = Blockwright::read_header(c.text);
    // The presence of a result is asserted first, since the lines below dereference it.
    ASSERT_EQ(h.has_value(), c.version.has_value()) << c.text;
    if (!h) continue;
    EXPECT_EQ(h->version, *c.version) << c.text;
    EXPECT_EQ(h->extra_fields, c.extra) << c.text;
    EXPECT_EQ(h->content, c.content) << c.text;
  }
}

// Every readable form gives the same world as the version-5 text it stands for.
TEST(RegionText, OlderVersionsRead) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The version 4 text spells out params of 0 and empty metadata that version 5 omits, and both
  // must give the same node. In version 2 the chest is element 4. Its metadata {5} refers on to
  // {6} for the fields and {7} for the inventory, whose list "main" is {8}.
  const Case cases[] = {
      {"5", "5:return {{name = \"test:stone\", x = 0, y = 0, z = 0}, {name = \"test:dirt\", "
            "param2 = 3, x = 1, y = 2, z = 0}, {meta = {fields = {infotext = \"Chest\"}, "
            "inventory = {main = {\"test:stone 5\", \"\"}}}, name = \"test:chest\", x = 0, "
            "y = 0, z = 1}}"},
      {"5 with a header field", "5,made by hand:return {{name = \"test:stone\", x = 0, y = 0, "
            "z = 0}, {name = \"test:dirt\", param2 = 3, x = 1, y = 2, z = 0}, {meta = {fields "
            "= {infotext = \"Chest\"}, inventory = {main = {\"test:stone 5\", \"\"}}}, name = "
            "\"test:chest\", x = 0, y = 0, z = 1}}"},
      {"4", "return {{[\"x\"] = 0, [\"y\"] = 0, [\"z\"] = 0, [\"name\"] = \"test:stone\", "
            "[\"param1\"] = 0, [\"param2\"] = 0, [\"meta\"] = {[\"fields\"] = {}, "
            "[\"inventory\"] = {}}}, {[\"x\"] = 1, [\"y\"] = 2, [\"z\"] = 0, [\"name\"] = "
            "\"test:dirt\", [\"param1\"] = 0, [\"param2\"] = 3}, {[\"x\"] = 0, [\"y\"] = 0, "
            "[\"z\"] = 1, [\"name\"] = \"test:chest\", [\"param1\"] = 0, [\"param2\"] = 0, "
            "[\"meta\"] = {[\"fields\"] = {[\"infotext\"] = \"Chest\"}, [\"inventory\"] = "
            "{[\"main\"] = {\"test:stone 5\", \"\"}}}}}"},
      {"4 under a header", "4:{{x = 0, y = 0, z = 0, name = \"test:stone\"}, {x = 1, y = 2, "
            "z = 0, name = \"test:dirt\", param2 = 3}, {x = 0, y = 0, z = 1, name = "
            "\"test:chest\", meta = {fields = {infotext = \"Chest\"}, inventory = {main = "
            "{\"test:stone 5\", \"\"}}}}}"},
      {"2", "return {{{2}, {3}, {4}}, "
            "{[\"x\"] = 0, [\"y\"] = 0, [\"z\"] = 0, [\"name\"] = \"test:stone\", [\"param1\"] "
            "= 0, [\"param2\"] = 0}, "
            "{[\"x\"] = 1, [\"y\"] = 2, [\"z\"] = 0, [\"name\"] = \"test:dirt\", [\"param1\"] "
            "= 0, [\"param2\"] = 3}, "
            "{[\"x\"] = 0, [\"y\"] = 0, [\"z\"] = 1, [\"name\"] = \"test:chest\", [\"meta\"] = "
            "{5}}, "
            "{[\"fields\"] = {6}, [\"inventory\"] = {7}}, {[\"infotext\"] = \"Chest\"}, "
            "{[\"main\"] = {8}}, {\"test:stone 5\", \"\"}}"},
  };
  World reference;
  reference.put({0, 0, 0}, "test:stone");
  reference.put({1, 2, 0}, "test:dirt", 3);
  reference.put_tagged({0, 0, 1}, "test:chest", "Chest");
  // The second slot is set as an empty stack, matching the "" in the texts. An empty slot has to
  // be kept, or the list would shrink from two slots to one.
  reference.map().get_meta({0, 0, 1}).inventory().set_list(
      "main", {engine::ItemStack("test:stone", 5), engine::ItemStack()});
  const Snapshot expected = snapshot(reference, {0, 0, 0}, {1, 2, 1});
  for (const Case& c : cases) {
    // Each form gets a fresh world, so nodes placed by an earlier form cannot hide one that this
    // form fails to place.
    World w;
    EXPECT_EQ(w.bw.deserialize({0, 0, 0}, c.text), 3) << c.what;
    EXPECT_EQ(snapshot(w, {0, 0, 0}, {1, 2, 1}), expected) << c.what;
  }
}

TEST(RegionText, Version1AndListFormCarryNoMetadata) {
  // Position and node are separate records here. Element 1 refers to 2 and 5, element 2 pairs 3
  // with 4, and element 5 pairs 6 with 7, which gives two nodes.
  const std::string v1 =
      "return {{{2}, {5}}, {{3}, {4}}, {[\"x\"] = 0, [\"y\"] = 0, [\"z\"] = 0}, "
      "{[\"name\"] = \"test:stone\", [\"param1\"] = 0, [\"param2\"] = 0}, {{6}, {7}}, "
      "{[\"x\"] = 1, [\"y\"] = 2, [\"z\"] = 0}, {[\"name\"] = \"test:dirt\", [\"param1\"] = 0, "
      "[\"param2\"] = 3}}";
  // A record in the list form is x, y, z, name, param1 and param2 on one line. Leading spaces,
  // words after the sixth value, a carriage return and lines that form no record must not disturb
  // the others.
  const std::string v3 =
      "0 0 0 test:stone 0 0 and words after the record\n"
      "this line forms no record\r\n"
      "  1 2 0 test:dirt 0 3\n";
  const std::string v3_header = "3:" + v3;
  for (const std::string& text : {v1, v3, v3_header}) {
    World w;
    EXPECT_EQ(w.bw.deserialize({5, 5, 5}, text), 2) << text;
    EXPECT_EQ(w.at({5, 5, 5}), Node("test:stone"));
    EXPECT_EQ(w.at({6, 7, 5}), Node("test:dirt", 0, 3));
    // The scan is wider than the two nodes, so anything placed from the line without a record
    // would raise the size.
    EXPECT_EQ(w.nodes_in({4, 4, 4}, {8, 8, 8}).size(), 2u);
  }
  World w;
  auto entries = w.bw.load_schematic("1 2 3 test:stone 0 0 trailing words");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(((*entries)[0].x), 1);
  EXPECT_EQ(((*entries)[0].z), 3);
  EXPECT_EQ((*entries)[0].param1, 0);
}

// A text whose frame is broken, or of another version, is refused as a whole.
TEST(RegionText, RefusesBrokenFramesAndOtherVersionsWhole) {
  // This entry is readable by itself. Putting it into several of the broken texts shows that a
  // good entry is not placed when the text around it is refused.
  const std::string good = "{name = \"test:stone\", x = 0, y = 0, z = 0}";
  struct Case {
    const char* what;
    std::string text;
  };
  // A call inside a flat list refuses the whole text, whereas in a version 5 text it costs just
  // its own entry, as the next test shows.
  const Case cases[] = {
      {"empty", ""},
      {"header alone", "5:"},
      {"newer version", "6:return {" + good + "}"},
      {"version 0", "0:return {" + good + "}"},
      {"cut inside the last entry", "5:return {" + good + ", {name = \"test:dirt\", x = "},
      {"code after the data", "5:return {" + good + "}; os.exit()"},
      {"not framed, and code", "5:os.exit()"},
      {"a flat list with a call", "return {{{2}}, {[\"x\"] = os.exit(), [\"meta\"] = {2}}}"},
      {"a flat list of no records", "return {5}"},
  };
  for (const Case& c : cases) {
    World w;
    // The three ways of reading a text must agree on the refusal, since a caller may ask for the
    // box first and place the nodes afterwards.
    EXPECT_FALSE(w.bw.allocate({0, 0, 0}, c.text)) << c.what;
    EXPECT_FALSE(w.bw.deserialize({0, 0, 0}, c.text)) << c.what;
    EXPECT_FALSE(w.bw.load_schematic(c.text)) << c.what;
    EXPECT_TRUE(w.nodes_in({-1, -1, -1}, {2, 2, 2}).empty()) << c.what << ": nothing written";
  }
}

// An entry that cannot be read, hostile or malformed, is skipped: the others are placed and
// the number skipped is logged.
TEST(RegionText, SkipsBrokenEntriesAndPlacesTheRest) {
  std::string deep = "{name = \"test:stone\", x = 5, y = 0, z = 0, meta = {fields = ";
  // The braces are balanced, so the nesting depth of 300 is what makes this entry unreadable, not
  // a broken frame.
  for (int i = 0; i < 300; ++i) deep += "{";
  for (int i = 0; i < 300; ++i) deep += "}";
  deep += "}}";
  // The good entries sit on both sides of the broken one. The last being placed shows that reading
  // picks up again after the skipped entry.
  const std::string v5_first = "5:return {{name = \"test:stone\", x = 0, y = 0, z = 0}, ";
  const std::string v5_last = ", {name = \"test:dirt\", x = 1, y = 0, z = 0}}";
  // Most broken entries use x = 5, away from the good ones at 0 and 1, so placing one by mistake
  // shows in the box and in the scan. The offset 4294967296 is 2^32, which cut to 32 bits would
  // become 0 and land on the stone. In the last two, splitting at the "}, {" inside the quotes
  // would give two broken pieces instead of one.
  const std::pair<const char*, std::string> broken[] = {
      {"a function", "{name = (function() return \"x\" end)(), x = 5, y = 0, z = 0}"},
      {"a call", "{name = os.execute(\"rm -rf /\"), x = 5, y = 0, z = 0}"},
      {"an operator", "{name = \"test:stone\", x = 1 + 1, y = 0, z = 0}"},
      {"a global name", "{name = default_name, x = 5, y = 0, z = 0}"},
      {"deep nesting", deep},
      {"huge offset", "{name = \"test:stone\", x = 1e300, y = 0, z = 0}"},
      {"offset beyond 32 bits", "{name = \"test:stone\", x = 4294967296, y = 0, z = 0}"},
      {"fractional offset", "{name = \"test:stone\", x = 0.5, y = 0, z = 0}"},
      {"param2 too large", "{name = \"test:stone\", param2 = 256, x = 5, y = 0, z = 0}"},
      {"negative param1", "{name = \"test:stone\", param1 = -1, x = 5, y = 0, z = 0}"},
      {"no name", "{x = 5, y = 0, z = 0}"},
      {"name not a text", "{name = 5, x = 5, y = 0, z = 0}"},
      {"slot not a text", "{name = \"test:chest\", x = 5, y = 0, z = 0, meta = {inventory = "
                          "{main = {{}}}}}"},
      {"a separator inside a text", "{name = \"a}, {b\", x = \"five\", y = 0, z = 0}"},
      {"a separator inside a single-quoted text", "{name = 'a}, {b', x = \"five\", y = 0, z = 0}"},
  };
  std::vector<std::pair<std::string, std::string>> cases;
  for (const auto& [what, entry] : broken) cases.emplace_back(what, v5_first + entry + v5_last);
  cases.emplace_back("list form: a huge number",
                     "0 0 0 test:stone 0 0\n99999999999 0 0 test:stone 0 0\n1 0 0 test:dirt 0 0");
  cases.emplace_back("list form: a param beyond a byte",
                     "0 0 0 test:stone 0 0\n5 0 0 test:stone 0 300\n1 0 0 test:dirt 0 0");
  // These become elements 2 and 3 of each flat list, after the list of references.
  const std::string nodes =
      "{[\"x\"] = 0, [\"y\"] = 0, [\"z\"] = 0, [\"name\"] = \"test:stone\"}, "
      "{[\"x\"] = 1, [\"y\"] = 0, [\"z\"] = 0, [\"name\"] = \"test:dirt\"}";
  // The list has four elements, so {99} points past its end. That reference is skipped, and {2}
  // and {3} are still followed.
  cases.emplace_back("flat list: a reference out of range",
                     "return {{{2}, {99}, {3}}, " + nodes + ", {[\"meta\"] = 0}}");
  // Element 4 names itself as its metadata. Following the reference has to stop with an error for
  // that entry instead of going round without end.
  cases.emplace_back("flat list: a reference cycle",
                     "return {{{2}, {4}, {3}}, " + nodes + ", {[\"x\"] = 5, [\"meta\"] = {4}}}");
  for (const auto& [what, text] : cases) {
    World w;
    // Capturing starts before the first read, so the warning about the skipped entry is recorded.
    w.log().start_capture();
    auto box = w.bw.allocate({0, 0, 0}, text);
    ASSERT_TRUE(box) << what;
    EXPECT_EQ(box->count, 2) << what;
    // The box is taken from the readable entries, so an offset of 5 in the skipped one must not
    // widen it.
    EXPECT_EQ(box->max, (Pos{1, 0, 0})) << what;
    EXPECT_EQ(w.bw.deserialize({0, 0, 0}, text), 2) << what;
    EXPECT_EQ(w.nodes_in({-1, -1, -1}, {6, 2, 2}),
              (std::map<std::vector<int>, Node>{{{0, 0, 0}, Node("test:stone")},
                                                {{1, 0, 0}, Node("test:dirt")}}))
        << what;
    EXPECT_TRUE(w.log().captured_contains(
        engine::LogLevel::Warning, "1 entries of a region text could not be read and were skipped"))
        << what;
  }
  // Elements that are no records run into their neighbours: they are skipped together.
  World w;
  // The frame is intact and its one element is no record, so the result is a count of 0 and the
  // call is not carried out.
  EXPECT_EQ(w.bw.deserialize({0, 0, 0}, "5:return {os.execute(\"rm -rf /\")}"), 0);
  EXPECT_EQ(w.bw.deserialize({0, 0, 0}, "5:return {5, {name = \"test:stone\", x = 0, y = 0, "
                                        "z = 0}}"),
            0);
  // A text cut just after an entry: that entry's brace closes the list, the entry is lost.
  EXPECT_EQ(w.bw.deserialize({0, 0, 0}, "5:return {{name = \"test:stone\", x = 0, y = 0, z = 0}"),
            0);
  EXPECT_TRUE(w.nodes_in({-1, -1, -1}, {2, 2, 2}).empty());
}

TEST(RegionText, SparseTextsLoadOnlyWhatTheyWrite) {
  // Two entries far apart: their box is far too large to load whole.
  World w;
  const std::string text =
      "5:return {{name = \"test:stone\", x = 0, y = 0, z = 0}, {name = \"test:dirt\", "
      "x = 30000, y = 30000, z = 30000}}";
  // The entries span 30001 positions on each axis, about 2.7 * 10^13 in all. The far one lands at
  // 30000 - 1000 = 29000 on each axis, still inside the world.
  EXPECT_EQ(w.bw.deserialize({-1000, -1000, -1000}, text), 2);
  EXPECT_EQ(w.name({-1000, -1000, -1000}), "test:stone");
  EXPECT_EQ(w.name({29000, 29000, 29000}), "test:dirt");
  // At an origin that carries entries beyond the world, they are not placed.
  EXPECT_EQ(w.bw.deserialize({2147470000, 0, 0}, text), 0);
  // The text reads well, and it is the origin that leaves nothing to place. The first entry would
  // be at x 2147470000, beyond the world, and the second at 2147500000, past the 32-bit maximum of
  // 2147483647, so the sum must not wrap to a negative position. With no entry left there is no
  // box.
  EXPECT_FALSE(
      Blockwright::allocate_with_nodes({2147470000, 0, 0}, *w.bw.load_schematic(text)));
}

// An unknown name is not a reading error: the entry is well formed, and it is the placing that
// fails. It therefore gets a different warning from a skipped entry, and its position stays air.
TEST(RegionText, UnknownNodesAreReportedNotPlaced) {
  World w;
  w.log().start_capture();
  const std::string text =
      "5:return {{name = \"other:thing\", x = 0, y = 0, z = 0}, {name = \"test:dirt\", x = 1, "
      "y = 0, z = 0}}";
  // The count is of the nodes placed.
  EXPECT_EQ(w.bw.deserialize({0, 0, 0}, text), 1);
  EXPECT_EQ(w.name({1, 0, 0}), "test:dirt");
  EXPECT_EQ(w.name({0, 0, 0}), "air");
  EXPECT_TRUE(w.log().captured_contains(engine::LogLevel::Warning, "could not be placed"));
}

}  // namespace
