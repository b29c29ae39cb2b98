// register_bed: the two halves with their placement, removal, rotation and dig test, the
// alias and the recipe.

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/placement.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/beds/beds.h"
#include "mods/default/default.h"

namespace beds {

namespace {

// Sets a flag for the lifetime of the guard.
class FlagGuard {
 public:
  // Remembers the earlier value instead of assuming false, so a guard made inside another one
  // leaves the flag set when it ends. The destructor also runs on early returns and exceptions.
  explicit FlagGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~FlagGuard() { flag_ = old_; }
  // A copy would restore the flag a second time, possibly after other code had changed it.
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool& flag_;
  bool old_;
};

}  // namespace

// Tests both positions before writing either, so a refusal leaves the world untouched and gives
// the stack back unreduced. The one exception to placing is a pointed node with its own
// right-click action, which takes over unless the player sneaks.
engine::ItemStack Beds::place_bed(const std::string& name, engine::ItemStack itemstack,
                                  engine::ObjectRef placer, const engine::PointedThing& pointed) {
  if (!pointed.is_node()) return itemstack;
  engine::Map& map = server().map();
  engine::ContentRegistry& content = server().content();

  const engine::Pos under = pointed.under;
  const std::optional<engine::Node> under_node = map.get_node_or_nil(under);
  // An unavailable or unknown node leaves this null, which skips the right-click and makes the bed
  // go to `above`.
  const engine::NodeDef* under_def = under_node ? content.find_node(under_node->name) : nullptr;

  const bool sneaking = placer.valid() && placer.is_player() && placer.get_player_control().sneak;
  if (under_def && under_def->on_rightclick && !sneaking)
    return under_def->on_rightclick(under, *under_node, placer, itemstack, pointed);

  // A replaceable node that was pointed at is built over; otherwise the foot goes on the face that
  // was pointed at.
  const engine::Pos foot = under_def && under_def->buildable_to ? under : pointed.above;
  const std::string player_name = placer.valid() ? placer.get_player_name() : std::string();

  // Both halves: not protected against the placer, and a known node that may be replaced.
  auto usable = [&](engine::Pos p) {
    // A violation is recorded just for players without the bypass privilege. A node that is not
    // loaded or not registered counts as unusable too.
    if (server().is_protected(p, player_name) &&
        !server().privileges().has_priv(player_name, "protection_bypass")) {
      server().record_protection_violation(p, player_name);
      return false;
    }
    const std::optional<engine::Node> node = map.get_node_or_nil(p);
    const engine::NodeDef* def = node ? content.find_node(node->name) : nullptr;
    return def != nullptr && def->buildable_to;
  };
  if (!usable(foot)) return itemstack;

  // The head lies one node from the foot in the direction the placer looks; without a placer,
  // facing 0 is used.
  const int facing = placer.valid() ? engine::dir_to_facedir(placer.get_look_dir()) : 0;
  const engine::Pos head = foot + engine::facedir_to_dir(uint8_t(facing));
  if (!usable(head)) return itemstack;

  // Both halves get the same param2. `destruct_half` and `rotate_bed` rely on that to find the
  // other half and to recognise it as part of the same bed.
  map.set_node(foot, engine::Node(name + "_bottom", 0, uint8_t(facing)));
  map.set_node(head, engine::Node(name + "_top", 0, uint8_t(facing)));
  if (!server().is_creative_enabled(player_name)) itemstack.take_item(1);
  return itemstack;
}

// Runs for whichever half is being removed and takes the other one with it. It reads the facing
// from the node at `at`, so it must be called while that half is still in the map.
void Beds::destruct_half(engine::Pos at, bool is_head) {
  // Removing the other half below calls this method again for that half. The flag ends that inner
  // call at once; without it the two halves would keep removing each other.
  if (rewriting_) return;
  engine::Map& map = server().map();
  const engine::Node node = map.get_node(at);
  const engine::Pos dir = engine::facedir_to_dir(node.param2);
  // The facing points from foot to head, so the foot is found by going backwards from the head.
  const engine::Pos other = is_head ? at - dir : at + dir;

  // Only this bed's own other half goes with it: whatever else stands there (a half of
  // another bed, a chest) is left alone.
  const engine::Node other_node = map.get_node(other);
  const engine::NodeDef* other_def = server().content().find_node(other_node.name);
  // The "bed" group is 1 for a foot and 2 for a head, so the opposite rating is wanted here.
  // Comparing param2 also rules out a neighbour: a foot with param2 0 does not match a head with
  // param2 1.
  if (other_def && engine::group_rating(other_def->groups, "bed") == (is_head ? 1 : 2) &&
      other_node.param2 == node.param2) {
    {
      // The inner scope drops the flag before the falling check, so a bed half removed from there
      // would still get its full cleanup.
      FlagGuard guard(rewriting_);
      map.remove_node(other);
    }
    server().objects().check_for_falling(other);
  }
  // The inner call for the other half returned before reaching this point, so the spawns of both
  // positions are cleared here.
  remove_spawns_at(at);
  remove_spawns_at(other);
}

// Turns the bed around its foot: `at` stays where it is and the head swings to a new neighbour.
// All checks come before the first write, so false means that no node was changed.
bool Beds::rotate_bed(const std::string& name, engine::Pos at, const engine::Node& node,
                      engine::ObjectRef user, int new_param2) {
  engine::Map& map = server().map();
  engine::ContentRegistry& content = server().content();
  const std::string user_name = user.valid() ? user.get_player_name() : std::string();

  const engine::Pos head = at + engine::facedir_to_dir(node.param2);
  const std::optional<engine::Node> head_node = map.get_node_or_nil(head);
  if (!head_node) return false;
  const engine::NodeDef* head_def = content.find_node(head_node->name);
  // What stands at the head position must be a head with the same facing, or the rewrite below
  // would erase something that is not part of this bed.
  if (!head_def || engine::group_rating(head_def->groups, "bed") != 2 ||
      head_node->param2 != node.param2)
    return false;
  if (server().is_protected(head, user_name)) {
    server().record_protection_violation(head, user_name);
    return false;
  }
  // Only the four upright facings: a bed is never tilted.
  if (new_param2 % 32 > 3) return false;

  const engine::Pos new_head = at + engine::facedir_to_dir(uint8_t(new_param2));
  const std::optional<engine::Node> target = map.get_node_or_nil(new_head);
  if (!target) return false;
  const engine::NodeDef* target_def = content.find_node(target->name);
  if (!target_def || !target_def->buildable_to) return false;
  if (server().is_protected(new_head, user_name)) {
    server().record_protection_violation(new_head, user_name);
    return false;
  }

  // The bed is rewritten as a whole: the halves' removal callbacks stay out of it.
  FlagGuard guard(rewriting_);
  // Without the guard, clearing the head would run `destruct_half`, which would remove the foot as
  // well. Its early return also means that the spawns stay in place through a turn. The guard
  // lasts until the function returns and so covers all three writes.
  map.set_node(head, engine::Node("air"));
  map.set_node(at, engine::Node(node.name, node.param1, uint8_t(new_param2)));
  map.set_node(new_head, engine::Node(name + "_top", 0, uint8_t(new_param2)));
  return true;
}

// The bottom half is the item players hold and carries the placing, right-click and rotation
// handlers; the top is a companion node that finds its way back to the foot. The handlers capture
// `this`, so the `Beds` object must outlive their use by the registry.
void Beds::register_bed(const std::string& name, const BedDef& def) {
  engine::ContentRegistry& content = server().content();
  const engine::NodeSounds sounds =
      def.sounds ? *def.sounds : default_::Default::node_sound_wood_defaults();

  engine::NodeDef bottom;
  bottom.description = def.description;
  bottom.inventory_image = def.inventory_image;
  bottom.wield_image = def.wield_image;
  bottom.drawtype = "nodebox";
  bottom.tiles = def.tiles.bottom;
  bottom.use_texture_alpha = "clip";
  bottom.paramtype = "light";
  bottom.paramtype2 = "facedir";
  bottom.is_ground_content = false;
  bottom.stack_max = 1;
  // The "bed" rating of 1 here and 2 on the top is how the halves are told apart, so the two
  // values must change together with the checks in `destruct_half` and `rotate_bed`.
  bottom.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"bed", 1}};
  bottom.sounds = sounds;
  bottom.node_box = engine::NodeBox::of_fixed(def.nodebox.bottom);
  bottom.selection_box = engine::NodeBox::of_fixed({def.selectionbox});
  // `name` is captured by value because the parameter is a reference that may be gone when a bed
  // is placed.
  bottom.on_place = [this, name](engine::ItemStack stack, engine::ObjectRef placer,
                                 const engine::PointedThing& pointed) {
    return std::optional<engine::ItemStack>(place_bed(name, std::move(stack), placer, pointed));
  };
  bottom.on_destruct = [this](engine::Pos p) { destruct_half(p, false); };
  bottom.on_rightclick = [this](engine::Pos p, const engine::Node&, engine::ObjectRef clicker,
                                engine::ItemStack stack, const engine::PointedThing&) {
    on_rightclick(p, clicker);
    // Using a bed consumes nothing, so the held stack goes back as it came.
    return stack;
  };
  bottom.on_rotate.kind = engine::RotateRule::Kind::Custom;
  bottom.on_rotate.fn = [this, name](engine::Pos p, const engine::Node& node,
                                     engine::ObjectRef user, int, int new_param2) {
    // The bed turns both halves itself, or refuses.
    return rotate_bed(name, p, node, user, new_param2) ? engine::RotateRule::Outcome::TurnedItself
                                                       : engine::RotateRule::Outcome::Refuse;
  };
  bottom.can_dig = [this](engine::Pos p, engine::ObjectRef) { return can_dig(p); };
  content.register_node(name + "_bottom", std::move(bottom));

  engine::NodeDef top;
  top.drawtype = "nodebox";
  top.tiles = def.tiles.top;
  top.use_texture_alpha = "clip";
  top.paramtype = "light";
  top.paramtype2 = "facedir";
  top.is_ground_content = false;
  top.pointable = false;
  top.groups = {{"choppy", 2},
                {"oddly_breakable_by_hand", 2},
                {"flammable", 3},
                {"bed", 2},
                {"not_in_creative_inventory", 1}};
  top.sounds = sounds;
  // The top is not an item of its own, so digging it yields the bottom, the same item that places
  // a whole bed.
  top.drop = engine::NodeDrop::of_text(name + "_bottom");
  top.node_box = engine::NodeBox::of_fixed(def.nodebox.top);
  top.on_destruct = [this](engine::Pos p) { destruct_half(p, true); };
  top.can_dig = [this](engine::Pos p, engine::ObjectRef) {
    const engine::Node head = server().map().get_node(p);
    // `can_dig` is asked about the foot for both halves, so they give the same answer. A head at
    // (5,0,5) with direction (1,0,0) asks about (4,0,5).
    return can_dig(p - engine::facedir_to_dir(head.param2));
  };
  content.register_node(name + "_top", std::move(top));

  // The plain name stands for the bottom half, which lets the recipe below name it as its output.
  content.register_alias(name, name + "_bottom");

  engine::CraftRecipe recipe;
  recipe.type = engine::CraftRecipe::Type::Shaped;
  recipe.output = name;
  recipe.recipe = def.recipe;
  content.crafts().register_craft(std::move(recipe));
}

}  // namespace beds
