// The `toaster` unit: the toaster's four states (the empty one is registered again, plain, by
// the kitchen unit, and that one is in force), the bread slice, the toast, the knife and the
// recipe that cuts bread into slices. The state lives in the node's name alone; the six
// seconds of toasting are a deferred call, and a toaster found toasting when its block loads
// is given a fresh one, so it never stays stuck.

#include <optional>

#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/appliances.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

using engine::Aabb;
using engine::ItemStack;
using engine::Node;
using engine::NodeDef;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;

namespace {

// A toaster body in the back half of the cell, the lever on its left side.
const Aabb kBody{-0.1875, -0.5, 0.0, 0.1875, -0.125, 0.375};
const Aabb kLeverUp{-0.25, -0.25, 0.125, -0.1875, -0.1875, 0.25};
const Aabb kLeverDown{-0.25, -0.4375, 0.125, -0.1875, -0.375, 0.25};
const Aabb kSliceA{-0.125, -0.125, 0.0625, -0.0625, 0.0, 0.3125};
const Aabb kSliceB{0.0625, -0.125, 0.0625, 0.125, 0.0, 0.3125};

// The loaded states: not ground content, and players walk through them.
NodeDef loaded_toaster(std::string description, std::vector<engine::TileDef> tiles,
                       std::vector<Aabb> boxes, engine::Groups groups) {
  NodeDef d = HollinFurniture::box_node(std::move(description), std::move(tiles), std::move(boxes),
                                        std::move(groups));
  d.is_ground_content = false;
  d.walkable = false;
  return d;
}

}  // namespace

NodeDef plain_toaster_def(std::string description) {
  return HollinFurniture::box_node(
      std::move(description),
      {"hf_toas_top.png", "hf_toas_bottom.png", "hf_toas_right.png", "hf_toas_left.png",
       "hf_toas_back.png", "hf_toas_front.png"},
      {kBody, kLeverUp}, {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}});
}

void HollinFurniture::load_toaster() {
  engine::ContentRegistry& content = server().content();
  const std::string toaster = node_name("toaster");
  const std::string with_slices = node_name("toaster_with_breadslice");
  const std::string toasting = node_name("toaster_toasting_breadslice");
  const std::string with_toast = node_name("toaster_with_toast");

  // The farming package's own slice and toast take the place of ours when it has them.
  auto registered = [&](const std::string& name) {
    const engine::ItemDef* def = content.find_item(name);
    return def && def->name == name;
  };
  const bool farming_slice = registered("farming:bread_slice");
  const bool farming_toast = registered("farming:toast");
  const std::string toast_item = farming_toast ? "farming:toast" : node_name("toast");

  register_furniture_node("toaster", plain_toaster_def(S("Toaster")));

  engine::NodeDef loaded = loaded_toaster(
      S("Toaster with Breadslice"),
      {"hf_toas_top_bread.png", "hf_toas_bottom.png", "hf_toas_right_bread.png",
       "hf_toas_left_bread.png", "hf_toas_back_bread.png", "hf_toas_front_bread.png"},
      {kBody, kLeverUp, kSliceA, kSliceB}, {{"not_in_creative_inventory", 1}});
  loaded.diggable = false;

  engine::NodeDef busy = loaded_toaster(
      S("Toaster Toasting Slice of Bread"),
      {"hf_toas_top_bread_on.png", "hf_toas_bottom.png", "hf_toas_right_bread.png",
       "hf_toas_left_toast_side.png", "hf_toas_back_side.png", "hf_toas_front_side.png"},
      {kBody, kLeverDown}, {{"not_in_creative_inventory", 1}});
  busy.diggable = false;

  engine::NodeDef done = loaded_toaster(
      S("Toaster with Toast"),
      {"hf_toas_top_toast.png", "hf_toas_bottom.png", "hf_toas_right_toast.png",
       "hf_toas_left_toast.png", "hf_toas_back_toast.png", "hf_toas_front_toast.png"},
      {kBody, kLeverUp, kSliceA, kSliceB}, {{"snappy", 3}, {"not_in_creative_inventory", 1}});

  // The toast pops up only where the toasting toaster still stands: a toaster blown up or
  // replaced in the meantime is left as it is now.
  auto finish = [this, toasting, with_toast](Pos pos) {
    const std::optional<Node> n = server().map().get_node_or_nil(pos);
    if (n && n->name == toasting)
      server().map().set_node(pos, Node(with_toast, n->param1, n->param2));
  };
  auto start_toasting = [this, finish](Pos pos) {
    server().after(6.0, [finish, pos] { finish(pos); });
  };

  loaded.on_punch = [this, toasting, start_toasting](Pos pos, const Node& node, ObjectRef,
                                                     const PointedThing&) {
    server().map().set_node(pos, Node(toasting, node.param1, node.param2));
    start_toasting(pos);
    engine::SoundParams where;
    where.pos = engine::Vec3(pos);
    where.gain = 1.0;
    where.max_hear_distance = 5;
    server().feedback().sound_play({"toaster", 1.0}, where);
  };

  done.on_punch = [this, toaster, toast_item](Pos pos, const Node& node, ObjectRef puncher,
                                              const PointedThing&) {
    if (!puncher.valid() || !puncher.is_player()) return;
    engine::Inventory* inv = puncher.get_inventory();
    const ItemStack two(toast_item, 2);
    if (!inv || !inv->room_for_item("main", two, server().content())) return;
    inv->add_item("main", two, server().content());
    server().map().set_node(pos, Node(toaster, node.param1, node.param2));
  };

  register_furniture_node("toaster_with_breadslice", std::move(loaded));
  register_furniture_node("toaster_toasting_breadslice", std::move(busy));
  register_furniture_node("toaster_with_toast", std::move(done));

  // A toaster saved while toasting has lost its deferred call with the server that armed it.
  engine::LbmDef restart;
  restart.name = node_name("toaster_restart");
  restart.label = "Finish toasting in toasters loaded while toasting";
  restart.nodenames = {toasting};
  restart.run_at_every_load = true;
  restart.action = [start_toasting](Pos pos, const Node&, double) { start_toasting(pos); };
  content.register_lbm(std::move(restart));

  // The slice's use: two slices load the empty toaster; used anywhere else, one is eaten.
  auto eat_slice = engine::item_eat(server(), 2);
  auto slice_use = [this, toaster, with_slices, eat_slice](
                       ItemStack stack, ObjectRef user,
                       const PointedThing& pointed) -> std::optional<ItemStack> {
    if (pointed.is_node()) {
      const Node node = server().map().get_node(pointed.under);
      if (node.name == toaster) {
        const std::string name = user.valid() ? user.get_player_name() : "";
        if (server().is_protected(pointed.under, name)) {
          server().record_protection_violation(pointed.under, name);
          return std::nullopt;
        }
        if (stack.count() < 2) return std::nullopt;
        stack.take_item(2);
        server().map().set_node(pointed.under, Node(with_slices, node.param1, node.param2));
        return stack;
      }
    }
    return eat_slice(std::move(stack), user, pointed);
  };

  if (farming_slice) {
    content.override_item("farming:bread_slice",
                          [&](engine::ItemDef& def) { def.on_use = slice_use; });
    content.register_alias(node_name("breadslice"), "farming:bread_slice");
  } else {
    engine::ItemDef slice;
    slice.description = S("Slice of Bread");
    slice.inventory_image = "hf_breadslice.png";
    slice.groups = {{"flammable", 2}};
    slice.on_use = slice_use;
    content.register_craftitem(node_name("breadslice"), std::move(slice));
  }

  if (farming_toast) {
    content.register_alias(node_name("toast"), "farming:toast");
  } else {
    engine::ItemDef toast;
    toast.description = S("Toast");
    toast.inventory_image = "hf_toast.png";
    toast.groups = {{"flammable", 2}};
    toast.on_use = engine::item_eat(server(), 3);
    content.register_craftitem(node_name("toast"), std::move(toast));
  }

  // The knife only serves in the slicing recipe; its own recipe is with the package's recipes.
  engine::ItemDef knife;
  knife.description = "Knife";
  knife.inventory_image = "hf_knife.png";
  content.register_craftitem(node_name("knife"), std::move(knife));

  if (!farming_slice) {
    engine::CraftRecipe slicing;
    slicing.type = engine::CraftRecipe::Type::Shapeless;
    slicing.output = node_name("breadslice") + " 2";
    slicing.items = {"farming:bread", node_name("knife")};
    slicing.replacements = {{node_name("knife"), node_name("knife")}};
    content.crafts().register_craft(std::move(slicing));
  }
}

}  // namespace hollin_furniture
