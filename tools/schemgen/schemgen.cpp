// schemgen: writes the schematics the game packages place (data/<package>/schematics/*.kvs).
//
// Every shape is one function below that draws it cell by cell; adding a shape means adding
// its function and one line to the table in shapes(). The build runs this program; it
// rewrites a file only when its bytes change, so repeated builds leave the files alone.
//
//   schemgen OUTPUT_DIR                 write every shape into OUTPUT_DIR
//   schemgen --print NAME               show one shape layer by layer (for review)
//   schemgen --list                     the file names
//
// Growth shapes are drawn around the sapling's cell (the origin): the sapling's own cell is
// the only one marked to be placed over what stands there; every other cell fills free space
// only, so a growing tree never replaces anything. Footprints are square with the origin in
// the middle, so a quarter turn keeps the trunk on the sapling's column.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/mapgen/schematic.h"
#include "tools/schemgen/decoration_shapes.h"

namespace {

using engine::Pos;
using engine::Schematic;

constexpr uint8_t ALWAYS = engine::SCHEMATIC_PROB_ALWAYS;
constexpr uint8_t OFTEN = 200;
constexpr uint8_t HALF = 127;

using Offsets = std::array<std::pair<int, int>, 4>;
constexpr Offsets SIDES{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
constexpr Offsets SIDES2{{{2, 0}, {-2, 0}, {0, 2}, {0, -2}}};
constexpr Offsets CORNERS{{{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};

// A schematic drawn in coordinates relative to the origin cell.
class Shape {
 public:
  Shape(Pos size, Pos origin) : s_(size), origin_(origin) {}

  // Sets one cell (later calls win). Cells outside the box are a mistake in the shape.
  void put(int x, int y, int z, const char* name, uint8_t prob = ALWAYS) {
    Pos c = cell(x, y, z);
    s_.set(c.x, c.y, c.z, name, prob, 0, false);
  }
  // Sets a cell that nothing was drawn into yet.
  void put_free(int x, int y, int z, const char* name, uint8_t prob = ALWAYS) {
    if (is_free(x, y, z)) put(x, y, z, name, prob);
  }
  // The origin cell: placed over whatever stands there (the sapling).
  void put_origin(const char* name) {
    s_.set(origin_.x, origin_.y, origin_.z, name, ALWAYS, 0, true);
  }
  bool is_free(int x, int y, int z) const {
    Pos c = cell(x, y, z);
    return s_.cell(c.x, c.y, c.z).prob == 0;
  }
  // A vertical run of cells from y0 to y1 in the column (x, z).
  void column(int x, int z, int y0, int y1, const char* name, uint8_t prob = ALWAYS) {
    for (int y = y0; y <= y1; ++y) put(x, y, z, name, prob);
  }
  // A flat layer around (cx, y, cz): every free cell within `radius` on both axes whose
  // squared distance is at most `reach2`; cells beyond `inner2` get `outer_prob`.
  void layer(int cx, int y, int cz, int radius, int reach2, int inner2, const char* name,
             uint8_t outer_prob = ALWAYS) {
    for (int dz = -radius; dz <= radius; ++dz)
      for (int dx = -radius; dx <= radius; ++dx) {
        int d2 = dx * dx + dz * dz;
        if (d2 > reach2) continue;
        put_free(cx + dx, y, cz + dz, name, d2 > inner2 ? outer_prob : ALWAYS);
      }
  }
  // A square layer of half-width r without its four corners.
  void rounded(int y, int r, const char* name, uint8_t edge_prob = ALWAYS) {
    layer(0, y, 0, r, 2 * r * r - 1, (r - 1) * (r - 1) * 2, name, edge_prob);
  }
  // A full square layer of half-width r whose corners get `corner_prob`.
  void square(int y, int r, const char* name, uint8_t corner_prob = ALWAYS) {
    layer(0, y, 0, r, 2 * r * r, 2 * r * r - 1, name, corner_prob);
  }
  // The four side neighbours and the centre.
  void cross(int y, const char* name, uint8_t prob = ALWAYS) {
    put_free(0, y, 0, name);
    for (auto [dx, dz] : SIDES) put_free(dx, y, dz, name, prob);
  }
  // Snow on every needle that is always placed and has nothing drawn above it.
  void snow_cover(const char* needles, const char* snow) {
    Pos size = s_.size();
    for (int z = 0; z < size.z; ++z)
      for (int y = size.y - 2; y >= 0; --y)
        for (int x = 0; x < size.x; ++x) {
          const auto& c = s_.cell(x, y, z);
          const auto& above = s_.cell(x, y + 1, z);
          if (c.prob == ALWAYS && s_.names()[c.name] == needles && above.prob == 0)
            s_.set(x, y + 1, z, snow, ALWAYS, 0, false);
        }
  }

  Schematic take() { return std::move(s_); }

 private:
  Pos cell(int x, int y, int z) const {
    Pos c{origin_.x + x, origin_.y + y, origin_.z + z};
    if (!s_.contains(c.x, c.y, c.z)) {
      std::cerr << "schemgen: a shape draws outside its box\n";
      std::exit(2);
    }
    return c;
  }

  Schematic s_;
  Pos origin_;
};

// ---- the growth shapes ----
// Sizes and origins follow the offsets the growers place them with (the origin is minus the
// offset); heights stay inside the space a sapling checks for protection when it is placed.

Schematic apple_tree() {
  Shape t({7, 8, 7}, {3, 1, 3});
  t.put_origin("default:tree");
  t.column(0, 0, 1, 4, "default:tree");
  // Apples hang from the lowest leaf layer.
  for (auto [dx, dz] : SIDES2) t.put(dx, 3, dz, "default:apple", 100);
  t.rounded(3, 2, "default:leaves", OFTEN);
  t.layer(0, 4, 0, 3, 9, 4, "default:leaves", 160);
  t.rounded(5, 2, "default:leaves");
  t.square(6, 1, "default:leaves", HALF);
  return t.take();
}

Schematic jungle_tree() {
  Shape t({5, 17, 5}, {2, 1, 2});
  t.put_origin("default:jungletree");
  t.column(0, 0, 1, 12, "default:jungletree");
  for (auto [dx, dz] : SIDES) t.put(dx, 7, dz, "default:jungleleaves", HALF);
  t.rounded(11, 2, "default:jungleleaves", OFTEN);
  t.square(12, 2, "default:jungleleaves", HALF);
  t.rounded(13, 2, "default:jungleleaves");
  t.square(14, 1, "default:jungleleaves");
  t.cross(15, "default:jungleleaves");
  return t.take();
}

// 32 nodes tall from the sapling's cell, with buttress roots and roots below that only fill
// caves and other open space under it.
Schematic emergent_jungle_tree() {
  Shape t({7, 37, 7}, {3, 5, 3});
  const char* trunk = "default:jungletree";
  const char* leaves = "default:jungleleaves";
  t.column(0, 0, -5, -1, trunk);
  for (auto [dx, dz] : SIDES) {
    t.column(dx, dz, -3, -1, trunk);
    t.column(dx, dz, 0, 2, trunk);
    t.put(dx, 3, dz, trunk, HALF);
    t.put(2 * dx, 0, 2 * dz, trunk, HALF);
  }
  t.put_origin(trunk);
  t.column(0, 0, 1, 28, trunk);
  t.rounded(18, 2, leaves, 160);
  for (auto [dx, dz] : SIDES2) t.put(dx, 25, dz, trunk);
  t.rounded(24, 2, leaves);
  t.layer(0, 25, 0, 3, 10, 5, leaves, OFTEN);
  t.layer(0, 26, 0, 3, 13, 8, leaves, OFTEN);
  t.layer(0, 27, 0, 3, 13, 8, leaves, 160);
  t.square(28, 2, leaves, HALF);
  t.rounded(29, 2, leaves);
  t.square(30, 1, leaves);
  t.cross(31, leaves);
  return t.take();
}

Schematic pine_tree(bool snowy) {
  Shape t({5, 16, 5}, {2, 1, 2});
  t.put_origin("default:pine_tree");
  t.column(0, 0, 1, 11, "default:pine_tree");
  const char* n = "default:pine_needles";
  for (int base : {3, 6, 9}) {
    t.rounded(base, 2, n);
    t.square(base + 1, 1, n);
  }
  t.cross(12, n);
  t.put(0, 13, 0, n);
  if (snowy) t.snow_cover(n, "default:snow");
  return t.take();
}

Schematic small_pine_tree(bool snowy) {
  Shape t({5, 12, 5}, {2, 1, 2});
  t.put_origin("default:pine_tree");
  t.column(0, 0, 1, 7, "default:pine_tree");
  const char* n = "default:pine_needles";
  for (int base : {2, 5}) {
    t.rounded(base, 2, n);
    t.square(base + 1, 1, n);
  }
  t.cross(8, n);
  t.put(0, 9, 0, n);
  if (snowy) t.snow_cover(n, "default:snow");
  return t.take();
}

// A short trunk that forks into two branches, each under a flat canopy.
Schematic acacia_tree() {
  Shape t({9, 9, 9}, {4, 1, 4});
  const char* trunk = "default:acacia_tree";
  const char* leaves = "default:acacia_leaves";
  t.put_origin(trunk);
  t.column(0, 0, 1, 3, trunk);
  for (int s : {1, -1}) {
    t.put(s, 4, s, trunk);
    t.put(2 * s, 5, 2 * s, trunk);
    t.layer(2 * s, 6, 2 * s, 2, 7, 2, leaves, OFTEN);
    t.layer(2 * s, 7, 2 * s, 1, 1, 1, leaves);
  }
  t.layer(0, 6, 0, 1, 2, 0, leaves, HALF);
  return t.take();
}

Schematic aspen_tree() {
  Shape t({5, 14, 5}, {2, 1, 2});
  const char* leaves = "default:aspen_leaves";
  t.put_origin("default:aspen_tree");
  t.column(0, 0, 1, 9, "default:aspen_tree");
  for (int y = 4; y <= 10; ++y) t.square(y, 1, leaves);
  for (int y = 5; y <= 9; ++y) t.rounded(y, 2, leaves, HALF);
  t.cross(11, leaves);
  t.put(0, 12, 0, leaves);
  return t.take();
}

Schematic bush(const char* stem, const char* leaves, bool flat_top) {
  Shape t({3, 3, 3}, {1, 1, 1});
  t.put_origin(stem);
  if (flat_top) {
    t.cross(0, leaves, HALF);
    t.square(1, 1, leaves);
  } else {
    t.square(0, 1, leaves, HALF);
    t.square(1, 1, leaves, HALF);
  }
  return t.take();
}

Schematic pine_bush() {
  Shape t({3, 3, 3}, {1, 1, 1});
  t.put_origin("default:pine_bush_stem");
  t.rounded(0, 1, "default:pine_bush_needles");
  t.cross(1, "default:pine_bush_needles");
  return t.take();
}

// No stem: berries grow where the sapling stood.
Schematic blueberry_bush() {
  Shape t({3, 2, 3}, {1, 0, 1});
  const char* berries = "default:blueberry_bush_leaves_with_berries";
  t.put_origin(berries);
  for (auto [dx, dz] : SIDES) t.put(dx, 0, dz, berries, OFTEN);
  for (auto [dx, dz] : CORNERS) t.put(dx, 0, dz, "default:blueberry_bush_leaves", HALF);
  t.cross(1, berries);
  return t.take();
}

// A column of six with two arms of four: 14 cactus nodes.
Schematic large_cactus() {
  Shape t({5, 7, 5}, {2, 1, 2});
  const char* c = "default:cactus";
  t.put_origin(c);
  t.column(0, 0, 1, 5, c);
  t.put(-1, 2, 0, c);
  t.column(-2, 0, 2, 4, c);
  t.put(1, 1, 0, c);
  t.column(2, 0, 1, 3, c);
  return t.take();
}

struct Entry {
  const char* file;  // relative to the output folder
  std::function<Schematic()> make;
};

const std::vector<Entry>& shapes() {
  static const std::vector<Entry> table = {
      {"default/schematics/apple_tree_from_sapling.kvs", apple_tree},
      {"default/schematics/jungle_tree_from_sapling.kvs", jungle_tree},
      {"default/schematics/emergent_jungle_tree_from_sapling.kvs", emergent_jungle_tree},
      {"default/schematics/pine_tree_from_sapling.kvs", [] { return pine_tree(false); }},
      {"default/schematics/small_pine_tree_from_sapling.kvs",
       [] { return small_pine_tree(false); }},
      {"default/schematics/snowy_pine_tree_from_sapling.kvs", [] { return pine_tree(true); }},
      {"default/schematics/snowy_small_pine_tree_from_sapling.kvs",
       [] { return small_pine_tree(true); }},
      {"default/schematics/acacia_tree_from_sapling.kvs", acacia_tree},
      {"default/schematics/aspen_tree_from_sapling.kvs", aspen_tree},
      {"default/schematics/bush.kvs",
       [] { return bush("default:bush_stem", "default:bush_leaves", false); }},
      {"default/schematics/blueberry_bush.kvs", blueberry_bush},
      {"default/schematics/acacia_bush.kvs",
       [] { return bush("default:acacia_bush_stem", "default:acacia_bush_leaves", true); }},
      {"default/schematics/pine_bush.kvs", pine_bush},
      {"default/schematics/large_cactus.kvs", large_cactus},
  };
  return table;
}

// The growth shapes above, then the world generator's decoration shapes.
const std::vector<Entry>& all_shapes() {
  static const std::vector<Entry> table = [] {
    std::vector<Entry> all = shapes();
    for (const schemgen::ShapeFile& f : schemgen::decoration_shapes())
      all.push_back({f.file, f.make});
    return all;
  }();
  return table;
}

// Writes `bytes` unless the file already holds them; a private temporary name keeps two
// builds writing at once from meeting.
bool write_if_changed(const std::filesystem::path& path, const std::string& bytes) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == bytes) return true;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out.flush()) return false;
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return !ec;
}

// Layer by layer from the bottom: one letter per name (in the order of first use), '.' for
// cells never placed, lower case for cells placed by chance, '*' after a force-placed cell.
void print(const Schematic& s) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t i = 0; i < s.names().size(); ++i)
    std::cout << letters[i % letters.size()] << " = " << s.names()[i] << "\n";
  Pos size = s.size();
  for (int y = 0; y < size.y; ++y) {
    std::cout << "layer " << y << "\n";
    for (int z = size.z - 1; z >= 0; --z) {
      std::string row;
      for (int x = 0; x < size.x; ++x) {
        const auto& c = s.cell(x, y, z);
        char ch = c.prob == 0 ? '.' : letters[c.name % letters.size()];
        if (c.prob != 0 && c.prob != ALWAYS) ch = char(ch - 'A' + 'a');
        row += ch;
        row += c.force_place ? '*' : ' ';
      }
      std::cout << "  " << row << "\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--list") {
    for (const Entry& e : all_shapes()) std::cout << e.file << "\n";
    return 0;
  }
  if (args.size() == 2 && args[0] == "--print") {
    for (const Entry& e : all_shapes())
      if (std::filesystem::path(e.file).filename() == args[1] || e.file == args[1]) {
        print(e.make());
        return 0;
      }
    std::cerr << "schemgen: no shape " << args[1] << "\n";
    return 1;
  }
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    std::cerr << "usage: schemgen OUTPUT_DIR | --print NAME | --list\n";
    return 1;
  }
  const std::filesystem::path out = args[0];
  for (const Entry& e : all_shapes()) {
    if (!write_if_changed(out / e.file, e.make().serialize())) {
      std::cerr << "schemgen: cannot write " << (out / e.file).string() << "\n";
      return 1;
    }
  }
  return 0;
}
