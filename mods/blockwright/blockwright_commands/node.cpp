// The node commands on the selection: fill, mix, replace, second parameter, light, liquids,
// plants, hiding, objects and map blocks.
//
// //drain and //clearcut look only at map blocks in memory (the others are passed over, not
// loaded) and write in bulk: the selection is read a piece at a time into a buffer, decided
// there, and written back with the positions left alone holding "ignore".

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/map_block.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"
#include "mods/blockwright/blockwright_commands/command_util.h"
#include "mods/blockwright/blockwright_commands/params.h"
#include "mods/blockwright/blockwright_commands/scan.h"

namespace blockwright_commands {

using blockwright::Blockwright;
using blockwright::CommandDef;
using blockwright::CommandResult;
using blockwright::ParseResult;
using engine::Pos;
using engine::Value;
using scan::Cursor;

namespace {

// A //mix list is drawn from uniformly; its weights are reduced by their common divisor and
// may then hold at most this many entries.
constexpr int64_t MIX_MAX_ENTRIES = 4096;
// The buffer //drain and //clearcut hold at once, in nodes.
constexpr int64_t PIECE_NODES = int64_t(1) << 21;

// A command whose work is one core call on the selection, answering a count.
CommandDef counted(BlockwrightCommands& c, const char* description, const char* suffix,
                   int64_t (*work)(BlockwrightCommands&, Pos, Pos)) {
  CommandDef d = region_command(c, "", description);
  d.func = [&c, suffix, work](const std::string& name, const Value&) {
    return notify_count(c, name, work(c, c.bw().pos1.at(name), c.bw().pos2.at(name)), suffix);
  };
  return d;
}

// A command taking one node text, the whole parameter.
CommandDef with_node(BlockwrightCommands& c, const char* params, const char* description,
                     const char* suffix,
                     int64_t (*work)(BlockwrightCommands&, Pos, Pos, const std::string&)) {
  CommandDef d = region_command(c, params, description);
  d.parse = [&c](const std::string& param) { return node_value(c, param); };
  d.func = [&c, suffix, work](const std::string& name, const Value& v) {
    const int64_t n = work(c, c.bw().pos1.at(name), c.bw().pos2.at(name), v.at(0).as_string());
    return notify_count(c, name, n, suffix);
  };
  return d;
}

CommandDef deleteblocks_command(BlockwrightCommands& c) {
  CommandDef d = region_command(
      c, "", "remove all MapBlocks (16x16x16) containing the selected area from the map");
  d.nodes_loaded = nullptr;  // nothing is read
  d.func = [&c](const std::string& name, const Value&) {
    auto [lo, hi] = Blockwright::sort_pos(c.bw().pos1.at(name), c.bw().pos2.at(name));
    bool ok = true;
    try {
      c.server().map().delete_blocks(engine::block_pos(lo), engine::block_pos(hi));
    } catch (const std::exception& e) {
      c.server().log().error(std::string("Blockwright: deleting map blocks failed: ") + e.what());
      ok = false;
    }
    c.bw().player_notify(name,
                         ok ? "Area deleted." : "There was an error during deletion of the area.");
    return CommandResult{};
  };
  return d;
}

CommandDef set_command(BlockwrightCommands& c) {
  return with_node(c, "<node>", "Set the current Blockwright region to <node>", " nodes set",
                   [](BlockwrightCommands& c, Pos a, Pos b, const std::string& node) {
                     return c.bw().set(a, b, node);
                   });
}

CommandDef param2_command(BlockwrightCommands& c) {
  CommandDef d = region_command(
      c, "<param2>", "Set param2 of all nodes in the current Blockwright region to <param2>");
  d.parse = [](const std::string& param) {
    auto n = scan::as_number(param);
    if (!n) return refused();
    if (*n < 0 || *n > 255)
      return refused("Param2 is out of range (must be between 0 and 255 inclusive!)");
    // A fraction becomes the whole number below it.
    return parsed(Value::list({std::floor(*n)}));
  };
  d.func = [&c](const std::string& name, const Value& v) {
    const int64_t n =
        c.bw().set_param2(c.bw().pos1.at(name), c.bw().pos2.at(name), int(v.at(0).as_int()));
    return notify_count(c, name, n, " nodes altered");
  };
  return d;
}

// //mix: each node with its weight, 1 plus the counts that follow it.
ParseResult parse_mix(BlockwrightCommands& c, const std::string& param) {
  constexpr int64_t CAP = int64_t(9.0e15);  // weights saturate here
  std::vector<std::pair<std::string, int64_t>> entries;
  for (const std::string& word : scan::words(param)) {
    auto n = scan::as_number(word);
    if (n && !entries.empty()) {
      if (*n >= 1) {
        const int64_t add = *n >= 9.0e15 ? CAP : int64_t(std::floor(*n));
        int64_t& w = entries.back().second;
        w = w > CAP - add ? CAP : w + add;
      }
      continue;
    }
    auto node = c.bw().normalize_nodename(word);
    if (!node) return refused("invalid node name: " + word);
    entries.emplace_back(*node, 1);
  }
  if (entries.empty()) return refused();
  // Nodes are drawn uniformly from the list, so only the weights' proportions matter.
  int64_t g = 0;
  for (auto& e : entries) g = std::gcd(g, e.second);
  int64_t total = 0;
  for (auto& e : entries) {
    e.second /= g;
    total = total > CAP - e.second ? CAP : total + e.second;
  }
  if (total > MIX_MAX_ENTRIES)
    return refused("mix too large: " + std::to_string(total) + " entries, at most " +
                   std::to_string(MIX_MAX_ENTRIES));
  Value list = Value::table();
  for (auto& [node, w] : entries)
    for (int64_t i = 0; i < w; ++i) list.push_back(node);
  return parsed(Value::list({list}));
}

CommandDef mix_command(BlockwrightCommands& c) {
  CommandDef d = region_command(c, "<node1> [count1] <node2> [count2] ...",
                                "Fill the current Blockwright region with a random mix of "
                                "<node1>, ...");
  d.parse = [&c](const std::string& param) { return parse_mix(c, param); };
  d.func = [&c](const std::string& name, const Value& v) {
    std::vector<std::string> nodes;
    for (const Value& n : v.at(0).list_part()) nodes.push_back(n.as_string());
    return notify_count(c, name, c.bw().set(c.bw().pos1.at(name), c.bw().pos2.at(name), nodes),
                        " nodes set");
  };
  return d;
}

// //replace and //replaceinverse: the search text is the first word, the replacement all
// the rest.
CommandDef replace_command(BlockwrightCommands& c, bool inverse) {
  CommandDef d = region_command(
      c, "<search node> <replace node>",
      inverse ? "Replace all nodes other than <search node> with <replace node> in the current "
                "Blockwright region"
              : "Replace all instances of <search node> with <replace node> in the current "
                "Blockwright region");
  d.parse = [&c](const std::string& param) {
    Cursor cur(param);
    std::string search(cur.run([](char ch) { return !scan::is_space(ch); }));
    if (search.empty()) return refused();
    auto rest = cur.ws_then_rest();
    if (!rest) return refused();
    auto s = c.bw().normalize_nodename(search);
    if (!s) return refused("invalid search node name: " + search);
    auto r = c.bw().normalize_nodename(*rest);
    if (!r) return refused("invalid replace node name: " + *rest);
    return parsed(Value::list({*s, *r}));
  };
  d.func = [&c, inverse](const std::string& name, const Value& v) {
    const int64_t n = c.bw().replace(c.bw().pos1.at(name), c.bw().pos2.at(name),
                                     v.at(0).as_string(), v.at(1).as_string(), inverse);
    return notify_count(c, name, n, " nodes replaced");
  };
  return d;
}
CommandDef replace_plain(BlockwrightCommands& c) { return replace_command(c, false); }
CommandDef replace_inverse(BlockwrightCommands& c) { return replace_command(c, true); }

CommandDef fixlight_command(BlockwrightCommands& c) {
  return counted(c, "Fix the lighting in the current Blockwright region", " nodes updated",
                 [](BlockwrightCommands& c, Pos a, Pos b) { return c.bw().fixlight(a, b); });
}

// ---- Bulk work on the loaded part of the selection ----

// Per content id: whether //drain or //clearcut takes it (worked out at first sight).
class ContentKinds {
 public:
  explicit ContentKinds(std::function<uint8_t(engine::ContentId)> kind_of)
      : kind_of_(std::move(kind_of)), kinds_(size_t(1) << 16, kUnknown) {}
  uint8_t operator()(engine::ContentId id) {
    uint8_t& k = kinds_[id];
    if (k == kUnknown) k = kind_of_(id);
    return k;
  }

 private:
  static constexpr uint8_t kUnknown = 0xff;
  std::function<uint8_t(engine::ContentId)> kind_of_;
  std::vector<uint8_t> kinds_;
};

// Walks the loaded part of the box lo .. hi (sorted) a piece at a time: one map block along
// x, the whole box along y (columns stay whole), as many map blocks along z as keep a piece
// within PIECE_NODES. `decide` gets each piece's buffer and the positions of it to remove
// (indices into the buffer, to be filled); those become air without metadata or timer, the
// rest is left alone. Answers how many were removed.
int64_t remove_in_loaded(engine::Map& map, Pos lo, Pos hi,
                         const std::function<void(const engine::VoxelBuffer&,
                                                  std::vector<size_t>&)>& decide) {
  const int64_t height = int64_t(hi.y) - lo.y + 1;
  const int64_t z_blocks = std::max<int64_t>(1, PIECE_NODES / (16 * 16 * height));
  engine::VoxelBuffer buf;
  std::vector<size_t> removed;
  int64_t count = 0;
  for (int64_t x0 = lo.x; x0 <= hi.x; x0 = (x0 >> 4) * 16 + 16)
    for (int64_t z0 = lo.z; z0 <= hi.z; z0 = (z0 >> 4) * 16 + 16 * z_blocks) {
      const Pos plo{int32_t(x0), lo.y, int32_t(z0)};
      const Pos phi{int32_t(std::min<int64_t>(hi.x, (x0 >> 4) * 16 + 15)), hi.y,
                    int32_t(std::min<int64_t>(hi.z, (z0 >> 4) * 16 + 16 * z_blocks - 1))};
      bool any = false;
      for (int32_t by = plo.y >> 4; by <= phi.y >> 4 && !any; ++by)
        for (int32_t bz = plo.z >> 4; bz <= phi.z >> 4 && !any; ++bz)
          any = map.get_block({plo.x >> 4, by, bz}) != nullptr;
      if (!any) continue;
      buf.resize(engine::VoxelArea(plo, phi));
      map.copy_to_buffer(buf);  // never loads: blocks not in memory read "ignore"
      removed.clear();
      decide(buf, removed);
      if (removed.empty()) continue;
      std::fill(buf.data.begin(), buf.data.end(), engine::CONTENT_IGNORE);
      for (size_t i : removed) {
        buf.data[i] = engine::CONTENT_AIR;
        buf.param2[i] = 0;
      }
      map.write_from_buffer(buf, true);
      // Removing leaves nothing of the node: its metadata and timer go too.
      std::vector<Pos> leftovers;
      for (size_t i : removed) {
        const Pos p = buf.area.position(i);
        const engine::MapBlock* b = map.get_block(engine::block_pos(p));
        const uint16_t k = uint16_t(engine::MapBlock::index_of(p));
        if (b && (b->meta.count(k) || b->timers.count(k))) leftovers.push_back(p);
      }
      for (Pos p : leftovers) {
        map.get_meta(p).from_table({});
        map.stop_timer(p);
      }
      count += int64_t(removed.size());
    }
  return count;
}

int64_t drain(BlockwrightCommands& c, Pos a, Pos b) {
  auto [lo, hi] = Blockwright::sort_pos(a, b);
  engine::Map& map = c.server().map();
  const engine::ContentRegistry& content = c.server().content();
  ContentKinds liquid([&](engine::ContentId id) -> uint8_t {
    const engine::NodeDef* def = content.find_node(map.node_name(id));
    return def && (def->drawtype == "liquid" || def->drawtype == "flowingliquid");
  });
  return remove_in_loaded(map, lo, hi, [&](const engine::VoxelBuffer& buf,
                                           std::vector<size_t>& removed) {
    for (size_t i = 0; i < buf.data.size(); ++i)
      if (buf.data[i] != engine::CONTENT_IGNORE && liquid(buf.data[i])) removed.push_back(i);
  });
}

CommandDef drain_command(BlockwrightCommands& c) {
  return counted(c, "Remove any fluid node within the current Blockwright region",
                 " nodes updated", drain);
}

// What //clearcut sees in a node.
enum Growth : uint8_t { kOther = 0, kPlant = 1, kLoose = 2 };

// One column of a piece, bottom up and then top down: plants go, and so do loose nodes
// (attached, or buildable and falling) that stand on them.
void clear_column(const engine::VoxelBuffer& buf, ContentKinds& kind, int32_t x, int32_t z,
                  std::vector<size_t>& removed) {
  const engine::Box& box = buf.area.box;
  const size_t first = buf.area.index(x, box.min.y, z);
  const size_t step = size_t(buf.area.ystride());
  const size_t n = size_t(int64_t(box.max.y) - box.min.y + 1);
  bool flag = false, has_plants = false;
  for (size_t j = 0; j < n; ++j) {
    const engine::ContentId id = buf.data[first + j * step];
    if (id == engine::CONTENT_IGNORE) continue;  // not in memory
    const uint8_t k = kind(id);
    if (k == kPlant) {
      flag = has_plants = true;
    } else if (flag && k == kLoose) {
      removed.push_back(first + j * step);
    } else {
      flag = false;
    }
  }
  if (!has_plants) return;
  for (size_t j = n; j-- > 0;) {
    const engine::ContentId id = buf.data[first + j * step];
    if (id != engine::CONTENT_IGNORE && kind(id) == kPlant) removed.push_back(first + j * step);
  }
}

int64_t clearcut(BlockwrightCommands& c, Pos a, Pos b) {
  auto [lo, hi] = Blockwright::sort_pos(a, b);
  engine::Map& map = c.server().map();
  const engine::ContentRegistry& content = c.server().content();
  const auto& plants = c.clearcut_plants();
  ContentKinds kind([&](engine::ContentId id) -> uint8_t {
    const std::string name = map.node_name(id);
    if (plants.count(name)) return kPlant;
    const engine::NodeDef* def = content.find_node(name);
    const bool loose = def && (def->groups.count("attached_node") ||
                               (def->buildable_to && def->groups.count("falling_node")));
    return loose ? kLoose : kOther;
  });
  return remove_in_loaded(map, lo, hi, [&](const engine::VoxelBuffer& buf,
                                           std::vector<size_t>& removed) {
    const engine::Box& box = buf.area.box;
    for (int32_t x = box.min.x; x <= box.max.x; ++x)
      for (int32_t z = box.min.z; z <= box.max.z; ++z) clear_column(buf, kind, x, z, removed);
  });
}

CommandDef clearcut_command(BlockwrightCommands& c) {
  return counted(c, "Remove any plant, tree or foilage-like nodes in the selected region",
                 " nodes removed", clearcut);
}

// ---- Hiding, restoring, objects ----

CommandDef hide_command(BlockwrightCommands& c) {
  return counted(c, "Hide all nodes in the current Blockwright region non-destructively",
                 " nodes hidden",
                 [](BlockwrightCommands& c, Pos a, Pos b) { return c.bw().hide(a, b); });
}

CommandDef suppress_command(BlockwrightCommands& c) {
  return with_node(c, "<node>",
                   "Suppress all <node> in the current Blockwright region non-destructively",
                   " nodes suppressed",
                   [](BlockwrightCommands& c, Pos a, Pos b, const std::string& node) {
                     return c.bw().suppress(a, b, node);
                   });
}

CommandDef highlight_command(BlockwrightCommands& c) {
  return with_node(c, "<node>",
                   "Highlight <node> in the current Blockwright region by hiding everything "
                   "else non-destructively",
                   " nodes highlighted",
                   [](BlockwrightCommands& c, Pos a, Pos b, const std::string& node) {
                     return c.bw().highlight(a, b, node);
                   });
}

CommandDef restore_command(BlockwrightCommands& c) {
  return counted(c, "Restores nodes hidden with Blockwright in the current Blockwright region",
                 " nodes restored",
                 [](BlockwrightCommands& c, Pos a, Pos b) { return c.bw().restore(a, b); });
}

CommandDef clearobjects_command(BlockwrightCommands& c) {
  CommandDef d = counted(c, "Clears all objects within the Blockwright region", " objects cleared",
                         [](BlockwrightCommands& c, Pos a, Pos b) {
                           return c.bw().clear_objects(a, b);
                         });
  d.nodes_loaded = nullptr;  // objects are looked up, no node is read
  return d;
}

constexpr CommandRow kCommands[] = {
    {"deleteblocks", deleteblocks_command},
    {"set", set_command},
    {"param2", param2_command},
    {"mix", mix_command},
    {"replace", replace_plain},
    {"replaceinverse", replace_inverse},
    {"fixlight", fixlight_command},
    {"drain", drain_command},
    {"clearcut", clearcut_command},
    {"hide", hide_command},
    {"suppress", suppress_command},
    {"highlight", highlight_command},
    {"restore", restore_command},
    {"clearobjects", clearobjects_command},
};

}  // namespace

void BlockwrightCommands::register_node_commands() {
  for (const CommandRow& row : kCommands) bw().register_command(row.name, row.make(*this));
}

const std::set<std::string, std::less<>>& BlockwrightCommands::clearcut_plants() {
  if (clearcut_cache_) return *clearcut_cache_;
  const engine::ContentRegistry& content = server().content();
  std::set<std::string, std::less<>> plants;
  for (const std::string& n : content.node_names()) {
    const engine::NodeDef* def = content.find_node(n);
    if (!def) continue;
    bool plant = false;
    for (const char* g :
         {"flower", "grass", "flora", "plant", "leaves", "tree", "leafdecay", "sapling"})
      plant = plant || def->groups.count(g) != 0;
    plant = plant || (def->is_ground_content && def->buildable_to &&
                      (def->sunlight_propagates || !def->walkable) && def->drawtype == "plantlike");
    plant = plant || (def->is_ground_content && !def->walkable && def->groups.count("flammable"));
    if (plant) plants.insert(n);
  }
  clearcut_cache_ = std::move(plants);
  return *clearcut_cache_;
}

}  // namespace blockwright_commands
