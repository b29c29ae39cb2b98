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

void Wildkin::register_tools() {
  const engine::Translator S("wildkin");
  engine::ContentRegistry& content = server().content();

  // ---- Net ----
  engine::ItemDef net;
  net.description = S("Animal Net");
  net.inventory_image = "wildkin_net.png";
  net.stack_max = 1;
  net.on_secondary_use = [this](ItemStack stack, ObjectRef user, const engine::PointedThing& pointed) {
    return mob_storage_use(std::move(stack), user, pointed);
  };
  net.on_place = [this](ItemStack stack, ObjectRef placer,
                        const engine::PointedThing& pointed) -> std::optional<ItemStack> {
    if (!pointed.is_node()) return stack;
    const engine::Node under = server().map().get_node(pointed.under);
    if (const engine::NodeDef* ndef = server().content().find_node(under.name);
        ndef && ndef->on_rightclick)
      return ndef->on_rightclick(pointed.under, under, placer, stack, pointed);
    const std::string name = placer.valid() ? placer.get_player_name() : "";
    if (server().is_protected(pointed.above, name)) return stack;
    const std::string mob = stack.meta().get_string("mob");
    if (mob.empty() ||
        !release(server(), mob, stack.meta().get_string("staticdata"), Vec3(pointed.above)))
      return stack;
    stack.meta().remove("mob");
    stack.meta().remove("staticdata");
    stack.meta().set_string("description", engine::Translator("wildkin")("Animal Net"));
    return stack;
  };
  content.register_craftitem("wildkin:net", std::move(net));

  // ---- Crate ----
  engine::NodeDef crate;
  crate.description = S("Animal Crate");
  crate.tiles = {"wildkin_crate.png", "wildkin_crate.png", "wildkin_crate_side.png"};
  crate.stack_max = 1;
  crate.groups = {{"choppy", 2}};
  crate.on_secondary_use = [this](ItemStack stack, ObjectRef user, const engine::PointedThing& pointed) {
    return mob_storage_use(std::move(stack), user, pointed);
  };
  crate.after_place_node = [this](Pos pos, ObjectRef placer, ItemStack& stack,
                                  const engine::PointedThing&) {
    const std::string mob = stack.meta().get_string("mob");
    if (mob.empty()) return false;
    engine::NodeMetaRef meta = server().map().get_meta(pos);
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
  crate.on_rightclick = [this](Pos pos, const engine::Node&, ObjectRef clicker, ItemStack stack,
                               const engine::PointedThing&) {
    const std::string name = clicker.valid() ? clicker.get_player_name() : "";
    if (server().is_protected(pos, name)) return stack;
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    const std::string mob = meta.get_string("mob");
    if (mob.empty()) return stack;
    const Pos above = pos + Pos{0, 1, 0};
    if (movari().get_node_def(above).walkable) return stack;
    if (!release(server(), mob, meta.get_string("staticdata"), Vec3(above))) return stack;
    meta.remove("mob");
    meta.remove("infotext");
    meta.remove("staticdata");
    meta.set_string("description", engine::Translator("wildkin")("Animal Crate"));
    return stack;
  };
  crate.preserve_metadata = [](Pos, const engine::Node&, const engine::NodeMetaSnapshot& old,
                               std::vector<ItemStack>& drops) {
    for (ItemStack& drop : drops) {
      if (drop.name() != "wildkin:crate") continue;
      for (const char* key : {"mob", "staticdata", "description"})
        drop.meta().set_string(key, old.get_string(key));  // "" removes the key
    }
  };
  // An explosion throws a crate holding an animal out on its own, animal inside: explosion
  // drops are merged by item name, which would keep the data of only one crate (or none).
  crate.on_blast = [this](Pos pos, double) -> std::vector<ItemStack> {
    engine::Map& map = server().map();
    engine::NodeMetaRef meta = map.get_meta(pos);
    ItemStack item(CRATE, 1);
    if (meta.get_string("mob").empty()) {
      map.remove_node(pos);
      return {item};
    }
    for (const char* key : {"mob", "staticdata", "description"})
      item.meta().set_string(key, meta.get_string(key));
    // No item in the world, no removal: the animal stays in the crate that stands.
    if (!server().core().add_item || !server().core().add_item(Vec3(pos), item).valid()) return {};
    map.remove_node(pos);
    return {};
  };
  content.register_node(CRATE, std::move(crate));

  // A crate holding an animal always lands somewhere: a drop handler that only fills the
  // digger's inventory (the creative one) would lose it when "main" has no room, so such a
  // crate goes into the world beside the node instead. Wrapped once every package has
  // wrapped the handler at load.
  on_all_loaded([this] {
    auto kept = server().core().handle_node_drops;
    server().core().handle_node_drops = [this, kept](Pos pos, const std::vector<ItemStack>& drops,
                                                     ObjectRef digger) {
      engine::Inventory* inv = digger.valid() ? digger.get_inventory() : nullptr;
      std::vector<ItemStack> rest;
      for (const ItemStack& item : drops) {
        const bool stranded = inv && item.name() == CRATE &&
                              !item.meta().get_string("mob").empty() &&
                              !inv->room_for_item("main", item, server().content());
        if (stranded && server().core().add_item &&
            server().core().add_item(Vec3(pos), item).valid())
          continue;
        rest.push_back(item);
      }
      if (kept) kept(pos, rest, digger);
    };
  });

  // ---- Nametag ----
  engine::ItemDef tag;
  tag.description = S("Nametag");
  tag.inventory_image = "wildkin_nametag.png";
  tag.on_secondary_use = [this](ItemStack stack, ObjectRef user,
                                const engine::PointedThing& pointed) -> std::optional<ItemStack> {
    // Pointing at an animal: the animal's own right-click puts a named tag on it.
    if (pointed.is_object() || !user.valid() || !user.is_player()) return std::nullopt;
    const std::string name = user.get_player_name();
    const engine::Translator S("wildkin");
    const std::string current = stack.meta().get_string("name");
    pending_nametags[name] = std::move(stack);
    server().show_formspec(name, NAMING_FORM, naming_form(S, current));
    return std::nullopt;
  };
  content.register_craftitem("wildkin:nametag", std::move(tag));

  server().hooks().player_receive_fields.add(
      [this](ObjectRef player, const std::string& formname, const engine::FormFields& fields) {
        if (formname != NAMING_FORM) return false;
        if (!player.valid() || !player.is_player()) return true;
        const std::string name = player.get_player_name();
        auto pending = pending_nametags.find(name);
        if (pending == pending_nametags.end()) return true;
        if (auto field = fields.find("name"); field != fields.end()) {
          const std::string text = engine::utf8_truncate(field->second, MAX_NAMETAG_BYTES);
          // The name goes onto the nametag in the hand now: the stack remembered when the
          // form opened may have been moved or used since, and writing it back would make
          // tags out of nothing or replace whatever is held now.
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
          pending_nametags.erase(name);
        return true;
      },
      "wildkin");
  server().hooks().leaveplayer.add(
      [this](ObjectRef player, bool) { pending_nametags.erase(player.get_player_name()); },
      "wildkin");

  // ---- Saddle, shears, cat toy ----
  engine::ItemDef saddle;
  saddle.description = S("Saddle");
  saddle.inventory_image = "wildkin_saddle.png";
  content.register_craftitem("wildkin:saddle", std::move(saddle));

  engine::ItemDef shears;
  shears.description = S("Shears");
  shears.inventory_image = "wildkin_shears.png";
  shears.groups = {{"flammable", 2}};
  content.register_tool("wildkin:shears", std::move(shears));

  engine::ItemDef toy;
  toy.description = S("Cat Toy");
  toy.inventory_image = "wildkin_cat_toy.png";
  toy.wield_image = "wildkin_cat_toy.png^[transformFYR90";
  toy.stack_max = 1;
  content.register_craftitem("wildkin:cat_toy", std::move(toy));

  // ---- Recipes ----
  for (const char* thread : {"group:thread", "farming:string"}) {
    const std::string t = thread;
    shaped(server(), "wildkin:cat_toy",
           {{"", "", t}, {"", "group:stick", t}, {"group:stick", "", "group:feather"}});
    shaped(server(), "wildkin:net", {{t, "", t}, {t, "", t}, {"group:stick", t, ""}});
    shaped(server(), "wildkin:saddle",
           {{"group:leather", "group:leather", "group:leather"},
            {"group:leather", "default:steel_ingot", "group:leather"},
            {t, "", t}});
  }
  shaped(server(), "wildkin:crate",
         {{"group:wood", "group:wood", "group:wood"},
          {"group:wood", "wildkin:net", "group:wood"},
          {"group:wood", "group:wood", "group:wood"}});
  shaped(server(), "wildkin:shears",
         {{"", "default:steel_ingot", ""}, {"", "group:leather", "default:steel_ingot"}});
}

}  // namespace wildkin
