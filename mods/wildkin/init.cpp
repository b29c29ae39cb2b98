// The entry of the animal package: storage, pet lists and the day flag first, then the
// shared code, items, kinds, spawn rules and guide book in their fixed order, and the work
// done once all packages have loaded (biome groups, crop tagging with every node registered
// again, the items' and kinds' lists, the spawn rules' biome lists, the guide book's pages,
// and the punch handling of other mob frameworks' entities).

#include <memory>
#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/core/record_text.h"
#include "engine/objects/entity.h"
#include "engine/server/server.h"
#include "engine/storage/mod_storage.h"
#include "mods/farming/farming.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

namespace {

constexpr double SAVE_INTERVAL = 120;
constexpr double DAY_CHECK_INTERVAL = 10;

// The storage texts are read like any stored record: bounded, data only.
engine::RecordReadOptions storage_limits() {
  engine::RecordReadOptions o;
  o.max_size = size_t(4) << 20;
  o.max_depth = 32;
  return o;
}

// The stored table under `key`, or an empty table when it is absent or not a table.
engine::Value read_table(engine::PackageStorage& storage, std::string_view key) {
  const std::string& text = storage.get_string(key);
  if (text.empty()) return engine::Value::table();
  std::optional<engine::Value> v = engine::deserialize_record(text, nullptr, storage_limits());
  if (!v || !v->is_table()) return engine::Value::table();
  return *v;
}

// Another framework's entity with the punch handling of the definition it replaced, then
// the pet notification while the punched entity is still there.
class ForeignMobWrapper final : public engine::EntityWrapper {
 public:
  ForeignMobWrapper(std::unique_ptr<engine::Entity> inner,
                    std::function<void(engine::ObjectRef, engine::ObjectRef)> notify)
      : EntityWrapper(std::move(inner)), notify_(std::move(notify)) {}

  bool on_punch(engine::ObjectRef puncher, double time_from_last_punch,
                const engine::ToolCapabilities& caps, engine::Vec3 dir, int damage) override {
    // The previous handler's answer (whether the engine applies the damage) is kept: the
    // entity may have dealt with its own health already.
    const bool handled = inner()->on_punch(puncher, time_from_last_punch, caps, dir, damage);
    if (object().valid()) notify_(object(), puncher);
    return handled;
  }

 private:
  std::function<void(engine::ObjectRef, engine::ObjectRef)> notify_;
};

}  // namespace

// ---- Entry ----

void Wildkin::load() {
  engine::Settings& settings = server().settings();
  movari_ = &server().package<movari::Movari>();

  load_storage();
  start_pet_lists();

  is_day = true;
  day_check();

  // Shared code: the helpers, the biome groups, the behaviours, the lasso, items and tools.
  register_biome_groups();
  register_movement_methods();
  register_utilities();
  load_lasso();
  register_craftitems();
  register_tools();

  // The kinds, in the order of `animals`.
  register_bat();
  register_bird();
  register_cat();
  register_chicken();
  register_cow();
  register_fox();
  register_frog();
  register_horse();
  register_owl();
  register_pig();
  register_rat();
  register_reindeer();
  register_sheep();
  register_turkey();
  register_tropical_fish();
  register_wolf();

  if (settings.get_bool("spawn_mobs", true)) {
    load_spawn_rules();
    spawn_rules_loaded_ = true;
  }

  load_libri();

  server().register_on_mods_loaded([this] { all_loaded(); });

  if (settings.get_bool("convert_redo_items", false)) register_aliases();

  server().log().action("[MOD] Wildkin [0.4] loaded");
}

// ---- Storage ----

void Wildkin::load_storage() {
  engine::PackageStorage& storage = server().package_storage("wildkin");
  spawn_points = read_table(storage, "spawn_points");
  libri_font_size.clear();
  read_table(storage, "libri_font_size").for_each([this](const engine::Value& k, const engine::Value& v) {
    if (!k.is_string()) return;
    if (v.is_string())
      libri_font_size[k.as_string()] = v.as_string();
    else if (v.is_number())
      libri_font_size[k.as_string()] = engine::serialize_value(v);
  });

  server().hooks().shutdown.add([this] { save_storage(); }, "wildkin");
  // Registered before the pet lists' leave hook: a leave saves before the list goes.
  server().hooks().leaveplayer.add([this](engine::ObjectRef, bool) { save_storage(); }, "wildkin");
  arm_periodic_save();
}

void Wildkin::arm_periodic_save() {
  server().after(SAVE_INTERVAL, [this] {
    save_storage();
    arm_periodic_save();
  });
}

void Wildkin::save_storage() {
  engine::PackageStorage& storage = server().package_storage("wildkin");
  engine::Value sizes = engine::Value::table();
  for (const auto& [player, scale] : libri_font_size) sizes.set(player, scale);
  storage.set_string("spawn_points", engine::serialize_record(spawn_points));
  storage.set_string("libri_font_size", engine::serialize_record(sizes));
}

// ---- Pets and the day ----

void Wildkin::start_pet_lists() {
  pets.clear();
  server().hooks().joinplayer.add(
      [this](engine::ObjectRef player, std::optional<int64_t>) {
        pets[player.get_player_name()] = {};
      },
      "wildkin");
  server().hooks().leaveplayer.add(
      [this](engine::ObjectRef player, bool) { pets.erase(player.get_player_name()); }, "wildkin");
}

void Wildkin::day_check() {
  const double t = server().time_of_day() * 24000;
  is_day = t > 4500 && t < 19500;
  server().after(DAY_CHECK_INTERVAL, [this] { day_check(); });
}

// ---- Aliases ----

void Wildkin::register_aliases() {
  // The other mob package's common items, paired with this package's.
  static constexpr std::pair<const char*, const char*> PAIRS[] = {
      {"redo:leather", "wildkin:leather"},   {"redo:meat_raw", "wildkin:beef_raw"},
      {"redo:meat", "wildkin:beef_cooked"},  {"redo:lasso", "wildkin:lasso"},
      {"redo:net", "wildkin:net"},           {"redo:shears", "wildkin:shears"},
      {"redo:saddle", "wildkin:saddle"},     {"redo:nametag", "wildkin:nametag"},
  };
  for (const auto& [old_name, new_name] : PAIRS)
    server().content().register_alias_force(old_name, new_name);
}

// ---- All packages loaded ----

void Wildkin::on_all_loaded(std::function<void()> fn) {
  if (fn) all_loaded_fns_.push_back(std::move(fn));
}

void Wildkin::all_loaded() {
  group_biomes();
  tag_crops();
  // A copy: a hook may add further work (it runs from the next pass on, which never comes).
  const std::vector<std::function<void()>> fns = all_loaded_fns_;
  for (const auto& fn : fns) fn();
  if (spawn_rules_loaded_) fill_spawn_biome_lists();
  build_libri_pages();
  wrap_foreign_mobs();
}

void Wildkin::tag_crops() {
  farming::Farming* farming = server().find_package<farming::Farming>();
  if (!farming) return;
  engine::ContentRegistry& content = server().content();
  const auto& plants = farming->registered_plants;
  // A copy of the names: registering again keeps the list, but the loop must not depend on it.
  const std::vector<std::string> names = content.node_names();
  for (const std::string& node_name : names) {
    const engine::NodeDef* def = content.find_node(node_name);
    if (!def) continue;
    engine::NodeDef copy = *def;
    if (node_name.size() >= 2) {
      // A growth stage is the plant's name, an underscore and one digit.
      const std::string base = node_name.substr(0, node_name.size() - 2);
      const size_t colon = base.find(':');
      const std::string short_name = colon == std::string::npos ? base : base.substr(colon + 1);
      if (plants.count(base) || plants.count(short_name)) copy.groups["crop"] = 2;
    }
    content.reregister_node(":" + node_name, std::move(copy));
  }
}

void Wildkin::wrap_foreign_mobs() {
  engine::ContentRegistry& content = server().content();
  const std::vector<std::string> names = content.entity_names();
  for (const std::string& entity_name : names) {
    const engine::EntityDef* def = content.find_entity(entity_name);
    if (!def || !def->ext.has<ForeignMob>() || def->ext.has<movari::MobKind>()) continue;
    engine::EntityDef wrapped = *def;
    auto previous = def->factory;
    auto notify = [this](engine::ObjectRef punched, engine::ObjectRef puncher) {
      notify_pets(punched, puncher);
    };
    wrapped.factory = [previous, notify]() -> std::unique_ptr<engine::Entity> {
      std::unique_ptr<engine::Entity> inner =
          previous ? previous() : std::make_unique<engine::Entity>();
      if (!inner) inner = std::make_unique<engine::Entity>();
      return std::make_unique<ForeignMobWrapper>(std::move(inner), notify);
    };
    content.register_entity(":" + entity_name, std::move(wrapped));
  }
}

void Wildkin::notify_pets(engine::ObjectRef punched, engine::ObjectRef puncher) {
  if (!puncher.valid() || !puncher.is_player()) return;
  auto it = pets.find(puncher.get_player_name());
  if (it == pets.end()) return;
  for (const engine::ObjectRef& pet : it->second) {
    movari::Mob* m = movari::Movari::get_mob(pet);
    if (!m || !pet.valid() || !def_of(*m).assist_owner) continue;
    state(*m).owner_target = punched;
  }
}

}  // namespace wildkin
