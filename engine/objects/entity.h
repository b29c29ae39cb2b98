#pragma once
// The C++ side of an entity: a class derived from Entity whose virtual callbacks the object
// store calls. Every callback defaults to doing nothing. An EntityDef's factory makes one
// instance per activation; re-registering a name replaces the factory for later
// activations, and the new class may derive from the old one or wrap an instance of it
// (EntityWrapper).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/content/tool_capabilities.h"
#include "engine/core/geometry.h"
#include "engine/objects/object_ref.h"
#include "engine/objects/physics.h"

namespace engine {

class ObjectStore;

// What an explosion does to an entity: whether the engine applies the damage, whether it
// pushes the entity, and the items it leaves.
struct BlastResult {
  bool do_damage = true;
  bool do_knockback = true;
  std::vector<ItemStack> drops;
};

// The health an entity keeps itself, when it does not use the engine's hp (a mob
// framework's own health).
struct EntityHealth {
  double hp = 0;
  double hp_max = 0;
};

class Entity {
 public:
  virtual ~Entity() = default;

  // The entity became active: a new entity (staticdata as given to add_entity) or one coming
  // back from its map block after `dtime_s` seconds away.
  virtual void on_activate(const std::string& staticdata, double dtime_s);
  // One server step; `moveresult` is null for non-physical or attached entities.
  virtual void on_step(double dtime, const MoveResult* moveresult);
  // A punch; `damage` is what the engine would take off. True: the engine applies nothing.
  virtual bool on_punch(ObjectRef puncher, double time_from_last_punch,
                        const ToolCapabilities& caps, Vec3 dir, int damage);
  virtual void on_rightclick(ObjectRef clicker);
  // Health reached 0 through the engine; the entity is removed right after.
  virtual void on_death(ObjectRef killer);
  // The text stored with the entity while its block is inactive.
  virtual std::string get_staticdata();
  // Leaving the world: `removal` is true when it was removed, false when its block unloads.
  virtual void on_deactivate(bool removal);
  virtual void on_attach_child(ObjectRef child);
  // Called for every detachment of a child: by the child itself, by this object's removal,
  // by a player child leaving the server.
  virtual void on_detach_child(ObjectRef child);
  // An explosion's `damage`; by default the damage applies and the entity is pushed.
  virtual BlastResult on_blast(int damage);
  // The health the game keeps for this entity, shown to server operators in place of the
  // engine's hp; nothing (the default) when the engine's hp is its health.
  virtual std::optional<EntityHealth> reported_health() const { return std::nullopt; }

  // This entity's object (invalid once the object is removed).
  ObjectRef object() const { return self_; }
  // The registered entity name.
  const std::string& name() const { return name_; }
  // The store the entity lives in (nullptr before activation).
  ObjectStore* store() const { return self_.store(); }

 protected:
  // Gives `inner` this entity's identity, for classes that wrap another entity instance.
  void share_identity(Entity& inner) const {
    inner.self_ = self_;
    inner.name_ = name_;
  }

 private:
  friend class ObjectStore;
  ObjectRef self_;
  std::string name_;
};

// An entity that forwards every callback to an inner instance (for example the entity the
// previous registration of a name made); derive from it and override what changes.
class EntityWrapper : public Entity {
 public:
  explicit EntityWrapper(std::unique_ptr<Entity> inner) : inner_(std::move(inner)) {}
  Entity* inner() const { return inner_.get(); }

  void on_activate(const std::string& staticdata, double dtime_s) override;
  void on_step(double dtime, const MoveResult* moveresult) override;
  bool on_punch(ObjectRef puncher, double time_from_last_punch, const ToolCapabilities& caps,
                Vec3 dir, int damage) override;
  void on_rightclick(ObjectRef clicker) override;
  void on_death(ObjectRef killer) override;
  std::string get_staticdata() override;
  void on_deactivate(bool removal) override;
  void on_attach_child(ObjectRef child) override;
  void on_detach_child(ObjectRef child) override;
  BlastResult on_blast(int damage) override;
  std::optional<EntityHealth> reported_health() const override {
    return inner_ ? inner_->reported_health() : std::nullopt;
  }

 private:
  std::unique_ptr<Entity> inner_;
};

}  // namespace engine
