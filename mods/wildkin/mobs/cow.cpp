// The cow: its mob definition, utility stack, callbacks (milking with an empty bucket) and
// spawn item. A milked cow gives no milk until it has grazed once ("collected").

#include "engine/content/inventory.h"
#include "engine/core/translator.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

namespace {

// Milks the cow when the clicker holds an empty bucket.
void milk(Wildkin& wk, movari::Mob& mob, engine::ObjectRef clicker) {
  engine::ItemStack hand = clicker.get_wielded_item();
  if (hand.name() != "bucket:bucket_empty") return;
  AnimalState& st = Wildkin::state(mob);
  if (kinds::recall_flag(mob, "collected")) {
    const engine::Translator S("wildkin");
    wk.server().feedback().chat_send_player(clicker.get_player_name(),
                                            S("This Cow has already been milked."));
    return;
  }
  // The bucket is taken in creative mode too: it turns into the bucket of milk.
  hand.take_item(1);
  clicker.set_wielded_item(hand);

  const engine::ItemStack milk_bucket("wildkin:bucket_milk", 1);
  engine::Inventory* inv = clicker.get_inventory();
  const engine::ContentRegistry& content = wk.server().content();
  if (inv && inv->room_for_item("main", milk_bucket, content))
    inv->add_item("main", milk_bucket, content);
  else
    wk.drop_item(mob.get_pos() + engine::Vec3{0, 0.5, 0}, milk_bucket);

  st.collected = true;
  mob.memorize("collected", true);
}

}  // namespace

// At load: registers "wildkin:cow" with `movari().register_mob`.
void Wildkin::register_cow() {
  using kinds::loop_anim;
  movari::MobDef def;
  def.max_health = 20;
  def.armor_groups = {{"fleshy", 150}};
  def.damage = 0;
  def.speed = 3;
  def.tracking_range = 16;
  def.despawn_after = 1500;
  def.properties.stepheight = 1.1;
  def.turn_rate = 6;
  def.hitbox = {0.65, 1.5};
  def.properties.visual_size = {10, 10, 10};
  def.properties.mesh = "wildkin_cow.b3d";
  def.makes_footstep_sound = false;
  def.animations["stand"] = {loop_anim(1, 59, 10)};
  def.animations["walk"] = {loop_anim(61, 79, 20)};
  def.animations["run"] = {loop_anim(61, 79, 30)};
  def.sounds["random"] = kinds::sound("wildkin_cow_random", 0.4);
  def.sounds["hurt"] = kinds::sound("wildkin_cow_hurt", 0.4);
  def.sounds["death"] = kinds::sound("wildkin_cow_death", 0.4);
  def.drops = {{"wildkin:beef_raw", 1, 3, 1}, {"wildkin:leather", 1, 3, 2}};

  AnimalDef animal;
  for (int i = 1; i <= 4; ++i) {
    const std::string coat = "wildkin_cow_" + std::to_string(i) + ".png";
    animal.female_textures.push_back({coat + "^wildkin_cow_udder.png"});
    animal.male_textures.push_back({coat});
  }
  animal.consumable_nodes = kinds::grass_map();
  animal.head_data = HeadData{"Head.CTRL", {0, 0.7, 0}, -65, 0.75, 1};
  animal.flee_puncher = true;
  animal.catch_with_net = true;
  animal.catch_with_lasso = true;
  def.ext.set(std::move(animal));

  def.utility_stack = {kinds::always("wildkin:wander", 0.1),
                       kinds::one_in(*this, "wildkin:eat_turf", 64, 0.2), kinds::swim_to_land(),
                       global_utils.basic_follow, global_utils.basic_flee};

  kinds::KindHooks hooks;
  hooks.restores_owner = true;
  hooks.activate = [](movari::Mob& mob, const std::string&) {
    state(mob).collected = kinds::recall_flag(mob, "collected");
  };
  hooks.rightclick = [this](movari::Mob& mob, engine::ObjectRef clicker) {
    milk(*this, mob, clicker);
  };
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob("wildkin:cow", std::move(def));
  // The cow follows wheat itself, not the crop's growth stages.
  kinds::follow_after_load(*this, "wildkin:cow",
                           [this] { return kinds::wheat_list(server().content(), true); });
  movari().register_spawn_egg("wildkin:cow", "cac3a1", "464438");
}

}  // namespace wildkin
