// Hiding nodes without destroying them: a hidden node is swapped for the invisible
// placeholder, keeping its params and metadata, with its name stored in its metadata.

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright/detail.h"

namespace blockwright {

using engine::ContentId;
using engine::MapNode;

void Blockwright::register_placeholder() {
  engine::NodeDef def;
  def.drawtype = "airlike";
  def.paramtype = "light";
  def.sunlight_propagates = true;
  def.diggable = false;
  def.pointable = false;
  def.walkable = false;
  def.groups["not_in_creative_inventory"] = 1;
  server().content().register_node(PLACEHOLDER, std::move(def));
}

void Blockwright::hide_node(Pos p, MapNode node, ContentId placeholder) {
  engine::Map& map = server().map();
  map.get_meta(p).set_string(PLACEHOLDER_KEY, map.node_name(node.id));
  map.swap_node(p, MapNode{placeholder, node.param1, node.param2});
}

std::vector<Pos> Blockwright::find_in_region(Pos lo, Pos hi, ContentId id) {
  Manip m = manip_helpers.init(lo, hi);
  const engine::VoxelBuffer& buf = m.vm->buffer();
  std::vector<Pos> found;
  for (int32_t z = lo.z; z <= hi.z; ++z)
    for (int32_t y = lo.y; y <= hi.y; ++y) {
      size_t i = m.area.index(lo.x, y, z);
      for (int32_t x = lo.x; x <= hi.x; ++x, ++i)
        if (buf.data[i] == id) found.push_back({x, y, z});
    }
  return found;
}

int64_t Blockwright::hide(Pos a, Pos b) {
  auto [lo, hi] = sort_pos(a, b);
  ContentId placeholder = node_id(PLACEHOLDER);
  // The read loads the region; hiding swaps single nodes and runs no callbacks, so the
  // buffer stays a true picture of the nodes not yet visited.
  Manip m = manip_helpers.init(lo, hi);
  const engine::VoxelBuffer& buf = m.vm->buffer();
  for (int32_t x = lo.x; x <= hi.x; ++x)
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t z = lo.z; z <= hi.z; ++z) {
        MapNode n = buf.get({x, y, z});
        if (n.id == engine::CONTENT_AIR || n.id == placeholder || n.id == engine::CONTENT_IGNORE)
          continue;
        hide_node({x, y, z}, n, placeholder);
      }
  return volume(lo, hi);
}

int64_t Blockwright::suppress(Pos a, Pos b, std::string_view node_name) {
  if (node_name == PLACEHOLDER) return 0;
  ContentId id = node_id(node_name);
  ContentId placeholder = node_id(PLACEHOLDER);
  auto [lo, hi] = sort_pos(a, b);
  std::vector<Pos> found = find_in_region(lo, hi, id);
  engine::Map& map = server().map();
  for (Pos p : found) hide_node(p, map.get_node_raw(p), placeholder);
  return int64_t(found.size());
}

int64_t Blockwright::highlight(Pos a, Pos b, std::string_view node_name) {
  ContentId keep = node_id(node_name);
  ContentId placeholder = node_id(PLACEHOLDER);
  auto [lo, hi] = sort_pos(a, b);
  Manip m = manip_helpers.init(lo, hi);
  const engine::VoxelBuffer& buf = m.vm->buffer();
  int64_t count = 0;
  for (int32_t x = lo.x; x <= hi.x; ++x)
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t z = lo.z; z <= hi.z; ++z) {
        MapNode n = buf.get({x, y, z});
        if (n.id == keep) {
          ++count;
        } else if (n.id != placeholder && n.id != engine::CONTENT_IGNORE) {
          hide_node({x, y, z}, n, placeholder);  // air too: it comes back as air
        }
      }
  return count;
}

int64_t Blockwright::restore(Pos a, Pos b) {
  ContentId placeholder = node_id(PLACEHOLDER);
  auto [lo, hi] = sort_pos(a, b);
  engine::Map& map = server().map();
  int64_t count = 0;
  for (Pos p : find_in_region(lo, hi, placeholder)) {
    engine::NodeMetaTable table = map.get_meta(p).to_table();
    // A placeholder that was never given a name (a region filled with it directly) is
    // cleared to air: left alone it would stay an invisible node that cannot be dug.
    std::string name = "air";
    if (auto it = table.fields.find(PLACEHOLDER_KEY); it != table.fields.end()) {
      name = it->second;
      table.fields.erase(it);
    }
    // The id of a registered node or of an unknown name the map keeps from stored blocks;
    // a name the map cannot place stays hidden under its stored name.
    ContentId id = map.content_id(name);
    if (id == engine::CONTENT_IGNORE) continue;
    MapNode n = map.get_node_raw(p);
    map.get_meta(p).from_table(std::move(table));
    map.swap_node(p, MapNode{id, n.param1, n.param2});
    ++count;
  }
  return count;
}

}  // namespace blockwright
