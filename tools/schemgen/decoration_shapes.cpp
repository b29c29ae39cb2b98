// The shapes the world generator scatters over new ground: grown trees, fallen logs and
// papyrus beds.
//
// The generator puts a decoration's lowest layer at the surface node plus the decoration's
// vertical offset, and without force placement fills only free space:
// - trees (offset 0): layer 0 is the ground and stays empty; the trunk starts in layer 1.
//   Footprints are odd and square with the trunk in the middle, so centring and quarter
//   turns keep the trunk on the column the tree was chosen for.
// - the emergent jungle tree (offset -4): 32 layers; layers 0 to 3 lie in the ground and hold
//   roots that only grow into caves and other open space beneath it, layer 4 is the ground.
// - fallen logs (offset +1): layer 0 lies on the ground; the trunk lies along x, its top
//   facing +x (facing 12), and turns with the schematic.
// - papyrus (offset 0, on the shore at y 0): the lowest stalk stands in the shallow water
//   and is placed over it; the rest grows into the air above.
// Leaf cells at the edges are placed by chance, so no two trees look the same.

#include "tools/schemgen/decoration_shapes.h"

#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <utility>

namespace schemgen {
namespace {

using engine::Pos;
using engine::Schematic;

constexpr uint8_t ALWAYS = engine::SCHEMATIC_PROB_ALWAYS;
constexpr uint8_t MOSTLY = 220;
constexpr uint8_t OFTEN = 180;
constexpr uint8_t HALF = 127;
constexpr uint8_t SELDOM = 70;

constexpr uint8_t LYING_ALONG_X = 12;  // facing: top towards +x

using Offsets = std::initializer_list<std::pair<int, int>>;
constexpr std::initializer_list<std::pair<int, int>> SIDES = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// A schematic drawn around its middle column (x and z relative to it, y from its lowest
// layer).
class Canvas {
 public:
  explicit Canvas(Pos size) : s_(size), mid_x_(size.x / 2), mid_z_(size.z / 2) {}

  void put(int dx, int y, int dz, const char* name, uint8_t prob = ALWAYS, uint8_t param2 = 0,
           bool force = false) {
    int x = mid_x_ + dx, z = mid_z_ + dz;
    if (!s_.contains(x, y, z)) {
      std::cerr << "schemgen: a decoration shape draws outside its box\n";
      std::exit(2);
    }
    s_.set(x, y, z, name, prob, param2, force);
  }
  bool is_free(int dx, int y, int dz) const {
    return s_.cell(mid_x_ + dx, y, mid_z_ + dz).prob == 0;
  }
  void put_free(int dx, int y, int dz, const char* name, uint8_t prob = ALWAYS) {
    if (is_free(dx, y, dz)) put(dx, y, dz, name, prob);
  }
  void trunk(int y0, int y1, const char* name) {
    for (int y = y0; y <= y1; ++y) put(0, y, 0, name);
  }
  // A disc of leaves: cells within `r2` (squared distance) of the middle; those beyond
  // `inner2` get `edge_prob`. Cells already drawn (the trunk) are kept.
  void disc(int y, int r, int r2, int inner2, const char* name, uint8_t edge_prob) {
    for (int dz = -r; dz <= r; ++dz)
      for (int dx = -r; dx <= r; ++dx) {
        int d2 = dx * dx + dz * dz;
        if (d2 <= r2) put_free(dx, y, dz, name, d2 > inner2 ? edge_prob : ALWAYS);
      }
  }
  // A square of half-width r whose four corners get `corner_prob`.
  void square(int y, int r, const char* name, uint8_t corner_prob) {
    for (int dz = -r; dz <= r; ++dz)
      for (int dx = -r; dx <= r; ++dx) {
        bool corner = std::abs(dx) == r && std::abs(dz) == r;
        put_free(dx, y, dz, name, corner ? corner_prob : ALWAYS);
      }
  }
  // The middle and its four side neighbours.
  void cross(int y, const char* name, uint8_t side_prob) {
    put_free(0, y, 0, name);
    put_free(1, y, 0, name, side_prob);
    put_free(-1, y, 0, name, side_prob);
    put_free(0, y, 1, name, side_prob);
    put_free(0, y, -1, name, side_prob);
  }

  Schematic take() { return std::move(s_); }

 private:
  Schematic s_;
  int mid_x_, mid_z_;
};

Schematic apple_tree() {
  Canvas t({7, 9, 7});
  const char* leaves = "default:leaves";
  t.trunk(1, 6, "default:tree");
  // Apples hang under the lowest leaves, one node out from the trunk or two.
  for (auto [dx, dz] : Offsets{{1, 1}, {-2, 0}, {0, 2}, {2, -1}, {-1, -2}})
    t.put(dx, 3, dz, "default:apple", SELDOM);
  t.disc(4, 2, 5, 2, leaves, OFTEN);
  t.disc(5, 3, 10, 5, leaves, HALF);
  t.disc(6, 3, 8, 4, leaves, OFTEN);
  t.disc(7, 2, 4, 1, leaves, HALF);
  t.cross(8, leaves, SELDOM);
  return t.take();
}

Schematic jungle_tree() {
  Canvas t({5, 18, 5});
  const char* trunk = "default:jungletree";
  const char* leaves = "default:jungleleaves";
  t.trunk(1, 14, trunk);
  // Buttresses at the foot and a few tufts along the trunk.
  for (auto [dx, dz] : SIDES) {
    t.put(dx, 1, dz, trunk, HALF);
    t.put(dx, 8, dz, leaves, SELDOM);
  }
  t.disc(12, 2, 5, 2, leaves, HALF);
  t.square(13, 2, leaves, HALF);
  t.square(14, 2, leaves, OFTEN);
  t.disc(15, 2, 5, 2, leaves, OFTEN);
  t.square(16, 1, leaves, HALF);
  t.cross(17, leaves, HALF);
  return t.take();
}

// 32 layers: roots in layers 0 to 3, the ground in layer 4, the crown high above the other
// trees of the rainforest.
Schematic emergent_jungle_tree() {
  Canvas t({7, 32, 7});
  const char* trunk = "default:jungletree";
  const char* leaves = "default:jungleleaves";
  constexpr int GROUND = 4;
  // Roots that only fill open space: under the trunk and spreading from it.
  t.trunk(0, GROUND - 1, trunk);
  for (auto [dx, dz] : SIDES) {
    for (int y = 1; y < GROUND; ++y) t.put(dx, y, dz, trunk, OFTEN);
    t.put(2 * dx, 2, 2 * dz, trunk, HALF);
  }
  t.trunk(GROUND + 1, 28, trunk);
  // Buttress roots above ground, two or three high.
  for (auto [dx, dz] : SIDES) {
    t.put(dx, GROUND + 1, dz, trunk);
    t.put(dx, GROUND + 2, dz, trunk);
    t.put(dx, GROUND + 3, dz, trunk, HALF);
    t.put(2 * dx, GROUND + 1, 2 * dz, trunk, HALF);
  }
  // A lower tier of leaves, then branches carrying the crown.
  t.disc(19, 2, 5, 2, leaves, HALF);
  for (auto [dx, dz] : SIDES) {
    t.put(dx, 24, dz, trunk);
    t.put(2 * dx, 25, 2 * dz, trunk);
  }
  t.disc(25, 3, 10, 5, leaves, OFTEN);
  t.disc(26, 3, 13, 8, leaves, OFTEN);
  t.disc(27, 3, 13, 5, leaves, HALF);
  t.square(28, 2, leaves, HALF);
  t.disc(29, 2, 5, 2, leaves, OFTEN);
  t.square(30, 1, leaves, HALF);
  t.cross(31, leaves, HALF);
  return t.take();
}

// Tiers of needles, each a wide ring over a narrow one, narrowing to a point.
Schematic pine_tree() {
  Canvas t({5, 17, 5});
  const char* needles = "default:pine_needles";
  t.trunk(1, 13, "default:pine_tree");
  for (int base : {4, 7, 10}) {
    t.disc(base, 2, 5, 2, needles, base == 4 ? HALF : OFTEN);
    t.square(base + 1, 1, needles, MOSTLY);
  }
  t.cross(13, needles, ALWAYS);
  t.put(0, 14, 0, needles);
  t.put(0, 15, 0, needles, HALF);
  return t.take();
}

Schematic small_pine_tree() {
  Canvas t({5, 12, 5});
  const char* needles = "default:pine_needles";
  t.trunk(1, 8, "default:pine_tree");
  t.disc(3, 2, 5, 2, needles, HALF);
  t.square(4, 1, needles, MOSTLY);
  t.disc(6, 2, 4, 1, needles, OFTEN);
  t.square(7, 1, needles, HALF);
  t.cross(9, needles, ALWAYS);
  t.put(0, 10, 0, needles);
  t.put(0, 11, 0, needles, HALF);
  return t.take();
}

// A straight bole that splits into four limbs under one wide, flat crown.
Schematic acacia_tree() {
  Canvas t({9, 10, 9});
  const char* trunk = "default:acacia_tree";
  const char* leaves = "default:acacia_leaves";
  t.trunk(1, 5, trunk);
  for (auto [dx, dz] : Offsets{{1, 1}, {-1, -1}, {1, -1}, {-1, 1}}) {
    t.put(dx, 5, dz, trunk, OFTEN);
    t.put(2 * dx, 6, 2 * dz, trunk, OFTEN);
  }
  t.disc(7, 4, 17, 9, leaves, HALF);
  t.disc(8, 3, 10, 4, leaves, OFTEN);
  t.disc(9, 1, 2, 0, leaves, HALF);
  return t.take();
}

// Tall and slender: a long bare trunk and a narrow crown.
Schematic aspen_tree() {
  Canvas t({5, 16, 5});
  const char* leaves = "default:aspen_leaves";
  t.trunk(1, 12, "default:aspen_tree");
  for (int y = 6; y <= 13; ++y) t.square(y, 1, leaves, y == 6 || y == 13 ? HALF : MOSTLY);
  for (int y = 7; y <= 11; ++y) t.disc(y, 2, 4, 2, leaves, SELDOM);
  t.cross(14, leaves, HALF);
  t.put(0, 15, 0, leaves, OFTEN);
  return t.take();
}

// A trunk lying on the ground, `length` nodes of which the two end ones are there by chance.
Schematic fallen_log(const char* trunk, int length) {
  Canvas t({length, 1, 1});
  int first = -(length / 2);
  for (int i = 0; i < length; ++i) {
    bool end = i == 0 || i == length - 1;
    t.put(first + i, 0, 0, trunk, end ? OFTEN : ALWAYS, LYING_ALONG_X);
  }
  return t.take();
}

// Papyrus three or four tall on the shore: the lowest stalk takes the place of the water
// it stands in.
Schematic papyrus_bed() {
  Canvas t({1, 5, 1});
  const char* papyrus = "default:papyrus";
  t.put(0, 1, 0, papyrus, ALWAYS, 0, true);
  t.put(0, 2, 0, papyrus);
  t.put(0, 3, 0, papyrus);
  t.put(0, 4, 0, papyrus, HALF);
  return t.take();
}

}  // namespace

const std::vector<ShapeFile>& decoration_shapes() {
  static const std::vector<ShapeFile> table = {
      {"default/schematics/apple_tree.kvs", apple_tree},
      {"default/schematics/apple_log.kvs", [] { return fallen_log("default:tree", 5); }},
      {"default/schematics/emergent_jungle_tree.kvs", emergent_jungle_tree},
      {"default/schematics/jungle_tree.kvs", jungle_tree},
      {"default/schematics/jungle_log.kvs", [] { return fallen_log("default:jungletree", 7); }},
      {"default/schematics/pine_tree.kvs", pine_tree},
      {"default/schematics/small_pine_tree.kvs", small_pine_tree},
      {"default/schematics/pine_log.kvs", [] { return fallen_log("default:pine_tree", 6); }},
      {"default/schematics/acacia_tree.kvs", acacia_tree},
      {"default/schematics/acacia_log.kvs", [] { return fallen_log("default:acacia_tree", 5); }},
      {"default/schematics/aspen_tree.kvs", aspen_tree},
      {"default/schematics/aspen_log.kvs", [] { return fallen_log("default:aspen_tree", 6); }},
      {"default/schematics/papyrus_on_dirt.kvs", papyrus_bed},
      {"default/schematics/papyrus_on_dry_dirt.kvs", papyrus_bed},
  };
  return table;
}

}  // namespace schemgen
