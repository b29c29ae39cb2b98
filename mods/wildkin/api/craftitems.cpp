// Animal products, foods and eggs: leather, feathers, the raw and cooked meats, the bucket of
// milk, the thrown and fried eggs, guano and its bucket, and the song-bird nest node.

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/inventory.h"
#include "engine/content/node_def.h"
#include "engine/content/registry.h"
#include "engine/core/translator.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/server/feedback.h"
#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::ItemStack;
using engine::ObjectRef;
using engine::Pos;
using engine::Vec3;

namespace {

// What an egg kind hatches and how its item looks.
struct EggDef {
  std::string description;      // untranslated; the fried item's has "Fried " before it
  std::string inventory_image;  // without ".png"
  std::string mob;              // the entity that hatches
};

// A thrown egg: flies under its acceleration until its first collision, breaks there (a
// fragment burst on a node, a light punch on an object) and hatches one time in three.
class ThrownEgg final : public engine::Entity {
 public:
  ThrownEgg(Wildkin& wk, std::string mob) : wk_(wk), mob_(std::move(mob)) {}

  // Sets the start of the first step's path. Until it is set, met_on_the_way has no segment to
  // search and reports nothing.
  void on_activate(const std::string&, double) override { last_pos_ = object().get_pos(); }

  void on_step(double, const engine::MoveResult* moveresult) override {
    ObjectRef self = object();
    if (!self.valid()) return;
    const Vec3 pos = self.get_pos();
    // Mobs do not collide with objects, so the physics never reports one in the egg's way:
    // the path flown this step finds them (and players) instead. Whatever was met on the
    // way came before the node the egg may have stopped at.
    ObjectRef met = met_on_the_way(self, pos);
    // Moved on only after the search above, which reads the old value as the start of the path.
    // Set any earlier, start and end would be equal and no object would ever be found.
    last_pos_ = pos;
    // An object met on the way ends the flight before the collision list is read, so the egg
    // punches and finishes once even if it also reached a node in this step.
    if (met.valid()) {
      punch(self, met);
      finish(self, pos);
      return;
    }
    // Without a collision the egg stays alive and the next step searches on from the position just
    // stored.
    if (!moveresult || !moveresult->collides) return;
    // Only the first node or object collision has an effect, since both branches break out. The
    // finish call after the loop then runs once, whatever was hit.
    for (const engine::Collision& c : moveresult->collisions) {
      if (c.type == engine::Collision::Type::Node) {
        engine::ParticleSpawnerDef bits;
        bits.amount = 6;
        bits.time = 0.1;
        // The fragments start from a flat square 14/16 of a node wide, 5/16 below the egg: for an
        // egg at y = 10 that is y = 9.6875.
        bits.minpos = {pos.x - 7.0 / 16, pos.y - 5.0 / 16, pos.z - 7.0 / 16};
        bits.maxpos = {pos.x + 7.0 / 16, pos.y - 5.0 / 16, pos.z + 7.0 / 16};
        bits.minvel = {-1, 2, -1};
        bits.maxvel = {1, 5, 1};
        bits.minacc = bits.maxacc = {0, -9.8, 0};
        bits.collisiondetection = true;
        bits.collision_removal = true;
        bits.texture = "wildkin_egg_fragment.png";
        wk_.server().feedback().add_particlespawner(bits);
        break;
      }
      if (c.type == engine::Collision::Type::Object) {
        // The collision carries only an object id, and that object may be gone by now, so the
        // reference is checked before the punch. The egg is finished either way.
        ObjectRef hit(self.store(), c.object);
        if (hit.valid()) punch(self, hit);
        break;
      }
    }
    finish(self, pos);
  }

 private:
  // The first player or mob whose box the egg flew into since its last step (a box it
  // started inside, such as the thrower's, does not count).
  ObjectRef met_on_the_way(ObjectRef self, Vec3 pos) const {
    // No search without a start position, or when the egg has not moved and the path has no
    // length.
    if (!last_pos_ || *last_pos_ == pos) return {};
    std::vector<std::pair<double, engine::PointedThing>> hits;
    // The loop below returns the first match without comparing distances, so it relies on the hits
    // being ordered from the nearest.
    wk_.server().objects().raycast_objects(*last_pos_, pos, hits);
    for (const auto& [distance, pointed] : hits) {
      if (pointed.intersection_normal == Pos{0, 0, 0}) continue;  // started inside
      ObjectRef o = wk_.server().objects().ref(pointed.object);
      if (!o.valid() || o == self) continue;
      // Other entities are passed over and the search goes on behind them, so a mob standing
      // behind one can still be hit.
      if (o.is_player() || movari::Movari::get_mob(o)) return o;
    }
    return {};
  }

  // The egg itself is the puncher, not whoever threw it. The 2.0 is twenty times the full punch
  // interval of 0.1, so the hit counts as a full punch.
  static void punch(ObjectRef self, ObjectRef hit) {
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 0.1;
    caps.damage_groups = {{"fleshy", 1}};
    hit.punch(self, 2.0, caps);
  }

  // Ends the egg's life: rolls for hatching at the given position, then removes the entity.
  // Callers must do nothing more with the egg afterwards.
  void finish(ObjectRef self, Vec3 pos) {
    if (wk_.server().random().next(1, 3) == 1) {
      ObjectRef young = wk_.add_young(pos, mob_, 0.7);
      // The young may not have been created, or may not be a mob; then the setup is skipped and
      // the egg is still removed below.
      if (movari::Mob* m = movari::Movari::get_mob(young)) {
        wk_.initialize_api(*m);
        wk_.protect_from_despawn(*m);
      }
    }
    self.remove();
  }

  Wildkin& wk_;
  std::string mob_;
  // Empty until on_activate has run.
  std::optional<Vec3> last_pos_;  // where the egg was at its last step
};

// Fills only the fields shared by the items here. The description must already be translated and
// the image must include ".png"; callers add on_use or stack_max before registering.
engine::ItemDef craftitem(const std::string& description, const std::string& image,
                          engine::Groups groups) {
  engine::ItemDef def;
  def.description = description;
  def.inventory_image = image;
  def.groups = std::move(groups);
  return def;
}

void cooking(engine::Server& server, const std::string& input, const std::string& output) {
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Cooking;
  r.items = {input};
  r.output = output;
  server.content().crafts().register_craft(std::move(r));
}

// The thrown-egg entity "<mob>_egg_entity", the egg item, its fried form and the cooking.
void register_egg(Wildkin& wk, const std::string& name, const EggDef& def) {
  engine::Server& server = wk.server();
  const engine::Translator S("wildkin");
  // The name comes from the mob, not the egg item: "wildkin:chicken" gives
  // "wildkin:chicken_egg_entity". Two egg kinds hatching the same mob would therefore claim the
  // same entity name.
  const std::string entity_name = def.mob + "_egg_entity";

  engine::EntityDef entity;
  engine::ObjectProperties& p = entity.initial_properties;
  p.hp_max = 1;
  // Needed for the move results that on_step reads to notice nodes. The box below has no size, so
  // the egg collides as a point.
  p.physical = true;
  p.collisionbox = {0, 0, 0, 0, 0, 0};
  p.selectionbox = {0, 0, 0, 0, 0, 0};
  p.visual = "sprite";
  p.visual_size = {0.5, 0.5, 0.5};
  p.textures = {"wildkin_egg.png"};
  p.initial_sprite_basepos = {0, 0};
  // The mob name is copied because def refers to the caller's temporary, which is gone when eggs
  // are thrown later. wk is held by reference and must outlive the registered factory.
  entity.factory = [&wk, mob = def.mob]() -> std::unique_ptr<engine::Entity> {
    return std::make_unique<ThrownEgg>(wk, mob);
  };
  // The leading colon belongs to the registration only; on_use below creates the entity by the
  // plain name.
  server.content().register_entity(":" + entity_name, std::move(entity));

  engine::ItemDef egg = craftitem(S(def.description), def.inventory_image + ".png",
                                  {{"food_egg", 1}, {"flammable", 2}});
  egg.on_use = [&wk, entity_name](ItemStack stack, ObjectRef user,
                                  const engine::PointedThing&) -> std::optional<ItemStack> {
    if (!user.valid()) return std::nullopt;
    engine::Server& srv = wk.server();
    const Vec3 at = user.get_pos();
    engine::SoundParams params;
    params.pos = at;
    params.gain = 1.0;
    params.max_hear_distance = 5;
    srv.feedback().sound_play(engine::SimpleSound{"default_place_node_hard"}, params, true);

    ObjectRef thrown = srv.objects().add_entity(at + Vec3{0, 1.5, 0}, entity_name);
    if (thrown.valid()) {
      const Vec3 d = user.get_look_dir();
      // Looking straight along +x gives a velocity of (19, 0, 0) and an acceleration of (-3, -9,
      // 0): after one second the egg flies at 16 and falls at 9. The horizontal part slows the
      // throw, the vertical part is its gravity.
      thrown.set_velocity(d * 19);
      thrown.set_acceleration({d.x * -3, -9, d.z * -3});
    }
    // The stack is a copy, so the egg is used up only through the returned value.
    stack.take_item(1);
    return stack;
  };
  server.content().register_craftitem(name, std::move(egg));

  // "Fried " is joined on before translating, so the translation is looked up for the whole text,
  // such as "Fried Chicken Egg". All fried eggs share one image.
  engine::ItemDef fried = craftitem(S("Fried " + def.description), "wildkin_egg_fried.png",
                                    {{"food_egg", 1}, {"flammable", 2}});
  fried.on_use = engine::item_eat(server, 4);
  server.content().register_craftitem(name + "_fried", std::move(fried));
  cooking(server, name, name + "_fried");
}

// A guano bucket handed back as the empty bucket it was filled from; the metadata stays.
void empty_guano_bucket(ItemStack& stack) {
  // "original_item" is written by the guano node's on_punch. A guano bucket obtained in another
  // way has none and turns into "bucket:bucket_empty".
  const std::string original = stack.meta().get_string("original_item");
  stack.set_name(original.empty() ? "bucket:bucket_empty" : original);
}

// Matches by text, so empty buckets of other mods count too as long as both words occur somewhere
// in the name: "bucket:bucket_empty" passes, "bucket:bucket_water" does not.
bool is_empty_bucket(const std::string& name) {
  return name.find("bucket") != std::string::npos && name.find("empty") != std::string::npos;
}

}  // namespace

// ---- Plants ----

void Wildkin::grow_crops(Pos pos, const std::string& node_name) {
  // An empty name has no last character to cut off or read below.
  if (node_name.empty()) return;
  engine::ContentRegistry& content = server().content();
  const std::string base = node_name.substr(0, node_name.size() - 1);
  const engine::NodeDef* second = content.find_node(base + "2");
  // Only a plant with registered stages 1 and 2, the second drawn as "plantlike", counts as a
  // crop. Other grass or flowers are left as they are.
  if (!content.find_node(base + "1") || !second || second->drawtype != "plantlike") return;
  const char last = node_name.back();
  // A last character that is not a digit counts as stage 0. With base "farming:wheat_", a name
  // ending in 3 leads to "farming:wheat_4".
  const int stage = last >= '0' && last <= '9' ? last - '0' : 0;
  const std::string next = base + std::to_string(stage + 1);
  const engine::NodeDef* def = content.find_node(next);
  // A plant at its last stage has no next node and stays unchanged, without particles.
  if (!def) return;
  // A negative place_param2 becomes 0, since the cast would turn -1 into 255.
  server().map().set_node(pos, engine::Node(next, 0, uint8_t(def->place_param2 < 0 ? 0 : def->place_param2)));

  engine::ParticleSpawnerDef burst;
  burst.amount = 6;
  burst.time = 0.1;
  burst.minpos = Vec3(pos) - Vec3{0.5, 0.5, 0.5};
  burst.maxpos = Vec3(pos) + Vec3{0.5, 0.5, 0.5};
  burst.minvel = {-0.5, 0.5, -0.5};
  burst.maxvel = {0.5, 1, 0.5};
  burst.minacc = {0, 2, 0};
  burst.maxacc = {0, 4, 0};
  burst.minexptime = 0.5;
  burst.maxexptime = 1;
  burst.minsize = 1;
  burst.maxsize = 2;
  burst.texture = "movari_particle_green.png";
  burst.glow = 6;
  server().feedback().add_particlespawner(burst);
}

// ---- Registration ----

void Wildkin::register_craftitems() {
  const engine::Translator S("wildkin");
  engine::ContentRegistry& content = server().content();
  // Read once at registration. The bucket's on_place uses the stored value, so a later change of
  // the setting has no effect until this runs again.
  guano_fertilization = server().settings().get_bool("guano_fertilization", false);

  content.register_craftitem("wildkin:leather", craftitem(S("Leather"), "wildkin_leather.png",
                                                          {{"flammable", 2}, {"leather", 1}}));
  content.register_craftitem("wildkin:feather", craftitem(S("Feather"), "wildkin_feather.png",
                                                          {{"flammable", 2}, {"feather", 1}}));

  // Meats: name, description, image, health when eaten.
  struct Meat {
    const char* name;
    const char* description;
    const char* image;
    int hp;
  };
  static constexpr Meat MEATS[] = {
      {"wildkin:beef_raw", "Raw Beef", "wildkin_beef_raw.png", 1},
      {"wildkin:beef_cooked", "Steak", "wildkin_beef_cooked.png", 8},
      {"wildkin:mutton_raw", "Raw Mutton", "wildkin_mutton_raw.png", 1},
      {"wildkin:mutton_cooked", "Cooked Mutton", "wildkin_mutton_cooked.png", 6},
      {"wildkin:rat_raw", "Raw Rat", "wildkin_rat_raw.png", 1},
      {"wildkin:rat_cooked", "Cooked Rat", "wildkin_rat_cooked.png", 2},
      {"wildkin:porkchop_raw", "Raw Porkchop", "wildkin_porkchop_raw.png", 1},
      {"wildkin:porkchop_cooked", "Cooked Porkchop", "wildkin_porkchop_cooked.png", 7},
      {"wildkin:poultry_raw", "Raw Poultry", "wildkin_poultry_raw.png", 1},
      {"wildkin:poultry_cooked", "Cooked Poultry", "wildkin_poultry_cooked.png", 6},
      {"wildkin:venison_raw", "Raw Venison", "wildkin_venison_raw.png", 1},
      // The cooked venison keeps "raw" in its item name.
      {"wildkin:venison_raw_cooked", "Venison Steak", "wildkin_venison_cooked.png", 10},
  };
  for (const Meat& m : MEATS) {
    // Raw and cooked meats carry the same groups, so a recipe asking for "food_meat" accepts
    // either.
    engine::ItemDef def =
        craftitem(S(m.description), m.image, {{"flammable", 2}, {"meat", 1}, {"food_meat", 1}});
    def.on_use = engine::item_eat(server(), m.hp);
    content.register_craftitem(m.name, std::move(def));
  }
  static constexpr std::pair<const char*, const char*> COOKING[] = {
      {"wildkin:beef_raw", "wildkin:beef_cooked"},
      {"wildkin:mutton_raw", "wildkin:mutton_cooked"},
      {"wildkin:rat_raw", "wildkin:rat_cooked"},
      {"wildkin:porkchop_raw", "wildkin:porkchop_cooked"},
      {"wildkin:poultry_raw", "wildkin:poultry_cooked"},
      {"wildkin:venison_raw", "wildkin:venison_raw_cooked"},
  };
  // The pairs are plain item names and must match those in MEATS exactly.
  for (const auto& [raw, cooked] : COOKING) cooking(server(), raw, cooked);

  engine::ItemDef milk = craftitem(S("Bucket of Milk"), "wildkin_milk_bucket.png",
                                   {{"food_milk", 1}, {"flammable", 3}});
  milk.stack_max = 1;
  milk.on_use = engine::item_eat(server(), 8, "bucket:bucket_empty");
  content.register_craftitem("wildkin:bucket_milk", std::move(milk));

  register_egg(*this, "wildkin:chicken_egg", {"Chicken Egg", "wildkin_egg", "wildkin:chicken"});
  register_egg(*this, "wildkin:turkey_egg", {"Turkey Egg", "wildkin_egg", "wildkin:turkey"});

  // ---- Guano ----
  engine::ItemDef bucket = craftitem(S("Bucket of Guano"), "wildkin_guano_bucket.png", {{"flammable", 3}});
  // on_place turns the whole stack into one empty bucket, and the metadata remembers a single
  // original, so a stack must never hold more than one.
  bucket.stack_max = 1;
  bucket.on_place = [this](ItemStack stack, ObjectRef placer,
                           const engine::PointedThing& pointed) -> std::optional<ItemStack> {
    if (!pointed.is_node()) return stack;
    engine::Map& map = server().map();
    const engine::Node under = map.get_node(pointed.under);
    // A node with its own right-click action goes first. Its result is returned as it is and the
    // bucket is not emptied here.
    if (const engine::NodeDef* ndef = server().content().find_node(under.name);
        ndef && ndef->on_rightclick)
      return ndef->on_rightclick(pointed.under, under, placer, stack, pointed);
    const std::string name = placer.valid() ? placer.get_player_name() : "";
    const Pos above = pointed.above;
    // Checked before either branch changes the map, so a refused placement leaves the bucket full.
    // An invalid placer is checked under an empty name.
    if (server().is_protected(above, name)) return stack;
    if (guano_fertilization) {
      // Reaches 5 nodes each way, a cube of 11 x 11 x 11 centred on the node above the pointed
      // face.
      const Pos r{5, 5, 5};
      const std::vector<Pos> plants = map.find_nodes_in_area_under_air(
          above - r, above + r, {"group:grass", "group:plant", "group:flora"});
      // With no plant in reach nothing is spent and the bucket stays full.
      if (plants.empty()) return stack;
      for (const Pos& p : plants) grow_crops(p, map.get_node(p).name);
    } else {
      map.set_node(above, engine::Node("wildkin:guano"));
    }
    empty_guano_bucket(stack);
    return stack;
  };
  content.register_craftitem("wildkin:bucket_guano", std::move(bucket));

  engine::NodeDef guano;
  guano.description = S("Guano");
  guano.tiles = {"wildkin_guano.png"};
  guano.drawtype = "nodebox";
  // A flat layer a quarter of a node high, from -0.5 to -0.25.
  guano.node_box = engine::NodeBox::of_fixed({{-0.5, -0.5, -0.5, 0.5, -0.25, 0.5}});
  guano.paramtype = "light";
  guano.sunlight_propagates = true;
  guano.walkable = false;
  guano.buildable_to = true;
  guano.floodable = true;
  guano.groups = {{"crumbly", 3}, {"falling_node", 1}, {"not_in_creative_inventory", 1}};
  guano.on_punch = [this](Pos pos, const engine::Node&, ObjectRef puncher,
                          const engine::PointedThing&) {
    if (!puncher.valid()) return;
    ItemStack wielded = puncher.get_wielded_item();
    // Punching with anything but an empty bucket leaves the guano in place.
    if (!is_empty_bucket(wielded.name())) return;
    ItemStack full("wildkin:bucket_guano", 1);
    // Remembers which bucket was filled, so that empty_guano_bucket can give the same kind back.
    full.meta().set_string("original_item", wielded.name());
    // A single bucket is swapped in the hand. From a larger stack one is taken, and the full
    // bucket needs a place of its own.
    if (wielded.count() == 1) {
      puncher.set_wielded_item(full);
    } else {
      wielded.take_item(1);
      // The wielded stack is a copy, so the reduced count must be written back.
      puncher.set_wielded_item(wielded);
      engine::Inventory* inv = puncher.get_inventory();
      const engine::ContentRegistry& reg = server().content();
      // Without an inventory the whole bucket counts as left over. Whatever does not fit is
      // dropped at the puncher's position, with the height rounded to a whole node.
      ItemStack left = inv ? inv->add_item("main", full, reg) : full;
      if (!left.empty()) {
        Vec3 at = puncher.get_pos();
        at.y = std::round(at.y);
        drop_item(at, left);
      }
    }
    // Reached by both bucket paths, so one node of guano fills exactly one bucket.
    server().map().remove_node(pos);
  };
  content.register_node("wildkin:guano", std::move(guano));

  // ---- The song-bird nest ----
  engine::NodeDef nest;
  nest.description = S("Song Bird Nest");
  nest.drawtype = "mesh";
  nest.mesh = "wildkin_nest.obj";
  nest.tiles = {"wildkin_nest.png"};
  nest.paramtype = "light";
  nest.sunlight_propagates = true;
  nest.walkable = false;
  nest.stack_max = 1;
  nest.selection_box = engine::NodeBox::of_fixed({{-5.0 / 16, -0.5, -5.0 / 16, 5.0 / 16, -0.31, 5.0 / 16}});
  nest.groups = {{"snappy", 3}, {"flammable", 3}};
  // Digging the nest yields a stick instead of the nest itself.
  nest.drop = engine::NodeDrop::of_text("default:stick");
  content.register_node("wildkin:nest_song_bird", std::move(nest));
}

}  // namespace wildkin
