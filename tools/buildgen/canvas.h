#pragma once
// A box of nodes being drawn for one prefab building, and its region text.
//
// Coordinates are offsets inside the building's box: x runs along its length (east), y up,
// z along its breadth (north). A position that holds nothing stays out of the region text,
// so whatever stands in the world there when the building is placed stays too.

#include <array>
#include <map>
#include <string>

namespace buildgen {

struct Cell {
  std::string name;
  int param2 = 0;
};

class Canvas {
 public:
  // A building of exactly sx by sy by sz nodes: drawing outside throws, and text() throws
  // unless the drawing reaches every face of the box.
  Canvas(int sx, int sy, int sz) : sx_(sx), sy_(sy), sz_(sz) {}

  int sx() const { return sx_; }
  int sy() const { return sy_; }
  int sz() const { return sz_; }

  // One node.
  void set(int x, int y, int z, const std::string& name, int param2 = 0);
  // Takes the node out again (nothing is written there).
  void clear(int x, int y, int z);
  // Every position of the box between the corners (inclusive, either order).
  void fill(int x0, int y0, int z0, int x1, int y1, int z1, const std::string& name,
            int param2 = 0);
  void clear_box(int x0, int y0, int z0, int x1, int y1, int z1);
  // The four sides of the rectangle x0..x1, z0..z1 over the rows y0..y1.
  void ring(int x0, int z0, int x1, int z1, int y0, int y1, const std::string& name);
  // The node at a position, or nullptr.
  const Cell* at(int x, int y, int z) const;

  // The box turned a quarter turn clockwise seen from above, `turns` times: the side facing
  // +z comes to face +x after one turn. Wall-mounted facings turn along.
  Canvas turned(int turns) const;

  // The version-5 region text: "5:" and the list of node entries, x outermost, then y, then
  // z, each ascending.
  std::string text() const;
  size_t count() const { return cells_.size(); }

 private:
  int sx_, sy_, sz_;
  std::map<std::array<int, 3>, Cell> cells_;  // ordered by x, then y, then z
};

}  // namespace buildgen
