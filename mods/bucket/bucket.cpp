// Liquid registration, taking a source into the empty bucket and pouring it out.

#include "mods/bucket/bucket.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/objects/object_store.h"
#include "engine/server/package_helpers.h"
#include "engine/server/server.h"
#include "engine/world/map.h"

namespace bucket {

namespace {

using engine::ItemStack;
using engine::Node;
using engine::NodeDef;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;

// Turns liquid source nodes into filled buckets and back. Registration fills the liquids map that
// taking looks up, and gives a filled bucket a placement handler that leads to pouring. Both
// directions ask for protection before they change the map or an inventory, and both answer with
// the stack the user should hold next, or with nothing to leave the held item alone. A call
// without a valid user goes by the empty name, which the log shows as "A mod".
std::string player_name(const ObjectRef& o) { return o.valid() ? o.get_player_name() : ""; }

}  // namespace

void Bucket::register_liquid(const std::string& source, const std::string& flowing,
                             const std::optional<std::string>& itemname,
                             const std::string& inventory_image, const std::string& name,
                             const engine::Groups& groups, bool force_renew) {
  const Liquid liquid{source, flowing, itemname, force_renew};
  liquids[source] = liquid;
  liquids[flowing] = liquid;
  // A liquid without a bucket is still recorded, which is how a later call makes a takeable liquid
  // untakeable; a filled bucket registered earlier stays registered.
  if (!itemname) return;

  engine::ItemDef item;
  item.description = name;
  item.inventory_image = inventory_image;
  item.groups = groups;
  // Pouring hands back one empty bucket for the whole stack, so a stack of several filled ones
  // would lose the rest.
  item.stack_max = 1;
  item.liquids_pointable = true;
  // The source is captured by value, so a filled bucket keeps pouring the same liquid even if the
  // record in the map is replaced.
  item.on_place = [this, source](ItemStack itemstack, ObjectRef user, const PointedThing& pointed) {
    return pour(source, std::move(itemstack), user, pointed);
  };
  server().content().register_craftitem(*itemname, std::move(item));
}

bool Bucket::refuse_protected(Pos pos, const std::string& name, const std::string& action) {
  if (!server().is_protected(pos, name)) return false;
  server().log().action((name.empty() ? std::string("A mod") : name) + " tried to " + action +
                        " at protected position " + engine::pos_to_string(pos) + " with a bucket");
  server().record_protection_violation(pos, name);
  return true;
}

std::optional<ItemStack> Bucket::take(ItemStack /*itemstack*/, ObjectRef user,
                                      const PointedThing& pointed) {
  if (pointed.is_object()) {
    engine::ToolCapabilities caps;  // a bare punch: no damage groups
    caps.full_punch_interval = 1.0;
    ObjectRef target(&server().objects(), pointed.object);
    target.punch(user, 1.0, caps, std::nullopt);
    // Read again after the punch, because the target's handler may have changed what the user
    // holds and the older stack would overwrite that.
    return user.get_wielded_item();
  }
  if (!pointed.is_node()) return std::nullopt;

  engine::Map& map = server().map();
  const Node node = map.get_node(pointed.under);
  const auto it = liquids.find(node.name);
  const int item_count = user.valid() ? user.get_wielded_item().count() : 0;

  // Flowing nodes are in the map too, so the name must also equal the source; flowing liquid is
  // punched instead.
  if (it != liquids.end() && it->second.itemname && node.name == it->second.source) {
    const Liquid liquid = it->second;  // a copy: node callbacks run below
    if (refuse_protected(pointed.under, player_name(user), "take " + node.name))
      return std::nullopt;

    ItemStack giving_back(*liquid.itemname);
    if (item_count > 1) {
      // The filled bucket goes beside the empty ones, or to the ground when there is no room.
      engine::Inventory* inv = user.get_inventory();
      const ItemStack filled(*liquid.itemname);
      if (inv && inv->room_for_item("main", filled, server().content())) {
        inv->add_item("main", filled, server().content());
      } else {
        engine::Vec3 at = user.get_pos();
        // Rounds the height to the nearest whole node: 0.5 becomes 1, 4.4 becomes 4.
        at.y = std::floor(at.y + 0.5);
        server().core().add_item(at, filled);
      }
      // With 5 in hand, 4 empty buckets stay there and the filled one has gone elsewhere.
      giving_back = ItemStack("bucket:bucket_empty", item_count - 1);
    }

    // Looks one node around, diagonals included, for another source. This has to come before the
    // taken node is replaced.
    const bool renewed =
        liquid.force_renew && map.find_node_near(pointed.under, 1, {liquid.source});
    if (!renewed) map.add_node(pointed.under, Node("air"));
    return giving_back;
  }

  // Anything else is punched: the node's own handler may answer the bucket (and may replace
  // what the user holds, which must survive).
  const NodeDef* def = server().content().find_node(node.name);
  if (!def) return std::nullopt;
  if (def->on_punch)
    def->on_punch(pointed.under, node, user, pointed);
  else
    server().core().node_punch(pointed.under, node, user, pointed);
  if (!user.valid()) return std::nullopt;
  return user.get_wielded_item();
}

std::optional<ItemStack> Bucket::pour(const std::string& source, ItemStack itemstack,
                                      ObjectRef user, const PointedThing& pointed) {
  if (!pointed.is_node()) return std::nullopt;
  engine::Map& map = server().map();
  engine::ContentRegistry& content = server().content();

  // The pointed node's own right-click comes first; if it answers, nothing is poured.
  if (auto handled = engine::rightclick_pointed_node(server(), user, itemstack, pointed))
    return handled;
  const Node under = map.get_node(pointed.under);
  const NodeDef* under_def = content.find_node(under.name);

  Pos target = pointed.under;
  if (!under_def || !under_def->buildable_to) {
    target = pointed.above;
    // A position that is not loaded has no node here and counts as blocked, so the full bucket is
    // returned unchanged.
    const std::optional<Node> above = map.get_node_or_nil(target);
    const NodeDef* above_def = above ? content.find_node(above->name) : nullptr;
    if (!above_def || !above_def->buildable_to) return itemstack;
  }

  // Checked only once the target is settled: pointing at the top of stone at (0,5,0) asks about
  // (0,6,0).
  if (refuse_protected(target, player_name(user), "place " + source)) return std::nullopt;
  map.set_node(target, Node(source));
  return ItemStack("bucket:bucket_empty");
}

}  // namespace bucket
