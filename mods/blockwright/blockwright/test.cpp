// The self-check run: named checks of the core's region operations, run one after the other
// on a blank area of a dedicated "singlenode" world. Each prints a pass or fail line; when
// all pass an empty "tests_ok" file is left in the world folder; then the server shuts down.
// Loaded only when the setting "blockwright_self_check" is true.

#include <algorithm>
#include <fstream>
#include <iostream>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/server/version.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright/detail.h"

namespace blockwright {

using namespace detail;

namespace {

// Derives from std::runtime_error so that run_checks catches a failed check together with any
// other std::exception and prints its text under the FAIL line.
struct CheckFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string position_text(Pos p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

using Box2 = std::pair<Pos, Pos>;

}  // namespace

// Holds the list of checks and the cursor that hands out space for them. A check takes boxes with
// get and dir, changes them through the Blockwright operations, then compares the map with filled,
// not_filled or pattern. These throw on a mismatch, so a check that returns normally has passed.
struct SelfCheck {
  struct Entry {
    std::string name;
    std::function<void()> func;  // empty: a section heading
    // A dry check runs without a clear before it, so it inherits the nodes and the offset left by
    // the check before it.
    bool dry = false;
  };

  Blockwright& bw;
  std::vector<Entry> tests;
  // Both corners are inclusive, so the area is 57 nodes long on each axis.
  Pos area_min{0, 0, 0}, area_max{56, 56, 56};
  // First unused position on each axis, relative to area_min. get, dir and margin advance it, and
  // clear sets it back to zero.
  Pos offset{0, 0, 0};
  std::vector<engine::ContentId> air_buffer;
  std::string node1, node2, node3;

  explicit SelfCheck(Blockwright& b) : bw(b) {}
  engine::Server& server() { return bw.server(); }
  engine::Map& map() { return server().map(); }

  // Leaving out func registers a section heading. Register before the run starts: run_checks
  // iterates over this vector, and a push_back from inside a check could invalidate that loop.
  void register_test(std::string name, std::function<void()> func = {}, bool dry = false) {
    tests.push_back({std::move(name), std::move(func), dry});
  }

  // ---- The test area ----

  void clear() {
    Manip m = bw.manip_helpers.init(area_min, area_max);
    // The size comes from the area the manipulator reports, not from area_min and area_max. The
    // air buffer is kept between calls and rebuilt when that size changes.
    if (air_buffer.size() != size_t(m.area.volume()))
      air_buffer.assign(size_t(m.area.volume()), engine::CONTENT_AIR);
    m.vm->buffer().data = air_buffer;
    m.vm->write_to_map(true);
    // With the area blank again, the next check can reuse the space from the corner on.
    offset = {0, 0, 0};
  }

  // Hands out the next free box and moves the offset past it on all three axes, so successive
  // boxes lie along a diagonal and share no x, y or z coordinate. After a clear, get(10) gives
  // 0..9 on each axis and a following get(6) gives 10..15.
  Box2 get(int32_t sx, int32_t sy, int32_t sz) {
    Pos lo = area_min + offset;
    Pos hi = lo + Pos{sx - 1, sy - 1, sz - 1};
    // Tested before the offset moves, so a request that does not fit leaves the cursor unchanged.
    if (hi.x > area_max.x || hi.y > area_max.y || hi.z > area_max.z)
      throw CheckFailed("Internal failure: out of space");
    offset += Pos{sx, sy, sz};
    return {lo, hi};
  }
  Box2 get(int32_t size) { return get(size, size, size); }

  // Reserves n more nodes along the first axis that has room, as the target space for a copy or
  // move of the box just taken. Returns the axis name and the distance in the form those
  // operations take.
  std::pair<std::string, int32_t> dir(int32_t n) {
    Pos start = area_min + offset;
    for (int ax = 0; ax < 3; ++ax) {
      // Comparing with <= area_max leaves one node free beyond the reserved stretch, enough on
      // this axis for a margin(1) afterwards. The 64-bit sum cannot overflow for a large n.
      if (int64_t(get_axis(start, ax)) + n <= get_axis(area_max, ax)) {
        at(offset, ax) += n;
        return {axis_name(ax), n};
      }
    }
    throw CheckFailed("Internal failure: out of space");
  }
  // Needed because the member functions named get hide detail::get inside this struct.
  static int32_t get_axis(Pos p, int ax) { return detail::get(p, ax); }

  // Returns three slabs, n thick, that close off the upper z, y and x sides of everything handed
  // out so far. After get(10), margin(1) takes position 10 on each axis, and the slabs cover the
  // cube 0..10 except for 0..9. Call it after the last get or dir whose space it should enclose.
  // It uses up space itself, so a later box starts beyond it.
  std::vector<Box2> margin(int32_t n) {
    auto [c1, c2] = get(n);
    return {{{area_min.x, area_min.y, c1.z}, c2},
            {{area_min.x, c1.y, area_min.z}, c2},
            {{c1.x, area_min.y, area_min.z}, c2}};
  }

  // Cuts a box in two across its first axis that is at least 2 long. Returns the upper corner of
  // the first half and the lower corner of the second, so the halves are p1..first and second..p2.
  // p1 must be the lower corner.
  std::pair<Pos, Pos> split(Pos p1, Pos p2) {
    for (int ax = 0; ax < 3; ++ax) {
      int32_t len = get_axis(p2, ax) - get_axis(p1, ax) + 1;
      if (len < 2) continue;
      // An odd length gives the extra node to the second half: length 5 starting at 0 yields 0..1
      // and 2..4.
      int32_t h = len / 2;
      Pos far1 = p2, near2 = p1;
      at(far1, ax) = get_axis(p1, ax) + h - 1;
      at(near2, ax) = get_axis(p1, ax) + h;
      return {far1, near2};
    }
    throw CheckFailed("Internal failure: area too small to split");
  }

  // ---- Checks ----

  int64_t count_of(Pos p1, Pos p2, const std::vector<std::string>& names) {
    auto [lo, hi] = Blockwright::sort_pos(p1, p2);
    int64_t n = 0;
    for (int32_t z = lo.z; z <= hi.z; ++z)
      for (int32_t y = lo.y; y <= hi.y; ++y)
        for (int32_t x = lo.x; x <= hi.x; ++x) {
          std::string name = map().get_node({x, y, z}).name;
          if (std::find(names.begin(), names.end(), name) != names.end()) ++n;
        }
    return n;
  }
  // Passes when each node of the box bears one of the names. Which of them occurs where, or
  // whether all of them occur, is not checked; use pattern for exact positions.
  void filled(Pos p1, Pos p2, const std::vector<std::string>& names) {
    int64_t short_by = Blockwright::volume(p1, p2) - count_of(p1, p2, names);
    if (short_by > 0)
      throw CheckFailed(std::to_string(short_by) + " " + joined(names) + " nodes missing in " +
                        position_text(p1) + " -> " + position_text(p2));
  }
  void not_filled(Pos p1, Pos p2, const std::vector<std::string>& names) {
    int64_t found = count_of(p1, p2, names);
    if (found > 0)
      throw CheckFailed(std::to_string(found) + " " + joined(names) + " nodes found in " +
                        position_text(p1) + " -> " + position_text(p2));
  }
  void filled2(const std::vector<Box2>& boxes, const std::vector<std::string>& names) {
    for (auto& [a, b] : boxes) filled(a, b, names);
  }
  void not_filled2(const std::vector<Box2>& boxes, const std::vector<std::string>& names) {
    for (auto& [a, b] : boxes) not_filled(a, b, names);
  }

  template <class F>
  void walk_pattern(Pos p1, Pos p2, const std::vector<std::string>& pattern, F&& f) {
    auto [lo, hi] = Blockwright::sort_pos(p1, p2);
    size_t i = 0;
    for (int32_t z = lo.z; z <= hi.z; ++z)
      for (int32_t y = lo.y; y <= hi.y; ++y)
        for (int32_t x = lo.x; x <= hi.x; ++x) {
          f(Pos{x, y, z}, pattern[i], i);
          i = (i + 1) % pattern.size();
        }
  }
  void place_pattern(Pos p1, Pos p2, const std::vector<std::string>& pattern) {
    walk_pattern(p1, p2, pattern,
                 [&](Pos p, const std::string& name, size_t) { map().set_node(p, engine::Node(name)); });
  }
  void pattern(Pos p1, Pos p2, const std::vector<std::string>& pattern) {
    walk_pattern(p1, p2, pattern, [&](Pos p, const std::string& name, size_t i) {
      // Here i is the index within the pattern, not within the box, and the message shows it
      // counted from 1.
      if (map().get_node(p).name != name)
        throw CheckFailed(name + " not found at " + position_text(p) + " (i=" + std::to_string(i + 1) +
                          ")");
    });
  }

  // ---- The registry of this system ----

  void fill_registry() {
    register_test("Internal self-test");
    // Depends on the clear that run makes before the first check, because a dry check gets none of
    // its own.
    register_test("is area loaded?", [this] {
      auto [p, q] = get(1);
      filled(p, q, {"air"});
    }, true);
    register_test("area.split", [this] {
      for (int i = 2; i <= 6; ++i) {
        // Only z is longer than 1, so split has to skip x and y. The five boxes need 2+3+4+5+6 =
        // 20 nodes along z.
        auto [p1, p2] = get(1, 1, i);
        auto [far1, near2] = split(p1, p2);
        if (far1.x != p1.x || far1.y != p1.y || near2.x != p1.x || near2.y != p1.y ||
            far1.z + 1 != near2.z)
          throw CheckFailed("halves not adjacent");
        if (i % 2 == 0 && far1.z - p1.z != p2.z - near2.z) throw CheckFailed("halves not equal");
      }
    }, true);
    register_test("check.filled", [this] {
      auto [p1, p2] = get(1, 2, 1);
      map().set_node(p1, engine::Node(node1));
      map().set_node(p2, engine::Node(node2));
      filled(p1, p1, {node1});
      filled(p1, p2, {node1, node2});
      not_filled(p1, p1, {"air"});
      not_filled(p1, p2, {"air", node3});
    });
    register_test("pattern", [this] {
      auto [p1, p2] = get(3, 2, 1);
      // Two names on rows of three nodes: the first row reads node1, node3, node1 and the second
      // node3, node1, node3, so the sequence must carry on across rows.
      place_pattern(p1, p2, {node1, node3});
      filled(p1, p1, {node1});
      pattern(p1, p2, {node1, node3});
    });
    register_test("Generic node manipulations");
    register_test("blockwright.set", [this] {
      auto [p1, p2] = get(10);
      bw.set(p1, p2, node1);
      filled(p1, p2, {node1});
      filled2(margin(1), {"air"});
    });
    register_test("blockwright.set mix", [this] {
      auto [p1, p2] = get(10);
      bw.set(p1, p2, std::vector<std::string>{node1, node2});
      filled(p1, p2, {node1, node2});
      filled2(margin(1), {"air"});
    });
    for (bool inverse : {false, true}) {
      // Captures inverse by value, because the loop variable no longer exists when the check runs.
      register_test(inverse ? "blockwright.replace inverse" : "blockwright.replace", [this, inverse] {
        auto [p1, p2] = get(10);
        auto [m1, m2] = split(p1, p2);
        bw.set(p1, m1, node1);
        bw.set(m2, p2, node2);
        bw.replace(p1, p2, node1, node3, inverse);
        if (inverse) {
          // The inverse replaces what is not node1: the node1 half must survive and the node2 half
          // must become node3.
          filled(p1, m1, {node1});
          filled(m2, p2, {node3});
        } else {
          not_filled(p1, p2, {node1});
          filled(p1, m1, {node3});
          filled(m2, p2, {node2});
        }
      });
    }
    // Copies a box of 4 by 2 along the axis, so source and target overlap. With p1 at 0, node1
    // fills 0..1 and node2 fills 2..3; afterwards node1 must fill 0..3 and node2 4..5. A copy that
    // overwrote 2..3 before reading it would leave node1 in 4..5.
    register_test("blockwright.copy", [this] {
      auto [p1, p2] = get(4);
      auto [axis, n] = dir(2);
      int ax = axis_index(axis);
      Pos mid1 = p2, mid2 = p1, end1 = p2, end2 = p1;
      at(mid1, ax) = get_axis(p1, ax) + 1;
      at(mid2, ax) = get_axis(p1, ax) + 2;
      bw.set(p1, mid1, node1);
      bw.set(mid2, p2, node2);
      bw.copy(p1, p2, axis, n);
      at(end1, ax) = get_axis(p1, ax) + 3;
      filled(p1, end1, {node1});
      at(end2, ax) = get_axis(p1, ax) + 4;
      filled(end2, add_on(p2, ax, 2), {node2});
      filled2(margin(1), {"air"});
    });
    register_test("blockwright.copy2", [this] {
      const std::vector<std::string> pat{node1, node2, node3, node1, node2};
      // A margin after each box: the copy writes neither between the boxes nor beyond them.
      auto [p1, p2] = get(6);
      std::vector<Box2> m1 = margin(1);
      auto [q1, q2] = get(6);
      std::vector<Box2> m2 = margin(1);
      place_pattern(p1, p2, pat);
      // The boxes start at 0 and 7, six nodes plus the margin, so the copy goes by 7 on all three
      // axes at once.
      bw.copy2(p1, p2, q1 - p1);
      pattern(p1, p2, pat);
      pattern(q1, q2, pat);
      filled2(m1, {"air"});
      filled2(m2, {"air"});
    });
    register_test("blockwright.move (overlap)", [this] {
      const std::vector<std::string> pat{node2, node1, node2, node3, node3};
      auto [p1, p2] = get(7);
      auto [axis, n] = dir(2);
      int ax = axis_index(axis);
      place_pattern(p1, p2, pat);
      bw.move(p1, p2, axis, n);
      // A box of 7 moved by 2 leaves just the first two layers, 0..1, to become air; the rest of
      // the old box is covered again by the moved pattern in 2..8.
      Pos vacated = p2;
      at(vacated, ax) = get_axis(p1, ax) + n - 1;
      filled(p1, vacated, {"air"});
      pattern(add_on(p1, ax, n), add_on(p2, ax, n), pat);
      filled2(margin(1), {"air"});
    });
    register_test("blockwright.move", [this] {
      const std::vector<std::string> pat{node1, node3, node3, node2};
      auto [p1, p2] = get(10);
      // The distance equals the box length, so the target touches the source without overlapping
      // it and the whole source must turn to air.
      auto [axis, n] = dir(10);
      int ax = axis_index(axis);
      place_pattern(p1, p2, pat);
      bw.move(p1, p2, axis, n);
      filled(p1, p2, {"air"});
      pattern(add_on(p1, ax, n), add_on(p2, ax, n), pat);
      filled2(margin(1), {"air"});
    });
  }

  // ---- The run ----

  void print(const std::string& line) {
    if (bw.self_check_print) bw.self_check_print(line);
  }

  // The node an alias of the map generator names, or "".
  std::string alias(const char* name) {
    const auto& aliases = server().content().aliases();
    auto it = aliases.find(name);
    return it == aliases.end() ? "" : it->second;
  }

  // Looks up the test nodes and loads the area, then leaves the checks to a server callback.
  // Registration must be complete by the time this is called.
  void run() {
    print("Running " + std::to_string(tests.size()) + " tests for Blockwright " +
          bw.version_string + " on " + std::string(engine::PROJECT_NAME) + " " +
          std::string(engine::VERSION_STRING));
    try {
      node1 = alias("mapgen_stone");
      node2 = alias("mapgen_dirt");
      node3 = alias("mapgen_cobble");
      if (node3.empty()) node3 = alias("mapgen_dirt_with_grass");
      if (node1.empty() || node2.empty() || node3.empty())
        throw std::runtime_error("Blockwright: the map generator aliases of the test nodes are missing");
      for (int32_t z = 0; z <= 3; ++z)
        for (int32_t y = 0; y <= 3; ++y)
          for (int32_t x = 0; x <= 3; ++x) map().forceload_block({x, y, z});
      // The per-block callback does nothing, since the return value alone decides whether the run
      // goes on.
      bool ok = map().emerge_area(area_min, area_max, [](Pos, int, bool) {});
      if (!ok) throw std::runtime_error("Blockwright: the test area could not be loaded");
    } catch (const std::exception& e) {
      // The run ends at once: no check runs and no marker file is written.
      server().log().error(e.what());
      print(std::string("Error: ") + e.what());
      server().request_shutdown();
      return;
    }
    // The callback captures this, so the SelfCheck must still exist when the server calls it.
    server().after(0, [this] {
      clear();
      run_checks();
    });
  }

  void run_checks() {
    int failed = 0;
    for (const Entry& t : tests) {
      if (!t.func) {
        std::string line = "---- " + t.name + " ";
        if (line.size() < 60) line += std::string(60 - line.size(), '-');
        print(line);
        continue;
      }
      std::string error;
      try {
        // Inside the try, so a failure to blank the area counts against this check and the run
        // continues with the next.
        if (!t.dry) clear();
        t.func();
      } catch (const std::exception& e) {
        error = e.what();
        // An empty error string means a pass below, so an exception without text needs a
        // substitute to be counted as a failure.
        if (error.empty()) error = "unknown failure";
      }
      std::string line = t.name;
      if (line.size() < 60) line += std::string(60 - line.size(), ' ');
      print(line + " " + (error.empty() ? "pass" : "FAIL"));
      if (!error.empty()) {
        print("   " + error);
        ++failed;
      }
    }
    print("Done, " + std::to_string(failed) + " tests failed.");
    // Constructing the temporary stream creates or empties the file, and its destruction closes it
    // at once. Nothing is written when the world folder is unknown.
    if (failed == 0 && !server().world_dir().empty())
      std::ofstream(server().world_dir() / "tests_ok", std::ios::binary | std::ios::trunc);
    server().request_shutdown();
  }
};

// Defined where SelfCheck is a complete type, so that code knowing just its declaration can still
// own one through this deleter.
void SelfCheckDeleter::operator()(SelfCheck* p) const { delete p; }

// Refuses any other map generator, or a missing setting, before creating anything, because the
// checks overwrite a fixed area of the world with air.
void Blockwright::load_self_check() {
  auto mg = server().mapgen().get_mapgen_setting("mg_name");
  if (!mg || *mg != "singlenode")
    throw std::runtime_error("Blockwright: the self-check run needs the \"singlenode\" map generator");
  self_check_.reset(new SelfCheck(*this));
  // Registered here first, so the core's own checks precede those added later through
  // Blockwright::register_test.
  self_check_->fill_registry();
  self_check_print = [](const std::string& line) { std::cout << line << std::endl; };
  server().add_hook(server().hooks().joinplayer,
                    [this](engine::ObjectRef player, std::optional<int64_t>) {
                      const std::string name = player.get_player_name();
                      for (const char* priv : {"fly", "fast", "noclip", "basic_debug", "debug", "interact"})
                        server().grant_privilege(name, priv, "blockwright");
                    });
  // Tells a player the position of the node they punch, in the same form as the failure messages,
  // which helps to find a reported spot.
  server().add_hook(server().hooks().punchnode,
                    [this](engine::Pos pos, const engine::Node&, engine::ObjectRef puncher,
                           const engine::PointedThing&) {
                      if (puncher.is_player())
                        server().feedback().chat_send_player(puncher.get_player_name(),
                                                             position_text(pos));
                    });
}

void Blockwright::run_tests() {
  if (self_check_) self_check_->run();
}

// Does nothing unless load_self_check has run, so callers may register their checks
// unconditionally. A check must report failure by throwing something derived from std::exception,
// since run_checks catches nothing else.
void Blockwright::register_test(std::string name, std::function<void()> func, bool dry) {
  if (self_check_) self_check_->register_test(std::move(name), std::move(func), dry);
}

}  // namespace blockwright
