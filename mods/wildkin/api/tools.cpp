// Capture and handling tools: the net and the crate that carry an animal with its static
// data, the nametag and its naming form "wildkin:set_name", the saddle, the shears and the
// cat toy, with their recipes.
//
// An animal lives in exactly one place at a time: its entity is removed only once its data
// is in the item, and the stored data is cleared only once a new entity has been made from it.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/entity_def.h"
#include "engine/content/inventory.h"
#include "engine/content/node_def.h"
#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/core/translator.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/node_meta.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::ItemStack;
using engine::ObjectRef;
using engine::Pos;
using engine::Vec3;

namespace {

constexpr const char* GREY = "#a9a9a9";
constexpr const char* NAMING_FORM = "wildkin:set_name";
constexpr const char* CRATE = "wildkin:crate";

// Entities of this package and of its sibling package may be caught.
bool is_capturable(const std::string& entity_name) {
  return entity_name.rfind("wildkin:", 0) == 0 || entity_name.rfind("skorrel:", 0) == 0;
}

// The first line of the stack's description.
std::string short_description(const ItemStack& stack, const engine::ContentRegistry& reg) {
  const std::string desc = stack.get_description(reg);
  const size_t nl = desc.find('\n');
  return nl == std::string::npos ? desc : desc.substr(0, nl);
}

std::string title(std::string_view name) { return Wildkin::correct_name(name).value_or(""); }

void shaped(engine::Server& server, const std::string& output,
            std::vector<std::vector<std::string>> rows) {
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Shaped;
  r.output = output;
  r.recipe = std::move(rows);
  server.content().crafts().register_craft(std::move(r));
}

// The naming form, the tag's current name filled in.
std::string naming_form(const engine::Translator& S, const std::string& current) {
  return "size[8,3]field[0.5,1;7.5,0;name;" + engine::formspec_escape(S("Enter name:")) + ";" +
         engine::formspec_escape(current) + "]button_exit[2.5,2;3,1;set_name;" +
         engine::formspec_escape(S("Set Name")) + "]";
}

// Releases the stored animal from a net or crate's metadata at `pos`; true when a new entity
// was made (only then may the caller clear the stored data). The stored name is item or node
// metadata: only a kind that could have been caught comes out.
bool release(engine::Server& server, const std::string& mob, const std::string& staticdata, Vec3 pos) {
  const engine::EntityDef* def = server.content().find_entity(mob);
  if (!def || !is_capturable(mob)) return false;
  if (mob.rfind("wildkin:", 0) == 0 && !def->ext.get<movari::MobKind>()) return false;
  pos.y += std::fabs(def->initial_properties.collisionbox.min.y);
  return server.objects().add_entity(pos, mob, staticdata).valid();
}

}  // namespace

// ---- Capture ----

std::optional<ItemStack> Wildkin::mob_storage_use(ItemStack stack, ObjectRef player,
                                                  const engine::PointedThing& pointed) {
  const engine::Translator S("wildkin");
  if (!pointed.is_object() || !player.valid()) return std::nullopt;
  ObjectRef target = server().objects().ref(pointed.object);
  if (!target.valid() || target.is_player()) return std::nullopt;
  const std::string entity_name = target.get_entity_name();
  if (!is_capturable(entity_name)) return std::nullopt;
  // The knot of a tie and a thrown egg carry this package's prefix but are no animals: a
  // caught knot would leave its animal tied with nothing to untie it, its lasso gone.
  if (entity_name.rfind("wildkin:", 0) == 0 && !movari::Movari::get_mob(target))
    return std::nullopt;
  engine::ContentRegistry& reg = server().content();
  const std::string desc = short_description(stack, reg);

  if (stack.count() > 1) {
    // One of a stack goes to the inventory first: only a single item holds an animal.
    engine::Inventory* inv = player.get_inventory();
    const ItemStack one = stack.peek_item(1);
    if (inv && inv->room_for_item("main", one, reg)) {
      stack.take_item(1);
      player.set_wielded_item(stack);
      inv->add_item("main", one, reg);
    }
    return stack;
  }

  const std::string stored = stack.meta().get_string("mob");
  if (!stored.empty()) {
    server().feedback().chat_send_player(
        player.get_player_name(), S("This @1 already contains a @2", desc, title(stored)));
    return std::nullopt;
  }

  engine::Entity* entity = target.get_entity();
  if (!entity) return std::nullopt;
  std::string description = desc + " \n" + engine::colorize(GREY, title(entity_name));
  if (movari::Mob* m = movari::Movari::get_mob(target)) {
    protect_from_despawn(*m);
    const AnimalState& st = state(*m);
    if (!st.gender.empty()) description += "\n" + engine::colorize(GREY, title(st.gender));
    if (auto it = st.trust.find(player.get_player_name()); it != st.trust.end())
      description += "\n" + engine::colorize(GREY, S(" Trust: @1", it->second));
  }
  const std::string staticdata = entity->get_staticdata();
  stack.meta().set_string("mob", entity_name);
  stack.meta().set_string("staticdata", staticdata);
  stack.meta().set_string("description", description);
  player.set_wielded_item(stack);
  // A rider gets off first: the animal goes into the item, the player stays in the world.
  if (movari::Mob* m = movari::Movari::get_mob(target); m && state(*m).rider.valid())
    mount(*m, state(*m).rider);
  target.remove();
  return stack;
}

// ---- Registration ----

namespace {

// The tools that only other parts of the package react to (the horse, the sheep, the cat).
struct PlainTool {
  const char* name;
  const char* description;
  const char* image;
  const char* wield_image;  // "" = the inventory image
  int stack_max;            // 0 = the engine's default
  bool tool;                // a tool (wears) rather than a craft item
  engine::Groups groups;
};

const PlainTool PLAIN_TOOLS[] = {
    {"wildkin:saddle", "Saddle", "wildkin_saddle.png", "", 0, false, {}},
    {"wildkin:shears", "Shears", "wildkin_shears.png", "", 0, true, {{"flammable", 2}}},
    {"wildkin:cat_toy",
     "Cat Toy",
     "wildkin_cat_toy.png",
     "wildkin_cat_toy.png^[transformFYR90",
     1,
     false,
     {}},
};

// A shaped recipe; "T" in a row stands for a thread, and such a recipe is registered once for
// each kind of thread.
struct ToolRecipe {
  const char* output;
  std::vector<std::vector<std::string>> rows;
};

const char* const THREADS[] = {"group:thread", "farming:string"};

const ToolRecipe THREAD_RECIPES[] = {
    {"wildkin:cat_toy",
     {{"", "", "T"}, {"", "group:stick", "T"}, {"group:stick", "", "group:feather"}}},
    {"wildkin:net", {{"T", "", "T"}, {"T", "", "T"}, {"group:stick", "T", ""}}},
    {"wildkin:saddle",
     {{"group:leather", "group:leather", "group:leather"},
      {"group:leather", "default:steel_ingot", "group:leather"},
      {"T", "", "T"}}},
};

const ToolRecipe RECIPES[] = {
    {"wildkin:crate",
     {{"group:wood", "group:wood", "group:wood"},
      {"group:wood", "wildkin:net", "group:wood"},
      {"group:wood", "group:wood", "group:wood"}}},
    {"wildkin:shears",
     {{"", "default:steel_ingot", ""}, {"", "group:leather", "default:steel_ingot"}}},
};

// The recipe's rows with every "T" replaced by the thread.
std::vector<std::vector<std::string>> with_thread(std::vector<std::vector<std::string>> rows,
                                                  const std::string& thread) {
  for (auto& row : rows)
    for (std::string& cell : row)
      if (cell == "T") cell = thread;
  return rows;
}

void register_plain_tools(engine::ContentRegistry& content) {
  const engine::Translator S("wildkin");
  for (const PlainTool& t : PLAIN_TOOLS) {
    engine::ItemDef def;
    def.description = S(t.description);
    def.inventory_image = t.image;
    if (*t.wield_image) def.wield_image = t.wield_image;
    if (t.stack_max > 0) def.stack_max = t.stack_max;
    def.groups = t.groups;
    if (t.tool)
      content.register_tool(t.name, std::move(def));
    else
      content.register_craftitem(t.name, std::move(def));
  }
}

void register_recipes(engine::Server& server) {
  for (const char* thread : THREADS)
    for (const ToolRecipe& r : THREAD_RECIPES)
      shaped(server, r.output, with_thread(r.rows, thread));
  for (const ToolRecipe& r : RECIPES) shaped(server, r.output, r.rows);
}

// The net: catches with its secondary use, lets the animal out where it is placed.
void register_net(Wildkin& wk) {
  const engine::Translator S("wildkin");
  engine::ItemDef net;
  net.description = S("Animal Net");
  net.inventory_image = "wildkin_net.png";
  net.stack_max = 1;
  net.on_secondary_use = [&wk](ItemStack stack, ObjectRef user,
                               const engine::PointedThing& pointed) {
    return wk.mob_storage_use(std::move(stack), user, pointed);
  };
  net.on_place = [&wk](ItemStack stack, ObjectRef placer,
                       const engine::PointedThing& pointed) -> std::optional<ItemStack> {
    if (!pointed.is_node()) return stack;
    engine::Server& server = wk.server();
    const engine::Node under = server.map().get_node(pointed.under);
    if (const engine::NodeDef* ndef = server.content().find_node(under.name);
        ndef && ndef->on_rightclick)
      return ndef->on_rightclick(pointed.under, under, placer, stack, pointed);
    const std::string name = placer.valid() ? placer.get_player_name() : "";
    if (server.is_protected(pointed.above, name)) return stack;
    const std::string mob = stack.meta().get_string("mob");
    if (mob.empty() ||
        !release(server, mob, stack.meta().get_string("staticdata"), Vec3(pointed.above)))
      return stack;
    stack.meta().remove("mob");
    stack.meta().remove("staticdata");
    stack.meta().set_string("description", engine::Translator("wildkin")("Animal Net"));
    return stack;
  };
  wk.server().content().register_craftitem("wildkin:net", std::move(net));
}

// Opening a placed crate: the animal comes out on top, where there is room.
ItemStack open_crate(Wildkin& wk, Pos pos, ObjectRef clicker, ItemStack stack) {
  engine::Server& server = wk.server();
  const std::string name = clicker.valid() ? clicker.get_player_name() : "";
  if (server.is_protected(pos, name)) return stack;
  engine::NodeMetaRef meta = server.map().get_meta(pos);
  const std::string mob = meta.get_string("mob");
  if (mob.empty()) return stack;
  const Pos above = pos + Pos{0, 1, 0};
  if (wk.movari().get_node_def(above).walkable) return stack;
  if (!release(server, mob, meta.get_string("staticdata"), Vec3(above))) return stack;
  meta.remove("mob");
  meta.remove("infotext");
  meta.remove("staticdata");
  meta.set_string("description", engine::Translator("wildkin")("Animal Crate"));
  return stack;
}

// An explosion throws a crate holding an animal out on its own, animal inside: explosion
// drops are merged by item name, which would keep the data of only one crate (or none).
std::vector<ItemStack> blast_crate(Wildkin& wk, Pos pos) {
  engine::Map& map = wk.server().map();
  engine::NodeMetaRef meta = map.get_meta(pos);
  ItemStack item(CRATE, 1);
  if (meta.get_string("mob").empty()) {
    map.remove_node(pos);
    return {item};
  }
  for (const char* key : {"mob", "staticdata", "description"})
    item.meta().set_string(key, meta.get_string(key));
  // No item in the world, no removal: the animal stays in the crate that stands.
  if (!wk.drop_item(Vec3(pos), item).valid()) return {};
  map.remove_node(pos);
  return {};
}

// The crate: an item that catches like the net, a node that holds the animal.
void register_crate(Wildkin& wk) {
  const engine::Translator S("wildkin");
  engine::NodeDef crate;
  crate.description = S("Animal Crate");
  crate.tiles = {"wildkin_crate.png", "wildkin_crate.png", "wildkin_crate_side.png"};
  crate.stack_max = 1;
  crate.groups = {{"choppy", 2}};
  crate.on_secondary_use = [&wk](ItemStack stack, ObjectRef user,
                                 const engine::PointedThing& pointed) {
    return wk.mob_storage_use(std::move(stack), user, pointed);
  };
  crate.after_place_node = [&wk](Pos pos, ObjectRef placer, ItemStack& stack,
                                 const engine::PointedThing&) {
    const std::string mob = stack.meta().get_string("mob");
    if (mob.empty()) return false;
    engine::NodeMetaRef meta = wk.server().map().get_meta(pos);
    meta.set_string("mob", mob);
    meta.set_string("staticdata", stack.meta().get_string("staticdata"));
    meta.set_string("description", stack.meta().get_string("description"));
    meta.set_string("infotext", engine::Translator("wildkin")("Contains a @1", title(mob)));
    // The item is used up here in every mode: a crate kept in the hand would hold the same
    // animal as the node.
    stack.take_item(1);
    if (placer.valid()) placer.set_wielded_item(stack);
    return true;
  };
  crate.on_rightclick = [&wk](Pos pos, const engine::Node&, ObjectRef clicker, ItemStack stack,
                              const engine::PointedThing&) {
    return open_crate(wk, pos, clicker, std::move(stack));
  };
  crate.preserve_metadata = [](Pos, const engine::Node&, const engine::NodeMetaSnapshot& old,
                               std::vector<ItemStack>& drops) {
    for (ItemStack& drop : drops) {
      if (drop.name() != "wildkin:crate") continue;
      for (const char* key : {"mob", "staticdata", "description"})
        drop.meta().set_string(key, old.get_string(key));  // "" removes the key
    }
  };
  crate.on_blast = [&wk](Pos pos, double) { return blast_crate(wk, pos); };
  wk.server().content().register_node(CRATE, std::move(crate));
}

// A crate holding an animal always lands somewhere: a drop handler that only fills the
// digger's inventory (the creative one) would lose it when "main" has no room, so such a
// crate goes into the world beside the node instead. Wrapped once every package has wrapped
// the handler at load.
void keep_stranded_crates(Wildkin& wk) {
  wk.on_all_loaded([&wk] {
    engine::Server& server = wk.server();
    auto kept = server.core().handle_node_drops;
    server.core().handle_node_drops = [&wk, kept](Pos pos, const std::vector<ItemStack>& drops,
                                                  ObjectRef digger) {
      engine::Inventory* inv = digger.valid() ? digger.get_inventory() : nullptr;
      std::vector<ItemStack> rest;
      for (const ItemStack& item : drops) {
        const bool stranded = inv && item.name() == CRATE &&
                              !item.meta().get_string("mob").empty() &&
                              !inv->room_for_item("main", item, wk.server().content());
        if (stranded && wk.drop_item(Vec3(pos), item).valid()) continue;
        rest.push_back(item);
      }
      if (kept) kept(pos, rest, digger);
    };
  });
}

// A submission of the naming form: the name goes onto the nametag in hand.
bool receive_name(Wildkin& wk, ObjectRef player, const std::string& formname,
                  const engine::FormFields& fields) {
  if (formname != NAMING_FORM) return false;
  if (!player.valid() || !player.is_player()) return true;
  const std::string name = player.get_player_name();
  auto pending = wk.pending_nametags.find(name);
  if (pending == wk.pending_nametags.end()) return true;
  if (auto field = fields.find("name"); field != fields.end()) {
    const std::string text = engine::utf8_truncate(field->second, Wildkin::MAX_NAMETAG_BYTES);
    // The name goes onto the nametag in the hand now: the stack remembered when the form
    // opened may have been moved or used since, and writing it back would make tags out of
    // nothing or replace whatever is held now.
    ItemStack held = player.get_wielded_item();
    if (held.name() == "wildkin:nametag") {
      held.meta().set_string("name", text);
      held.meta().set_string("description", text);
      player.set_wielded_item(held);
    }
  }
  const auto enter = fields.find("key_enter_field");
  if (fields.count("quit") || fields.count("key_enter") ||
      (enter != fields.end() && enter->second == "name"))
    wk.pending_nametags.erase(name);
  return true;
}

// The nametag: its secondary use opens the naming form.
void register_nametag(Wildkin& wk) {
  const engine::Translator S("wildkin");
  engine::ItemDef tag;
  tag.description = S("Nametag");
  tag.inventory_image = "wildkin_nametag.png";
  tag.on_secondary_use = [&wk](ItemStack stack, ObjectRef user,
                               const engine::PointedThing& pointed) -> std::optional<ItemStack> {
    // Pointing at an animal: the animal's own right-click puts a named tag on it.
    if (pointed.is_object() || !user.valid() || !user.is_player()) return std::nullopt;
    const std::string name = user.get_player_name();
    const engine::Translator S("wildkin");
    const std::string current = stack.meta().get_string("name");
    wk.pending_nametags[name] = std::move(stack);
    wk.server().show_formspec(name, NAMING_FORM, naming_form(S, current));
    return std::nullopt;
  };
  wk.server().content().register_craftitem("wildkin:nametag", std::move(tag));

  wk.server().hooks().player_receive_fields.add(
      [&wk](ObjectRef player, const std::string& formname, const engine::FormFields& fields) {
        return receive_name(wk, player, formname, fields);
      },
      "wildkin");
  wk.server().hooks().leaveplayer.add(
      [&wk](ObjectRef player, bool) { wk.pending_nametags.erase(player.get_player_name()); },
      "wildkin");
}

}  // namespace

void Wildkin::register_tools() {
  register_net(*this);
  register_crate(*this);
  keep_stranded_crates(*this);
  register_nametag(*this);
  register_plain_tools(server().content());
  register_recipes(server());
}

}  // namespace wildkin
