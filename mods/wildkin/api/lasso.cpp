// The lasso: leading an animal on a rope, tying it to a fence with a knot, and the rope's
// pull; the state lives in the animal's memory "_lassod_to" (a player name or a fence
// position), so leading and tying survive unloading, capture and restarts.
//
// Ropes and knots keep nothing of their own: one brought back from storage has lost its
// fields and removes itself at its first step; the animal's activation makes new ones.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "engine/content/craft.h"
#include "engine/content/entity_def.h"
#include "engine/content/registry.h"
#include "engine/core/translator.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/wildkin/api/geometry.h"
#include "mods/wildkin/api/stored.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::ItemStack;
using engine::ObjectRef;
using engine::Pos;
using engine::Vec3;
using movari::Mob;

namespace {

constexpr const char* LASSO = "wildkin:lasso";
constexpr const char* ROPE = "wildkin:lasso_entity";
constexpr const char* KNOT = "wildkin:tied_lasso_entity";

// The rotation (radians) that turns an entity's length axis along `dir`.
Vec3 dir_to_rotation(Vec3 dir) {
  const Vec3 d = dir.normalize();
  return {std::asin(std::clamp(d.y, -1.0, 1.0)), detail::dir_to_yaw(d), 0};
}

engine::Value holder_value(const LassoHolder& holder) {
  if (const std::string* name = std::get_if<std::string>(&holder)) return engine::Value(*name);
  if (const Pos* p = std::get_if<Pos>(&holder))
    return engine::Value::record({{"x", p->x}, {"y", p->y}, {"z", p->z}});
  return {};
}

// What a stored value holds: a player's name, a fence position within the map, or nothing
// usable.
LassoHolder holder_from(const engine::Value& v, const engine::Map& map) {
  if (std::optional<std::string> name = stored::player_name(v)) return std::move(*name);
  if (const std::optional<Vec3> fence = stored::position(v, map))
    return engine::to_node_pos(*fence);
  return std::monostate{};
}

void set_holder(Mob& mob, LassoHolder holder) {
  AnimalState& st = Wildkin::state(mob);
  st._lassod_to = std::move(holder);
  if (std::holds_alternative<std::monostate>(st._lassod_to))
    mob.forget("_lassod_to");
  else
    mob.memorize("_lassod_to", holder_value(st._lassod_to));
}

// A tie whose fence lay in a block that was not loaded when the animal came back (blocks
// come back one by one): the animal stays tied, and its steps look at the fence again until
// it can be seen.
struct UnseenFence {
  Pos pos;
};

bool is_fence(engine::Server& server, Pos pos) {
  return server.content().get_item_group(server.map().get_node(pos).name, "fence") > 0;
}

// The rope between the holder (a player or a fence) and the animal.
class Rope final : public engine::Entity {
 public:
  explicit Rope(Wildkin& wk) : wk_(wk) {}

  void on_activate(const std::string&, double) override {
    object().set_armor_groups({{"immortal", 1}});
  }
  // Nothing holds the rope against a push (no gravity, no drag): it would drift off for good.
  engine::BlastResult on_blast(int) override { return {false, false, {}}; }

  void on_step(double, const engine::MoveResult*) override {
    ObjectRef self = object();
    if (!self.valid()) return;
    LassoHolder parent = attached;
    if (ObjectRef p = self.get_attach_parent(); p.valid())
      parent = p.is_player() ? LassoHolder(p.get_player_name()) : LassoHolder();
    if (std::holds_alternative<std::monostate>(parent) || !point_to.valid()) {
      self.remove();
      return;
    }
    Vec3 target = point_to.get_pos();
    if (const std::string* name = std::get_if<std::string>(&parent)) {
      ObjectRef player = wk_.server().get_player_by_name(*name);
      if (!player.valid()) {
        self.remove();
        return;
      }
      const Vec3 at = player.get_pos();
      if (self.get_pos().distance(at) > 0.5)
        self.set_pos(at);
      else
        self.move_to(at, true);
      self.set_rotation(dir_to_rotation(target - at));
    } else {
      const Mob* m = movari::Movari::get_mob(point_to);
      target.y += (m ? m->height : 0) / 2;
      self.set_rotation(dir_to_rotation(target - self.get_pos()));
    }
    const double length = self.get_pos().distance(target);
    if (std::fabs(length - scale) > 0.1) {
      engine::ObjectProperties props = self.get_properties();
      props.visual_size = {1, 1, length};
      self.set_properties(props);
      scale = length;
    }
  }

  LassoHolder attached;  // `_attached`
  ObjectRef point_to;    // `_point_to`
  double scale = 1;      // `_scale`

 private:
  Wildkin& wk_;
};

// The knot on a fence; clicking or punching it unties the animal.
class Knot final : public engine::Entity {
 public:
  explicit Knot(Wildkin& wk) : wk_(wk) {}

  void on_activate(const std::string&, double) override {
    object().set_armor_groups({{"immortal", 1}});
  }
  // The knot stays on its fence: pushed off, it would float away with the lasso.
  engine::BlastResult on_blast(int) override { return {false, false, {}}; }
  void on_step(double, const engine::MoveResult*) override {
    if (!mob.valid()) wk_.remove_from_fence(object());
  }
  void on_rightclick(ObjectRef) override { wk_.remove_from_fence(object()); }
  bool on_punch(ObjectRef, double, const engine::ToolCapabilities&, Vec3, int) override {
    wk_.remove_from_fence(object());
    return true;
  }

  ObjectRef mob;  // `_mob`

 private:
  Wildkin& wk_;
};

void add_knot(engine::Server& server, Pos at, ObjectRef mob) {
  ObjectRef knot = server.objects().add_entity(Vec3(at), KNOT);
  if (Knot* k = knot.entity_as<Knot>()) k->mob = mob;
}

void pull(Wildkin& wk, Mob& mob, Vec3 h) {
  if (!wk.movari().is_valid(mob).valid()) return;
  ObjectRef self = mob.object();
  const Vec3 p = mob.get_pos();
  const double d = p.distance(h);
  if (d < 8 && mob.touching_ground) return;
  if (self.get_velocity().length() < 8) self.add_velocity(Wildkin::get_rope_velocity(p, h, d));
}

}  // namespace

// ---- Rope and knot ----

Vec3 Wildkin::get_rope_velocity(Vec3 p, Vec3 h, double d) {
  const double f = d / 10;
  return {(h.x - p.x) * f, (h.y - p.y) / (24 + d), (h.z - p.z) * f};
}

ObjectRef Wildkin::add_lasso(Mob& mob, const LassoHolder& holder) {
  if (!mob.has_pos()) return {};
  ObjectRef rope = server().objects().add_entity(mob.get_pos(), ROPE);
  Rope* r = rope.entity_as<Rope>();
  if (!r) return {};
  r->attached = holder;
  if (const Pos* p = std::get_if<Pos>(&holder)) rope.set_pos(Vec3(*p));
  set_holder(mob, holder);
  r->point_to = mob.object();
  state(mob)._lasso_ent = rope;
  return rope;
}

void Wildkin::remove_from_fence(ObjectRef knot) {
  Knot* k = knot.entity_as<Knot>();
  Mob* m = k ? movari::Movari::get_mob(k->mob) : nullptr;
  if (!m) {
    knot.remove();
    return;
  }
  AnimalState& st = state(*m);
  set_holder(*m, std::monostate{});
  st._lasso_ent.remove();
  st._lasso_ent = {};

  const Vec3 at = knot.get_pos();
  static constexpr double SIDES[6][3] = {{0.5, 0, 0},  {-0.5, 0, 0}, {0, 0.5, 0},
                                         {0, -0.5, 0}, {0, 0, 0.5},  {0, 0, -0.5}};
  for (const auto& s : SIDES) {
    const Vec3 spot = at + Vec3{s[0], s[1], s[2]};
    if (movari().get_node_def(spot).walkable) continue;
    drop_item(spot, ItemStack(LASSO, 1));
    break;
  }
  knot.remove();
}

// ---- Per animal ----

void Wildkin::initialize_lasso(Mob& mob) {
  engine::Value kept = mob.recall("_lassod_to");
  if (kept.is_nil()) kept = mob.recall("lasso_origin");
  const LassoHolder holder = holder_from(kept, server().map());
  mob.ext.erase<UnseenFence>();
  const Pos* fence = std::get_if<Pos>(&holder);
  if (fence && !server().map().get_node_or_nil(*fence)) {
    // Not known to be gone: tied meanwhile, the knot comes once the fence is seen.
    mob.ext.set(UnseenFence{*fence});
    add_lasso(mob, holder);
  } else if (fence && is_fence(server(), *fence)) {
    add_knot(server(), *fence, mob.object());
    add_lasso(mob, holder);
  } else if (std::holds_alternative<std::string>(holder)) {
    add_lasso(mob, holder);
  } else {
    set_holder(mob, std::monostate{});
  }
}

void Wildkin::update_lasso_effects(Mob& mob) {
  if (!movari().is_alive(mob)) return;
  AnimalState& st = state(mob);
  if (const UnseenFence* unseen = mob.ext.get<UnseenFence>();
      unseen && server().map().get_node_or_nil(unseen->pos)) {
    const Pos fence = unseen->pos;
    mob.ext.erase<UnseenFence>();
    if (const Pos* tied = std::get_if<Pos>(&st._lassod_to); tied && *tied == fence) {
      if (is_fence(server(), fence))
        add_knot(server(), fence, mob.object());
      else
        set_holder(mob, std::monostate{});  // the fence is gone: free (the rope goes below)
    }
  }
  if (std::holds_alternative<std::monostate>(st._lassod_to)) {
    if (st._lasso_ent.valid()) {
      st._lasso_ent.remove();
      st._lasso_ent = {};
      set_holder(mob, std::monostate{});
    }
    return;
  }
  if (!st._lasso_ent.valid()) add_lasso(mob, st._lassod_to);
  if (const std::string* held_by = std::get_if<std::string>(&st._lassod_to)) {
    const std::string name = *held_by;
    using_lasso[name] = mob.object();
    ObjectRef player = server().get_player_by_name(name);
    if (!player.valid() || player.get_wielded_item().name() != LASSO) {
      using_lasso.erase(name);
      st._lasso_ent.remove();
      st._lasso_ent = {};
      set_holder(mob, std::monostate{});
      return;
    }
    pull(*this, mob, player.get_pos());
    return;
  }
  if (const Pos* fence = std::get_if<Pos>(&st._lassod_to)) pull(*this, mob, Vec3(*fence));
}

// ---- Registration ----

void Wildkin::load_lasso() {
  const engine::Translator S("wildkin");
  engine::ContentRegistry& content = server().content();

  engine::ItemDef lasso;
  lasso.description = S("Lasso");
  lasso.inventory_image = "wildkin_lasso.png";
  lasso.on_secondary_use = [this](ItemStack, ObjectRef user,
                                  const engine::PointedThing& pointed) -> std::optional<ItemStack> {
    if (!pointed.is_object() || !user.valid()) return std::nullopt;
    ObjectRef target = server().objects().ref(pointed.object);
    const std::string entity_name = target.get_entity_name();
    if (entity_name.rfind("wildkin:", 0) != 0 && entity_name.rfind("skorrel:", 0) != 0)
      return std::nullopt;
    Mob* m = movari::Movari::get_mob(target);
    if (!m || !def_of(*m).catch_with_lasso) return std::nullopt;
    const std::string name = user.get_player_name();
    // An entry whose animal is gone (died, caught) or no longer led by the player holds
    // nothing: it would otherwise keep the player from ever leading another animal.
    if (auto it = using_lasso.find(name); it != using_lasso.end()) {
      Mob* led = movari::Movari::get_mob(it->second);
      const std::string* by = led ? std::get_if<std::string>(&state(*led)._lassod_to) : nullptr;
      if (!by || *by != name) using_lasso.erase(it);
    }
    const LassoHolder& holder = state(*m)._lassod_to;
    if (std::holds_alternative<std::monostate>(holder) && !using_lasso.count(name)) {
      using_lasso[name] = target;
      set_holder(*m, name);
    } else if (const std::string* by = std::get_if<std::string>(&holder); by && *by == name) {
      using_lasso.erase(name);
      set_holder(*m, std::monostate{});
    }
    return std::nullopt;
  };
  lasso.on_place = [this](ItemStack stack, ObjectRef placer,
                          const engine::PointedThing& pointed) -> std::optional<ItemStack> {
    if (!pointed.is_node() || !is_fence(server(), pointed.under) || !placer.valid()) return stack;
    const std::string name = placer.get_player_name();
    auto it = using_lasso.find(name);
    Mob* m = it == using_lasso.end() ? nullptr : movari::Movari::get_mob(it->second);
    const std::string* by = m ? std::get_if<std::string>(&state(*m)._lassod_to) : nullptr;
    if (!by || *by != name) return stack;
    using_lasso.erase(it);
    const Pos fence = pointed.under;
    ObjectRef rope = state(*m)._lasso_ent;
    if (Rope* r = rope.entity_as<Rope>()) {
      rope.set_detach();
      rope.set_pos(Vec3(fence));
      r->attached = fence;
    }
    set_holder(*m, fence);
    add_knot(server(), fence, m->object());
    stack.take_item(1);
    return stack;
  };
  content.register_craftitem(LASSO, std::move(lasso));

  for (const char* thread : {"group:thread", "farming:string"}) {
    const std::string t = thread;
    engine::CraftRecipe r;
    r.output = LASSO;
    r.recipe = {{"", t, t}, {"", "group:leather", t}, {t, "", ""}};
    content.crafts().register_craft(std::move(r));
  }

  engine::EntityDef rope;
  engine::ObjectProperties& rp = rope.initial_properties;
  rp.physical = false;
  rp.collide_with_objects = false;
  rp.pointable = false;
  rp.visual = "mesh";
  rp.mesh = "wildkin_lasso_entity.b3d";
  rp.textures = {"wildkin_lasso_entity.png"};
  rope.factory = [this]() -> std::unique_ptr<engine::Entity> { return std::make_unique<Rope>(*this); };
  content.register_entity(ROPE, std::move(rope));

  engine::EntityDef knot;
  engine::ObjectProperties& kp = knot.initial_properties;
  kp.visual = "cube";
  kp.visual_size = {0.3, 0.3, 0.3};
  kp.textures = std::vector<std::string>(6, "wildkin_tied_lasso_entity.png");
  kp.collisionbox = {-0.25, -0.25, -0.25, 0.25, 0.25, 0.25};
  kp.selectionbox = kp.collisionbox;
  knot.factory = [this]() -> std::unique_ptr<engine::Entity> { return std::make_unique<Knot>(*this); };
  content.register_entity(KNOT, std::move(knot));
}

}  // namespace wildkin
