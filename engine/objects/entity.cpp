/*
 * Gives the entity callbacks their do-nothing defaults and lets a wrapper hand each one to an
 * inner entity, so a subclass overrides only what it changes. Activation has to come first,
 * because that is where the inner entity gets its object and name. A wrapper with no inner entity
 * behaves like a plain Entity.
 */
#include "engine/objects/entity.h"

namespace engine {

void Entity::on_activate(const std::string&, double) {}
void Entity::on_step(double, const MoveResult*) {}
bool Entity::on_punch(ObjectRef, double, const ToolCapabilities&, Vec3, int) { return false; }
void Entity::on_rightclick(ObjectRef) {}
void Entity::on_death(ObjectRef) {}
std::string Entity::get_staticdata() { return ""; }
void Entity::on_deactivate(bool) {}
void Entity::on_attach_child(ObjectRef) {}
void Entity::on_detach_child(ObjectRef) {}
BlastResult Entity::on_blast(int) { return {}; }

void EntityWrapper::on_activate(const std::string& staticdata, double dtime_s) {
  if (!inner_) return;
  // Done before forwarding, since the inner on_activate may already use object() or store().
  share_identity(*inner_);
  inner_->on_activate(staticdata, dtime_s);
}
void EntityWrapper::on_step(double dtime, const MoveResult* moveresult) {
  if (inner_) inner_->on_step(dtime, moveresult);
}
bool EntityWrapper::on_punch(ObjectRef puncher, double time_from_last_punch,
                             const ToolCapabilities& caps, Vec3 dir, int damage) {
  // With no inner entity this is false, so the engine applies the punch itself.
  return inner_ && inner_->on_punch(puncher, time_from_last_punch, caps, dir, damage);
}
void EntityWrapper::on_rightclick(ObjectRef clicker) {
  if (inner_) inner_->on_rightclick(clicker);
}
void EntityWrapper::on_death(ObjectRef killer) {
  if (inner_) inner_->on_death(killer);
}
std::string EntityWrapper::get_staticdata() { return inner_ ? inner_->get_staticdata() : ""; }
void EntityWrapper::on_deactivate(bool removal) {
  if (inner_) inner_->on_deactivate(removal);
}
void EntityWrapper::on_attach_child(ObjectRef child) {
  if (inner_) inner_->on_attach_child(child);
}
void EntityWrapper::on_detach_child(ObjectRef child) {
  if (inner_) inner_->on_detach_child(child);
}
BlastResult EntityWrapper::on_blast(int damage) {
  return inner_ ? inner_->on_blast(damage) : BlastResult{};
}

}  // namespace engine
