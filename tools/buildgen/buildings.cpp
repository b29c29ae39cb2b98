#include "tools/buildgen/buildings.h"

#include <string>
#include <vector>

namespace buildgen {

namespace {

// ---- Materials ----

std::string concrete(const char* colour) { return std::string("the_build_spawner:") + colour; }

const std::string GLASS = "default:glass";
const std::string WOOD = "default:wood";
const std::string PINE = "default:pine_wood";
const std::string TREE = "default:tree";
const std::string LEAVES = "default:leaves";
const std::string LADDER = "default:ladder_wood";
const std::string LAMP = "default:meselamp";
const std::string GRASS = "default:dirt_with_grass";
const std::string GRAVEL = "default:gravel";
const std::string STONE = "default:stone";
const std::string STONE_BLOCK = "default:stone_block";
const std::string STONEBRICK = "default:stonebrick";
const std::string BRICK = "default:brick";
const std::string MOSSY = "default:mossycobble";
const std::string FENCE = "default:fence_wood";
const std::string BOOKSHELF = "default:bookshelf";
const std::string STEEL = "default:steelblock";
const std::string GOLD = "default:goldblock";
const std::string WATER = "default:water_source";

// Ladders hang on the wall they face: wall-mounted facing 4 is the wall on the +z side.
constexpr int ON_NORTH_WALL = 4;

struct Style {
  std::string wall, trim, glass, floor, roof;
};

// ---- Pieces ----

// A block of storeys over the rectangle x0..x1, z0..z1: a floor slab at each level of
// `floors` (the first is the ground floor), outer walls with trimmed corners and slab edges,
// windows on every side (every position whose distance from the corner is not a multiple of
// `period`, from the second row of each storey up), and a flat roof slab at roof_y. Each
// upper slab and the roof carry a light in their middle.
void block(Canvas& c, int x0, int z0, int x1, int z1, const std::vector<int>& floors,
           int roof_y, const Style& s, int period) {
  for (size_t i = 0; i < floors.size(); ++i) {
    const int fy = floors[i];
    const int top = i + 1 < floors.size() ? floors[i + 1] : roof_y;
    c.fill(x0, fy, z0, x1, fy, z1, s.floor);
    c.ring(x0, z0, x1, z1, fy, fy, s.trim);
    if (top - 1 < fy + 1) continue;
    c.ring(x0, z0, x1, z1, fy + 1, top - 1, s.wall);
    for (int x : {x0, x1})
      for (int z : {z0, z1}) c.fill(x, fy + 1, z, x, top - 1, z, s.trim);
    for (int y = fy + 2; y <= top - 1; ++y) {
      for (int x = x0 + 1; x < x1; ++x)
        if ((x - x0) % period != 0) {
          c.set(x, y, z0, s.glass);
          c.set(x, y, z1, s.glass);
        }
      for (int z = z0 + 1; z < z1; ++z)
        if ((z - z0) % period != 0) {
          c.set(x0, y, z, s.glass);
          c.set(x1, y, z, s.glass);
        }
    }
    if (i > 0) c.set((x0 + x1) / 2, fy, (z0 + z1) / 2, LAMP);
  }
  c.fill(x0, roof_y, z0, x1, roof_y, z1, s.roof);
  c.ring(x0, z0, x1, z1, roof_y, roof_y, s.trim);
  c.set((x0 + x1) / 2, roof_y, (z0 + z1) / 2, LAMP);
}

// A doorway: the wall is left open (nothing is written there) `height` rows above the floor.
void doorway(Canvas& c, int x0, int x1, int z0, int z1, int floor_y, int height) {
  c.clear_box(x0, floor_y + 1, z0, x1, floor_y + height, z1);
}

// A ladder on the north wall from row y0 to y1, through the slabs on its way.
void ladder(Canvas& c, int x, int z, int y0, int y1) {
  c.fill(x, y0, z, x, y1, z, LADDER, ON_NORTH_WALL);
}

// A roof stepping up one node per row from the two sides z0 and z1 towards a ridge along x,
// over x0..x1; the gable walls at gx0 and gx1 close the ends. The last row is filled flat.
void gable_x(Canvas& c, int x0, int x1, int z0, int z1, int y0, int rows, const std::string& roof,
             int gx0, int gx1, const std::string& gable) {
  for (int k = 0; k < rows; ++k) {
    const int y = y0 + k, za = z0 + k, zb = z1 - k;
    if (za > zb) break;
    if (k == rows - 1) {
      c.fill(x0, y, za, x1, y, zb, roof);
      break;
    }
    c.fill(x0, y, za, x1, y, za, roof);
    c.fill(x0, y, zb, x1, y, zb, roof);
    if (za + 1 <= zb - 1) {
      c.fill(gx0, y, za + 1, gx0, y, zb - 1, gable);
      c.fill(gx1, y, za + 1, gx1, y, zb - 1, gable);
    }
  }
}

// The same with the ridge along z: the roof steps in from the sides x0 and x1.
void gable_z(Canvas& c, int z0, int z1, int x0, int x1, int y0, int rows, const std::string& roof,
             int gz0, int gz1, const std::string& gable) {
  for (int k = 0; k < rows; ++k) {
    const int y = y0 + k, xa = x0 + k, xb = x1 - k;
    if (xa > xb) break;
    if (k == rows - 1) {
      c.fill(xa, y, z0, xb, y, z1, roof);
      break;
    }
    c.fill(xa, y, z0, xa, y, z1, roof);
    c.fill(xb, y, z0, xb, y, z1, roof);
    if (xa + 1 <= xb - 1) {
      c.fill(xa + 1, y, gz0, xb - 1, y, gz0, gable);
      c.fill(xa + 1, y, gz1, xb - 1, y, gz1, gable);
    }
  }
}

// A small tree: a trunk `trunk` nodes high from y0 with a crown around its top.
void tree(Canvas& c, int x, int y0, int z, int trunk) {
  const int top = y0 + trunk - 1;
  c.fill(x - 1, top - 1, z - 1, x + 1, top + 1, z + 1, LEAVES);
  c.fill(x, y0, z, x, top, z, TREE);
  c.set(x, top + 2, z, LEAVES);
}

// ---- Buildings ----

// A tower of storeys four nodes high on a foundation slab, a parapet round its roof, a door
// in the south side and a ladder from the ground to a hatch in the roof.
Canvas tower(int w, int d, int h, const Style& s, int period) {
  Canvas c(w, h, d);
  const int roof_y = h - 2;
  std::vector<int> floors;
  for (int y = 0; y < roof_y; y += 4) floors.push_back(y);
  if (roof_y - floors.back() < 3) floors.pop_back();  // no storey lower than two rows
  block(c, 0, 0, w - 1, d - 1, floors, roof_y, s, period);
  c.ring(0, 0, w - 1, d - 1, h - 1, h - 1, s.trim);
  doorway(c, w / 2, w / 2, 0, 0, 0, 2);
  ladder(c, 1, d - 2, 1, roof_y);
  return c;
}

Canvas school() {
  Canvas c(31, 14, 13);
  const Style s{concrete("orange"), concrete("white"), GLASS, STONE_BLOCK, STONE_BLOCK};
  block(c, 0, 0, 30, 12, {0, 5}, 10, s, 2);
  c.ring(0, 0, 30, 12, 11, 11, concrete("white"));
  // Classrooms either side of the hall, with doorways on both storeys.
  for (int x : {10, 20}) {
    c.fill(x, 1, 1, x, 4, 11, concrete("white"));
    c.fill(x, 6, 1, x, 9, 11, concrete("white"));
    doorway(c, x, x, 3, 3, 0, 2);
    doorway(c, x, x, 3, 3, 5, 2);
  }
  c.fill(22, 1, 11, 28, 2, 11, BOOKSHELF);
  c.fill(2, 6, 11, 8, 7, 11, BOOKSHELF);
  // The main entrance and the bell tower above it.
  doorway(c, 14, 16, 0, 0, 0, 3);
  c.ring(13, 0, 17, 4, 11, 12, concrete("white"));
  doorway(c, 15, 15, 0, 0, 10, 2);
  doorway(c, 15, 15, 4, 4, 10, 2);
  doorway(c, 13, 13, 2, 2, 10, 2);
  doorway(c, 17, 17, 2, 2, 10, 2);
  c.set(15, 12, 2, GOLD);
  c.fill(13, 13, 0, 17, 13, 4, concrete("red"));
  ladder(c, 1, 11, 1, 10);
  return c;
}

Canvas house_1() {
  Canvas c(23, 22, 23);
  // The garden: a lawn with a fence, a gate, a path and a tree in each corner.
  c.fill(0, 0, 0, 22, 0, 22, GRASS);
  c.ring(0, 0, 22, 22, 1, 1, FENCE);
  c.clear(11, 1, 0);
  c.fill(10, 0, 0, 12, 0, 4, GRAVEL);
  for (int x : {2, 20})
    for (int z : {2, 20}) tree(c, x, 1, z, 4);
  // Three storeys under a tall roof.
  const Style s{concrete("white"), concrete("brown"), GLASS, WOOD, WOOD};
  block(c, 4, 5, 18, 17, {0, 4, 8}, 12, s, 2);
  doorway(c, 11, 11, 5, 5, 0, 2);
  ladder(c, 5, 16, 1, 12);
  c.fill(6, 1, 16, 10, 2, 16, BOOKSHELF);
  gable_x(c, 3, 19, 3, 19, 13, 9, concrete("red"), 4, 18, concrete("white"));
  return c;
}

Canvas house_2() {
  Canvas c(17, 11, 13);
  const Style s{concrete("yellow"), concrete("white"), GLASS, WOOD, WOOD};
  block(c, 1, 1, 15, 11, {0, 4}, 8, s, 2);
  c.fill(6, 0, 0, 10, 0, 0, STONE_BLOCK);  // the porch step
  doorway(c, 8, 8, 1, 1, 0, 2);
  ladder(c, 2, 10, 1, 5);
  gable_x(c, 0, 16, 0, 12, 8, 3, concrete("red"), 1, 15, concrete("yellow"));
  return c;
}

Canvas bank() {
  Canvas c(16, 14, 16);
  const Style s{concrete("white"), STONE_BLOCK, GLASS, STONE_BLOCK, STONE_BLOCK};
  block(c, 0, 3, 15, 15, {0}, 10, s, 3);
  // The portico: a floor, six columns and a roof with a golden edge.
  c.fill(0, 0, 0, 15, 0, 2, STONE_BLOCK);
  for (int x : {1, 4, 7, 8, 11, 14}) {
    c.fill(x, 1, 1, x, 9, 1, concrete("white"));
    c.set(x, 1, 1, STONE_BLOCK);
    c.set(x, 9, 1, STONE_BLOCK);
  }
  c.fill(0, 10, 0, 15, 10, 2, STONE_BLOCK);
  c.fill(0, 10, 0, 15, 10, 0, GOLD);
  c.ring(0, 0, 15, 15, 11, 11, STONE_BLOCK);
  // The pediment over the entrance.
  c.fill(2, 11, 0, 13, 11, 1, STONE_BLOCK);
  c.fill(4, 12, 0, 11, 12, 1, STONE_BLOCK);
  c.fill(6, 13, 0, 9, 13, 1, STONE_BLOCK);
  c.fill(7, 12, 0, 8, 12, 0, GOLD);
  doorway(c, 7, 8, 3, 3, 0, 3);
  // The counter and the vault at the back.
  c.fill(2, 1, 7, 8, 1, 7, WOOD);
  c.ring(10, 10, 14, 14, 1, 3, STEEL);
  c.fill(10, 4, 10, 14, 4, 14, STEEL);
  doorway(c, 12, 12, 10, 10, 0, 2);
  c.set(12, 1, 12, GOLD);
  return c;
}

// Three small shops in a row, their windows, doors and coloured signs on the north side.
Canvas mini_shop_north() {
  Canvas c(18, 5, 6);
  c.fill(0, 0, 0, 17, 0, 5, STONE_BLOCK);
  c.ring(0, 0, 17, 5, 1, 3, concrete("grey"));
  c.fill(6, 1, 1, 6, 3, 4, concrete("grey"));
  c.fill(11, 1, 1, 11, 3, 4, concrete("grey"));
  c.fill(0, 4, 0, 17, 4, 5, concrete("dark_grey"));
  struct Unit {
    int x0, x1, door;
    const char* sign;
  };
  const Unit units[] = {{1, 5, 3, "yellow"}, {7, 10, 8, "lime"}, {12, 16, 14, "pink"}};
  for (const Unit& u : units) {
    c.fill(u.x0, 1, 5, u.x1, 3, 5, GLASS);
    doorway(c, u.door, u.door, 5, 5, 0, 2);
    c.fill(u.x0 - 1, 4, 5, u.x1 + 1, 4, 5, concrete(u.sign));
    c.set(u.door, 4, 2, LAMP);
    c.fill(u.x0, 1, 1, u.x1, 1, 1, WOOD);  // the counter
  }
  return c;
}

Canvas bakery() {
  Canvas c(18, 9, 17);
  // The patio in front, with a low fence and little tables.
  c.fill(0, 0, 0, 17, 0, 5, STONE_BLOCK);
  c.fill(0, 1, 0, 17, 1, 0, FENCE);
  c.clear_box(8, 1, 0, 9, 1, 0);
  for (int x : {3, 6, 11, 14}) c.set(x, 1, 3, FENCE);
  const Style s{concrete("white"), concrete("brown"), GLASS, WOOD, WOOD};
  block(c, 0, 6, 17, 16, {0}, 5, s, 2);
  c.fill(0, 5, 6, 17, 5, 6, concrete("orange"));  // the sign band
  doorway(c, 8, 9, 6, 6, 0, 2);
  c.fill(2, 1, 10, 12, 1, 10, WOOD);              // the counter
  c.fill(14, 1, 14, 15, 2, 15, BRICK);            // the oven
  gable_x(c, 0, 17, 6, 16, 6, 3, concrete("brown"), 0, 17, concrete("white"));
  return c;
}

Canvas police_station() {
  Canvas c(24, 8, 14);
  // The car park with its white lines.
  c.fill(0, 0, 0, 23, 0, 3, GRAVEL);
  for (int x = 4; x <= 20; x += 4) c.fill(x, 0, 0, x, 0, 3, concrete("white"));
  const Style s{concrete("dark_blue"), concrete("white"), GLASS, STONE_BLOCK, concrete("white")};
  block(c, 0, 4, 23, 13, {0, 4}, 7, s, 2);
  doorway(c, 11, 12, 4, 4, 0, 2);
  ladder(c, 1, 12, 1, 7);
  // The cells at the back.
  c.fill(16, 1, 10, 22, 3, 10, STEEL);
  c.fill(19, 1, 11, 19, 3, 12, STEEL);
  doorway(c, 17, 17, 10, 10, 0, 2);
  doorway(c, 21, 21, 10, 10, 0, 2);
  c.set(12, 7, 4, concrete("blue"));  // the signal light's housing at the front edge
  return c;
}

Canvas hotel() {
  Canvas c(41, 28, 33);
  const Style s{concrete("white"), concrete("dark_blue"), GLASS, WOOD, STONE_BLOCK};
  // The plaza with a pool, two trees and the canopy before the entrance.
  c.fill(0, 0, 0, 40, 0, 19, STONE_BLOCK);
  c.fill(16, 0, 5, 24, 0, 11, WATER);
  tree(c, 12, 1, 3, 4);
  tree(c, 28, 1, 3, 4);
  for (int x : {18, 22}) c.fill(x, 1, 14, x, 3, 14, concrete("dark_blue"));
  c.fill(18, 4, 14, 22, 4, 19, concrete("dark_blue"));
  // The tower of rooms.
  std::vector<int> floors;
  for (int y = 0; y <= 20; y += 4) floors.push_back(y);
  block(c, 0, 20, 40, 32, floors, 26, s, 2);
  c.ring(0, 20, 40, 32, 27, 27, concrete("dark_blue"));
  c.fill(14, 24, 20, 26, 25, 20, concrete("red"));  // the name board
  doorway(c, 19, 21, 20, 20, 0, 3);
  ladder(c, 1, 31, 1, 26);
  // Two low wings on the plaza.
  const Style wing{concrete("white"), concrete("dark_blue"), GLASS, WOOD, concrete("dark_blue")};
  block(c, 0, 0, 8, 19, {0, 4}, 8, wing, 2);
  block(c, 32, 0, 40, 19, {0, 4}, 8, wing, 2);
  doorway(c, 8, 8, 10, 10, 0, 2);
  doorway(c, 32, 32, 10, 10, 0, 2);
  ladder(c, 1, 18, 1, 8);
  ladder(c, 33, 18, 1, 8);
  return c;
}

Canvas restraunt() {
  Canvas c(24, 9, 13);
  const Style s{concrete("red"), concrete("white"), GLASS, WOOD, concrete("white")};
  block(c, 0, 0, 23, 12, {0}, 6, s, 2);
  doorway(c, 11, 12, 0, 0, 0, 2);
  // The dining room's tables and the kitchen behind its wall.
  for (int x : {3, 7, 11, 15})
    for (int z : {4, 8}) c.set(x, 1, z, FENCE);
  c.fill(18, 1, 1, 18, 5, 11, BRICK);
  doorway(c, 18, 18, 6, 6, 0, 2);
  c.fill(20, 1, 11, 22, 1, 11, BRICK);
  // The sign on the roof.
  c.fill(6, 7, 0, 17, 8, 0, concrete("yellow"));
  c.fill(6, 7, 0, 6, 8, 0, concrete("red"));
  c.fill(17, 7, 0, 17, 8, 0, concrete("red"));
  return c;
}

Canvas hospital() {
  Canvas c(31, 16, 18);
  const Style s{concrete("white"), concrete("cyan"), GLASS, STONE_BLOCK, STONE_BLOCK};
  block(c, 0, 0, 30, 17, {0, 5, 10}, 15, s, 2);
  // Wards either side of the hall on every storey.
  for (int fy : {0, 5, 10})
    for (int x : {10, 20}) {
      c.fill(x, fy + 1, 1, x, fy + 4, 16, concrete("white"));
      doorway(c, x, x, 9, 9, fy, 2);
    }
  doorway(c, 14, 16, 0, 0, 0, 3);
  ladder(c, 1, 16, 1, 15);
  // The red cross on the front and the landing mark on the roof.
  c.fill(15, 11, 0, 15, 13, 0, concrete("red"));
  c.fill(14, 12, 0, 16, 12, 0, concrete("red"));
  c.fill(13, 15, 5, 13, 15, 11, concrete("yellow"));
  c.fill(17, 15, 5, 17, 15, 11, concrete("yellow"));
  c.fill(14, 15, 9, 16, 15, 9, concrete("yellow"));
  return c;
}

Canvas cemetery() {
  Canvas c(19, 10, 16);
  c.fill(0, 0, 0, 18, 0, 15, GRASS);
  c.ring(0, 0, 18, 15, 1, 1, FENCE);
  c.clear(9, 1, 0);
  c.fill(9, 0, 0, 9, 0, 9, GRAVEL);
  // Two rows of graves either side of the path.
  for (int z : {3, 6})
    for (int x : {2, 4, 6, 12, 14, 16}) {
      c.set(x, 0, z, MOSSY);
      c.set(x, 1, z + 1, STONE);
    }
  tree(c, 16, 1, 12, 4);
  // The chapel at the end of the path.
  c.fill(6, 0, 10, 12, 0, 15, STONE_BLOCK);
  c.ring(6, 10, 12, 15, 1, 4, STONEBRICK);
  doorway(c, 9, 9, 10, 10, 0, 2);
  for (int x : {6, 12}) c.fill(x, 2, 12, x, 3, 13, GLASS);
  gable_z(c, 10, 15, 5, 13, 5, 5, concrete("dark_grey"), 10, 15, STONEBRICK);
  c.fill(9, 5, 10, 9, 7, 10, concrete("white"));  // the cross in the front gable
  c.fill(8, 6, 10, 10, 6, 10, concrete("white"));
  return c;
}

Canvas mall() {
  Canvas c(55, 11, 42);
  // The car park: lines, and lamps on posts.
  c.fill(0, 0, 0, 54, 0, 13, concrete("dark_grey"));
  for (int x = 5; x <= 50; x += 5) {
    c.fill(x, 0, 1, x, 0, 5, concrete("white"));
    c.fill(x, 0, 8, x, 0, 12, concrete("white"));
  }
  for (int x : {0, 27, 54}) {
    c.fill(x, 1, 7, x, 3, 7, FENCE);
    c.set(x, 4, 7, LAMP);
  }
  const Style s{concrete("white"), concrete("dark_grey"), GLASS, STONE_BLOCK, concrete("white")};
  block(c, 0, 14, 54, 41, {0, 5}, 10, s, 2);
  // The glass front with its pillars, the entrance and the name band.
  for (int x = 1; x <= 53; ++x)
    for (int y : {1, 2, 3, 4, 6, 7, 8, 9})
      c.set(x, y, 14, x % 6 == 0 ? concrete("dark_grey") : GLASS);
  doorway(c, 25, 29, 14, 14, 0, 3);
  c.fill(20, 9, 14, 34, 9, 14, concrete("magenta"));
  // The atrium: an opening in the upper floor with a railing, and a fountain below.
  c.clear_box(20, 5, 22, 34, 5, 32);
  c.ring(19, 21, 35, 33, 6, 6, FENCE);
  c.ring(25, 26, 29, 30, 1, 1, STONE_BLOCK);
  c.fill(26, 1, 27, 28, 1, 29, WATER);
  // Shops along the back on both storeys.
  for (int fy : {0, 5}) {
    c.fill(1, fy + 1, 35, 53, fy + 3, 35, GLASS);
    c.fill(1, fy + 4, 35, 53, fy + 4, 35, concrete("white"));
    for (int x : {9, 18, 27, 36, 45}) c.fill(x, fy + 1, 36, x, fy + 4, 40, concrete("white"));
    for (int door : {5, 14, 23, 32, 41, 49}) doorway(c, door, door, 35, 35, fy, 2);
  }
  for (int x = 7; x <= 47; x += 8)
    for (int z : {20, 38}) c.set(x, 10, z, LAMP);
  ladder(c, 1, 40, 1, 10);
  return c;
}

Canvas house_3() {
  Canvas c(17, 7, 16);
  c.fill(0, 0, 0, 16, 0, 15, GRASS);
  c.fill(8, 0, 0, 8, 0, 2, GRAVEL);
  c.fill(1, 0, 3, 15, 0, 14, WOOD);
  c.ring(1, 3, 15, 14, 1, 3, PINE);
  for (int x : {1, 15})
    for (int z : {3, 14}) c.fill(x, 1, z, x, 3, z, TREE);
  for (int x = 2; x <= 14; ++x)
    if (x % 2 == 1) {
      c.set(x, 2, 3, GLASS);
      c.set(x, 2, 14, GLASS);
    }
  for (int z = 4; z <= 13; ++z)
    if (z % 2 == 1) {
      c.set(1, 2, z, GLASS);
      c.set(15, 2, z, GLASS);
    }
  doorway(c, 8, 8, 3, 3, 0, 2);
  gable_x(c, 0, 16, 2, 15, 4, 3, concrete("brown"), 1, 15, PINE);
  c.set(8, 6, 8, LAMP);
  return c;
}

}  // namespace

std::vector<Building> all_buildings() {
  return {
      {"tower_1.bwr",
       [] {
         return tower(7, 5, 22,
                      {concrete("white"), concrete("dark_grey"), GLASS, STONE_BLOCK,
                       concrete("dark_grey")},
                      2);
       }},
      {"tower_2.bwr",
       [] {
         return tower(6, 6, 25,
                      {concrete("blue"), concrete("white"), GLASS, STONE_BLOCK, concrete("white")},
                      2);
       }},
      {"tower_3.bwr",
       [] { return tower(5, 5, 24, {BRICK, STONE_BLOCK, GLASS, WOOD, STONE_BLOCK}, 2); }},
      {"tower_4.bwr",
       [] {
         return tower(10, 10, 31,
                      {concrete("dark_blue"), concrete("black"), "default:obsidian_glass",
                       STONE_BLOCK, concrete("black")},
                      3);
       }},
      {"school.bwr", school},
      {"house_1.bwr", house_1},
      {"house_2.bwr", house_2},
      {"bank.bwr", bank},
      {"mini_shop(north_facing).bwr", mini_shop_north},
      {"mini_shop(south_facing).bwr", [] { return mini_shop_north().turned(2); }},
      {"mini_shop(west_facing).bwr", [] { return mini_shop_north().turned(3); }},
      {"mini_shop(east_facing).bwr", [] { return mini_shop_north().turned(1); }},
      {"bakery.bwr", bakery},
      {"police_station.bwr", police_station},
      {"hotel.bwr", hotel},
      {"restraunt.bwr", restraunt},
      {"hospital.bwr", hospital},
      {"cemetery.bwr", cemetery},
      {"mall.bwr", mall},
      {"house_3.bwr", house_3},
  };
}

}  // namespace buildgen
