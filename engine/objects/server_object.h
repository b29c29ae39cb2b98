#pragma once
// The state the engine keeps for every object (player or entity). Engine code reaches it
// through ObjectRef::get(); packages use ObjectRef's methods, which also keep the store's
// spatial index and the players' event queues up to date. Change position, properties and
// attachment only through ObjectRef.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/object_properties.h"
#include "engine/content/types.h"
#include "engine/objects/object_ref.h"

namespace engine {

class BuiltinItem;
class Entity;
struct EntityDef;
struct ObjectIndexEntry;

class ServerObject {
 public:
  enum class Kind { Entity, Player };

  explicit ServerObject(Kind kind) : kind_(kind) {}
  virtual ~ServerObject();
  ServerObject(const ServerObject&) = delete;
  ServerObject& operator=(const ServerObject&) = delete;

  Kind kind() const { return kind_; }
  bool is_player() const { return kind_ == Kind::Player; }
  ObjectId id() const { return id_; }
  // Creation order within the store: queries list objects by it.
  uint64_t serial() const { return serial_; }
  // Removed: the object no longer takes part in anything and goes at the next flush.
  bool is_gone() const { return gone_; }
  // Counts the property changes made through the store (what players in view are told of).
  uint64_t properties_version() const { return props_version_; }

  Vec3 pos;
  Vec3 velocity;
  Vec3 acceleration;
  Vec3 rotation;  // radians: pitch (x), yaw (y), roll (z)
  ObjectProperties props;
  int hp = 0;
  Groups armor_groups{{"fleshy", 100}};
  Animation animation;
  std::map<std::string, BoneOverride> bones;
  std::optional<Attachment> attachment;
  std::vector<ObjectId> children;  // in the order they were attached
  std::string texture_mod;
  // Standing on something at the end of the last physics step.
  bool on_ground = false;

  // Entities only.
  std::string entity_name;
  std::unique_ptr<Entity> entity;
  std::string owner;  // the package that registered the entity kind
  // The registered definition of the kind (the registry keeps it in place); nullptr for
  // players.
  const EntityDef* def = nullptr;
  // The entity as a dropped item, when it is one (its class never changes: asked once).
  BuiltinItem* item_entity = nullptr;

 private:
  friend class ObjectStore;
  Kind kind_;
  ObjectId id_;
  uint64_t serial_ = 0;
  bool gone_ = false;
  bool deactivated_ = false;  // on_deactivate has run
  Pos index_block_{INT32_MIN, INT32_MIN, INT32_MIN};  // the spatial index bucket it is in
  bool indexed_ = false;
  std::vector<ObjectIndexEntry>* index_bucket_ = nullptr;  // that bucket (while indexed)
  uint32_t index_slot_ = 0;                                // its entry there
  uint32_t rank_ = 0;  // its place in the creation order of the objects not yet freed
  uint64_t props_version_ = 0;
};

}  // namespace engine
