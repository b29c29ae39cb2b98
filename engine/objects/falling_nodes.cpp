// The engine's rules for nodes that fall (group `falling_node`) and nodes that hang on a
// neighbour (group `attached_node`).

#include <array>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/object_store.h"
#include "engine/world/map.h"
#include "engine/world/node_boxes.h"

namespace engine {

namespace {

// The order in which the neighbours of a changed node are checked: below first (so that a
// column falls from its foot), then the sides, the node itself, and above last.
constexpr std::array<Pos, 11> CHECK_ORDER{
    Pos{-1, -1, 0}, Pos{1, -1, 0}, Pos{0, -1, -1}, Pos{0, -1, 1}, Pos{0, -1, 0}, Pos{-1, 0, 0},
    Pos{1, 0, 0},   Pos{0, 0, 1},  Pos{0, 0, -1},  Pos{0, 0, 0},  Pos{0, 1, 0}};

bool is_wallmounted(const std::string& paramtype2) {
  return paramtype2 == "wallmounted" || paramtype2 == "colorwallmounted";
}

bool is_facedir(const std::string& paramtype2) {
  return paramtype2 == "facedir" || paramtype2 == "colorfacedir" || paramtype2 == "4dir" ||
         paramtype2 == "color4dir";
}

int level_of(const NodeDef& d, uint8_t param2) {
  const int level = param2 & 0x7F;
  return level != 0 ? level : d.leveled;
}

}  // namespace

bool has_attached_support(const Map& map, const NodeDef& def, Pos pos, uint8_t param2, int rating) {
  if (rating <= 0) return true;
  Pos d{0, -1, 0};
  if (rating == 2) {
    d = {0, -1, 0};
  } else if (rating == 3) {
    d = {0, 1, 0};
  } else if (rating == 4) {
    if (def.paramtype2 == "4dir" || def.paramtype2 == "color4dir")
      d = facedir_to_dir(uint8_t(param2 & 3));
    else if (is_facedir(def.paramtype2))
      d = facedir_to_dir(uint8_t(param2 & 31));
  } else if (is_wallmounted(def.paramtype2)) {
    d = wallmounted_to_dir(uint8_t(param2 & 7));
  }
  const ContentId support = map.get_node_raw(pos + d).id;
  if (support == CONTENT_IGNORE || support == CONTENT_UNKNOWN) return true;
  // Nodes of names no package registers (kept from stored blocks) are unknown nodes too.
  if (support > map.content().max_content_id()) return true;
  return map.node_def(support).walkable;
}

void ObjectStore::check_for_falling(Pos pos) {
  // Pushed in reverse so that the stack hands them out in CHECK_ORDER.
  for (auto it = CHECK_ORDER.rbegin(); it != CHECK_ORDER.rend(); ++it)
    falling_stack_.push_back(pos + *it);
  if (checking_falling_) return;  // the running check takes them
  checking_falling_ = true;
  struct Reset {
    ObjectStore& s;
    ~Reset() {
      s.checking_falling_ = false;
      s.falling_stack_.clear();
    }
  } reset{*this};
  while (!falling_stack_.empty()) {
    const Pos p = falling_stack_.back();
    falling_stack_.pop_back();
    if (check_single_for_falling(p))
      for (auto it = CHECK_ORDER.rbegin(); it != CHECK_ORDER.rend(); ++it)
        falling_stack_.push_back(p + *it);
  }
}

uint8_t ObjectStore::fall_rules(ContentId id) {
  auto compute = [&](ContentId c) {
    const NodeDef& d = map_.node_def(c);
    return uint8_t((group_rating(d.groups, "falling_node") != 0 ? FALLS : 0) |
                   (group_rating(d.groups, "attached_node") > 0 ? HANGS : 0));
  };
  // Definitions are final once the registry is frozen: then the answer is kept per id.
  if (!content_.frozen() || id > content_.max_content_id()) return compute(id);
  if (fall_rules_.empty()) {
    fall_rules_.resize(size_t(content_.max_content_id()) + 1);
    for (size_t i = 0; i < fall_rules_.size(); ++i) fall_rules_[i] = compute(ContentId(i));
  }
  return fall_rules_[id];
}

bool ObjectStore::check_single_for_falling(Pos p) {
  const MapNode n = map_.get_node_raw(p);
  if (n.id == CONTENT_IGNORE || n.id == CONTENT_AIR) return false;
  const uint8_t rules = fall_rules(n.id);
  if (rules == 0) return false;
  const NodeDef& def = map_.node_def(n.id);

  if (rules & FALLS) {
    const MapNode below = map_.get_node_raw(p - Pos{0, 1, 0});
    if (below.id != CONTENT_IGNORE) {  // nothing falls into unloaded space
      const NodeDef& bd = map_.node_def(below.id);
      const bool same = below.id == n.id;
      const bool merges = same && bd.paramtype2 == "leveled" &&
                          level_of(bd, below.param2) < std::min(bd.leveled_max, 127);
      const bool falls = !same && (!bd.walkable || bd.buildable_to) &&
                         (group_rating(def.groups, "float") == 0 || bd.liquidtype == "none");
      // Only a node that really went counts, so that a refused change cannot loop.
      if (merges || falls) return spawn_falling_node(p).valid() && map_.get_node_raw(p) != n;
    }
  }

  if ((rules & HANGS) &&
      !has_attached_support(map_, def, p, n.param2, group_rating(def.groups, "attached_node"))) {
    drop_attached_node(p);
    return map_.get_node_raw(p) != n;
  }
  return false;
}

ObjectRef ObjectStore::spawn_falling_node(Pos pos) {
  const std::optional<Node> n = map_.get_node_or_nil(pos);
  if (!n || n->name == "air") return {};
  ObjectRef obj = add_entity(Vec3(pos), BUILTIN_FALLING_NODE);
  if (!obj) return {};
  FallingNode* falling = obj.entity_as<FallingNode>();
  if (!falling) {
    log_.error(std::string("the entity registered as ") + BUILTIN_FALLING_NODE +
               " is no falling node; nothing falls");
    obj.remove();
    return {};
  }
  falling->set_node(*n, map_.get_meta(pos).to_table());
  if (!obj.valid()) return {};
  if (const NodeDef* def = content_.find_node(n->name))
    if (def->sounds.fall && play_sound) play_sound(*def->sounds.fall, Vec3(pos));
  map_.remove_node(pos);
  return obj;
}

void ObjectStore::drop_attached_node(Pos pos) {
  const std::optional<Node> n = map_.get_node_or_nil(pos);
  if (!n) return;
  std::vector<ItemStack> drops = node_drops(*n, "");
  const NodeDef* def = content_.find_node(n->name);
  if (def && def->preserve_metadata) {
    const NodeMetaSnapshot oldmeta = map_.meta_snapshot(pos);
    def->preserve_metadata(pos, *n, oldmeta, drops);
  }
  if (def && def->sounds.fall && play_sound) play_sound(*def->sounds.fall, Vec3(pos));
  map_.remove_node(pos);
  for (const ItemStack& item : drops) {
    const Vec3 at = Vec3(pos) + Vec3{random_.next_double() / 2 - 0.25, random_.next_double() / 2 - 0.25,
                                     random_.next_double() / 2 - 0.25};
    add_item(at, item);
  }
}

}  // namespace engine
