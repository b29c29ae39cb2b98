// The shared helpers: sound tables, node-inventory drops, digging a column upwards, the
// action log, the owned-node access test and the metadata-copy craft.

#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"

namespace default_ {

using engine::NodeSounds;
using engine::SimpleSound;

namespace {

// Fills an entry the caller left absent.
void fill(std::optional<SimpleSound>& entry, const char* name, double gain) {
  // An entry that is already present is left alone whatever it holds, so the first helper in a
  // chain to fill it decides its sound.
  if (!entry) entry = SimpleSound{name, gain};
}

// Key metadata is player-carried data: read it with tight bounds.
constexpr engine::JsonReadOptions kKeyMetaJson{64 * 1024, 8};

}  // namespace

// ---- log lines ----

LogActor::LogActor(engine::ObjectRef object)
    : name(object.get_player_name()),
      is_player(object.valid() && object.is_player()),
      is_fake_player(object.is_fake_player()) {}

LogPiece::LogPiece(engine::Pos pos) : text_(engine::pos_to_string(pos)), present_(true) {}
LogPiece::LogPiece(engine::Vec3 pos) : text_(engine::pos_to_string(pos)), present_(true) {}

// ---- sound tables ----

NodeSounds Default::node_sound_defaults(NodeSounds t) {
  // The material helpers end here, so these values reach only the entries that neither the caller
  // nor the material has set. `dig` is not among them and stays absent unless someone gave it.
  fill(t.footstep, "", 1.0);
  fill(t.dug, "default_dug_node", 0.25);
  fill(t.place, "default_place_node_hard", 1.0);
  return t;
}

NodeSounds Default::node_sound_stone_defaults(NodeSounds t) {
  fill(t.footstep, "default_hard_footstep", 0.2);
  fill(t.dug, "default_hard_footstep", 1.0);
  // This must follow the fills above: run first, the base helper would take `footstep`, `dug` and
  // `place`, and the material's own sounds would find them occupied. As stone sets no `place`, a
  // stone node gets the base's "default_place_node_hard" at gain 1.0.
  return node_sound_defaults(std::move(t));
}

NodeSounds Default::node_sound_dirt_defaults(NodeSounds t) {
  fill(t.footstep, "default_dirt_footstep", 0.25);
  fill(t.dig, "default_dig_crumbly", 0.4);
  fill(t.dug, "default_dirt_footstep", 1.0);
  fill(t.place, "default_place_node", 1.0);
  return node_sound_defaults(std::move(t));
}

NodeSounds Default::node_sound_sand_defaults(NodeSounds t) {
  fill(t.footstep, "default_sand_footstep", 0.05);
  fill(t.dug, "default_sand_footstep", 0.15);
  fill(t.place, "default_place_node", 1.0);
  return node_sound_defaults(std::move(t));
}

NodeSounds Default::node_sound_gravel_defaults(NodeSounds t) {
  fill(t.footstep, "default_gravel_footstep", 0.25);
  fill(t.dig, "default_gravel_dig", 0.35);
  fill(t.dug, "default_gravel_dug", 1.0);
  fill(t.place, "default_place_node", 1.0);
  return node_sound_defaults(std::move(t));
}

NodeSounds Default::node_sound_wood_defaults(NodeSounds t) {
  fill(t.footstep, "default_wood_footstep", 0.15);
  fill(t.dig, "default_dig_choppy", 0.4);
  fill(t.dug, "default_wood_footstep", 1.0);
  return node_sound_defaults(std::move(t));
}

NodeSounds Default::node_sound_leaves_defaults(NodeSounds t) {
  fill(t.footstep, "default_grass_footstep", 0.45);
  fill(t.dug, "default_grass_footstep", 0.7);
  fill(t.place, "default_place_node", 1.0);
  return node_sound_defaults(std::move(t));
}

NodeSounds Default::node_sound_glass_defaults(NodeSounds t) {
  fill(t.footstep, "default_glass_footstep", 0.3);
  fill(t.dig, "default_glass_footstep", 0.5);
  fill(t.dug, "default_break_glass", 1.0);
  return node_sound_defaults(std::move(t));
}

NodeSounds Default::node_sound_ice_defaults(NodeSounds t) {
  fill(t.footstep, "default_ice_footstep", 0.15);
  fill(t.dig, "default_ice_dig", 0.5);
  fill(t.dug, "default_ice_dug", 0.5);
  return node_sound_defaults(std::move(t));
}

NodeSounds Default::node_sound_metal_defaults(NodeSounds t) {
  fill(t.footstep, "default_metal_footstep", 0.2);
  fill(t.dig, "default_dig_metal", 0.5);
  fill(t.dug, "default_dug_metal", 0.5);
  fill(t.place, "default_place_node_metal", 0.5);
  return node_sound_defaults(std::move(t));
}

NodeSounds Default::node_sound_water_defaults(NodeSounds t) {
  fill(t.footstep, "default_water_footstep", 0.2);
  // Only the footstep is particular to water; `dug` and `place` come from the base helper.
  return node_sound_defaults(std::move(t));
}

NodeSounds Default::node_sound_snow_defaults(NodeSounds t) {
  fill(t.footstep, "default_snow_footstep", 0.2);
  fill(t.dig, "default_snow_footstep", 0.3);
  fill(t.dug, "default_snow_footstep", 0.3);
  fill(t.place, "default_place_node", 1.0);
  return node_sound_defaults(std::move(t));
}

// ---- the part's load ----

void Default::load_functions() {
  log_non_player_actions_ = server().settings().get_bool("log_non_player_actions", false);
}

// ---- node inventories ----

void Default::get_inventory_drops(engine::Pos pos, std::string_view inventory,
                                  std::vector<engine::ItemStack>& drops) {
  // Reading must not give the node metadata it does not have.
  const engine::NodeMeta* meta = server().map().find_meta(pos);
  // A node without metadata, or without a list of that name, leaves `drops` as it was.
  if (!meta) return;
  const engine::InventoryList* list = meta->inventory().get_list(inventory);
  if (!list) return;
  // The stacks are copied and the node's own list is not emptied, so a caller that keeps the node
  // standing would duplicate the items.
  for (const engine::ItemStack& stack : list->items())
    if (!stack.empty()) drops.push_back(stack);
}

// ---- digging a column upwards ----

void Default::dig_up(engine::Pos pos, const engine::Node& node, engine::ObjectRef digger) {
  if (!digger.valid()) return;
  // Reached from inside node_dig in the loop below, when the dug node's after-dig callback calls
  // dig_up again. Position and name must both match, otherwise the call counts as a separate
  // column.
  if (dig_up_.active && pos == dig_up_.current && node.name == dig_up_.name) {
    // The after-dig callback of the node the loop below has just dug: the loop digs the next
    // one itself instead of nesting another call.
    dig_up_.go_on = true;
    return;
  }
  // A column of another kind met while a loop runs gets its own loop; the outer one is
  // restored afterwards.
  struct Restore {
    // `slot` refers to dig_up_ itself while `saved` is a copy taken before the assignment that
    // follows. The destructor puts the copy back on every way out of the function, so after the
    // outermost call `active` is false again.
    DigUpColumn& slot;
    DigUpColumn saved;
    ~Restore() { slot = std::move(saved); }
  } restore{dig_up_, dig_up_};
  dig_up_ = DigUpColumn{true, node.name, pos, false};

  engine::Map& map = server().map();
  // With `pos` at y = 5, the same kind at 6 and 7 and another node at 8, the loop digs 6, then 7,
  // and stops on the name test at 8.
  for (engine::Pos below = pos;;) {
    const engine::Pos above = below + engine::Pos{0, 1, 0};
    engine::Node upper = map.get_node(above);
    if (upper.name != node.name) break;
    // Both fields must be set before node_dig: the nested call recognises its node by `current`,
    // and a `go_on` left true by the previous node would keep the loop going without a request.
    dig_up_.current = above;
    dig_up_.go_on = false;
    // The column ends when the dig fails, or when the callback of the dug node did not ask for
    // more. `go_on` is read only after node_dig has returned, since the callback sets it during
    // that call.
    if (!server().core().node_dig(above, upper, digger) || !dig_up_.go_on) break;
    below = above;
  }
}

// ---- the action log ----

void Default::log_player_action(const LogActor& actor, const std::vector<LogPiece>& pieces) {
  std::string line = actor.name;
  // get_if gives null when the mark holds a text, so any text, even an empty one, counts as fake.
  const bool* fake_flag = std::get_if<bool>(&actor.is_fake_player);
  const bool fake = !fake_flag || *fake_flag;
  if (fake || !actor.is_player) {
    // Entities and fake players are logged only when the setting is on; real players are logged
    // regardless of it.
    if (!log_non_player_actions_) return;
    const std::string* label = std::get_if<std::string>(&actor.is_fake_player);
    // An actor marked with the text "pipe" gets "(pipe)" after its name; one marked true, or a
    // plain entity, gets "(*)".
    line += "(" + (label ? *label : std::string("*")) + ")";
  }
  for (const LogPiece& piece : pieces) {
    if (!piece.present()) break;
    const std::string& text = piece.text();
    // Punctuation attaches to the preceding text without a space: after the name "p", the pieces
    // "places", "a" and ", b" give "p places a, b".
    const bool joins = !text.empty() && (text[0] == ';' || text[0] == ',' || text[0] == '.');
    if (!joins) line += ' ';
    line += text;
  }
  server().log().action(line);
}

void Default::set_inventory_action_loggers(engine::NodeDef& def, const std::string& name) {
  // The lambdas keep their own copy of `name` but only a pointer to this package, which must
  // therefore outlive the node definition. Callbacks already set on `def` for these three events
  // are replaced.
  def.on_metadata_inventory_move = [this, name](engine::Pos pos, const std::string&, int,
                                                const std::string&, int, int,
                                                engine::ObjectRef player) {
    log_player_action(player, {"moves stuff in", name, "at", pos});
  };
  def.on_metadata_inventory_put = [this, name](engine::Pos pos, const std::string&, int,
                                               const engine::ItemStack& stack,
                                               engine::ObjectRef player) {
    // Only the item's name is logged, not how many were moved.
    log_player_action(player, {"moves", stack.name(), "to", name, "at", pos});
  };
  def.on_metadata_inventory_take = [this, name](engine::Pos pos, const std::string&, int,
                                                const engine::ItemStack& stack,
                                                engine::ObjectRef player) {
    log_player_action(player, {"takes", stack.name(), "from", name, "at", pos});
  };
}

// ---- owned nodes ----

bool Default::can_interact_with_node(engine::ObjectRef player, engine::Pos pos) {
  if (!player.valid() || !player.is_player()) return false;
  const std::string name = player.get_player_name();
  // The privilege is tested before the node's metadata is looked at, so it overrides both
  // ownership and keys.
  if (server().privileges().has_priv(name, "protection_bypass")) return true;

  engine::NodeMetaRef meta = server().map().get_meta(pos);
  const std::string& owner = meta.get_string("owner");
  // A node with no owner recorded is open to every player.
  if (owner.empty() || owner == name) return true;

  const engine::ItemStack key = player.get_wielded_item();
  // The group value must be exactly 1; an item with any other "key" value is refused like one
  // outside the group.
  if (key.empty() || server().content().get_item_group(key.name(), "key") != 1) return false;
  // Read from a copy: the key in the hand keeps its metadata as it is.
  const std::string secret = key_secret(key);
  // A key without a secret opens nothing, not even a node whose secret is missing too.
  if (secret.empty()) return false;
  return meta.get_string("key_lock_secret") == secret;
}

std::string Default::key_secret(const engine::ItemStack& key) {
  // The "secret" field takes precedence, and the older text is parsed only when that field is
  // empty.
  const std::string& secret = key.meta().get_string("secret");
  if (!secret.empty()) return secret;
  const std::string& legacy = key.meta().legacy_text();
  if (legacy.empty()) return "";
  std::optional<engine::Value> parsed = engine::parse_json(legacy, nullptr, kKeyMetaJson);
  // Text that does not parse, is not a table or has a non-string secret, such as the number 123,
  // yields "", which can_interact_with_node refuses. The table test has to come before the lookup.
  if (!parsed || !parsed->is_table() || !parsed->get("secret").is_string()) return "";
  return parsed->get("secret").as_string();
}

// ---- the metadata-copy craft ----

void Default::register_craft_metadata_copy(const std::string& ingredient,
                                           const std::string& result) {
  engine::CraftRecipe recipe;
  recipe.type = engine::CraftRecipe::Type::Shapeless;
  recipe.output = result;
  recipe.items = {ingredient, result};
  server().content().crafts().register_craft(std::move(recipe));

  // The recipe alone yields a plain `result`; this hook puts the metadata on it afterwards.
  server().hooks().craft.add(
      [result](const engine::ItemStack& itemstack, engine::ObjectRef player,
               const std::vector<engine::ItemStack>& old_grid) -> std::optional<engine::ItemStack> {
        if (itemstack.name() != result) return std::nullopt;
        int index = -1;
        // The last match wins: with `result` in slots 0 and 4, slot 4 is copied. The index also
        // serves as the slot of the "craft" list to refill, so `old_grid` must follow that list's
        // order.
        for (size_t i = 0; i < old_grid.size(); ++i)
          if (old_grid[i].name() == result) index = int(i);
        // Another recipe may give the same `result` without one lying in the grid; there is then
        // nothing to copy.
        if (index < 0) return std::nullopt;
        // Starting from the crafted stack keeps its name and count; only the metadata is taken
        // from the grid's item.
        engine::ItemStack out = itemstack;
        out.meta() = old_grid[size_t(index)].meta();
        // The copied item goes back into its slot: only the ingredient is used up.
        if (engine::Inventory* inv = player.get_inventory())
          inv->set_stack("craft", index, old_grid[size_t(index)]);
        return out;
      },
      "default");
}

}  // namespace default_
