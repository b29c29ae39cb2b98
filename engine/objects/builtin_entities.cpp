/*
 * Runs the two built-in entities, the dropped item and the falling node, through activation, steps
 * and saving. The item keeps its stack as text in itemstring: set_item turns that into looks and
 * size, steps age, free, slow and merge it, and an empty text marks it as gone. The falling node
 * carries a node with its metadata until it lands, then places it through try_place or place_at,
 * or drops it as items. Each entity's get_staticdata and on_activate must agree on the field
 * names. Handlers and placement can remove the object, so validity is tested again after them.
 */
#include "engine/objects/builtin_entities.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/settings_table.h"
#include "engine/objects/object_store.h"
#include "engine/objects/static_fields.h"
#include "engine/objects/value_text.h"
#include "engine/world/map.h"

namespace engine {

namespace {

constexpr double PI = 3.14159265358979323846;

// The whole text must be one finite number: "", "12x" and "inf" all give the fallback.
double parse_number(const std::string& s, double fallback) {
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return fallback;
  return v;
}

// Trailing characters and values too large for int give the fallback rather than a partial result.
int parse_int(const std::string& s, int fallback) {
  int v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return fallback;
  return v;
}

bool is_full_solid(const NodeDef& d) {
  if (!d.walkable) return false;
  const NodeBox& box = d.effective_collision_box();
  // A node drawn as a nodebox does not count even when its collision box is regular, so items may
  // rest inside one without being pushed out.
  return d.drawtype == "normal" || (box.type == NodeBox::Type::Regular && d.drawtype != "nodebox");
}

int node_level(const NodeDef& d, uint8_t param2) {
  // The level is in the low 7 bits and bit 7 is kept apart: 0x85 means level 5. A level of 0 falls
  // back to the definition's own.
  const int level = param2 & 0x7F;
  return level != 0 ? level : d.leveled;
}

ObjectProperties item_properties() {
  ObjectProperties p;
  p.hp_max = 1;
  p.physical = true;
  p.collide_with_objects = false;
  p.collisionbox = {-0.3, -0.3, -0.3, 0.3, 0.3, 0.3};
  p.selectionbox = {-0.3, -0.3, -0.3, 0.3, 0.3, 0.3};
  p.visual = "wielditem";
  p.visual_size = {0.4, 0.4, 0.4};
  p.textures = {""};
  // Stays hidden until set_item knows what to show.
  p.is_visible = false;
  return p;
}

ObjectProperties falling_node_properties() {
  ObjectProperties p;
  p.physical = true;
  // Lets the node come to rest on players and other objects, a case on_step handles separately.
  p.collide_with_objects = true;
  p.collisionbox = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
  p.selectionbox = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
  p.visual = "item";
  p.visual_size = {0.667, 0.667, 0.667};
  p.textures = {};
  p.is_visible = false;
  return p;
}

}  // namespace

void register_builtin_entities(ContentRegistry& content) {
  EntityDef item;
  item.initial_properties = item_properties();
  item.factory = [] { return std::make_unique<BuiltinItem>(); };
  content.register_entity(BUILTIN_ITEM, std::move(item));

  EntityDef falling;
  falling.initial_properties = falling_node_properties();
  falling.factory = [] { return std::make_unique<FallingNode>(); };
  content.register_entity(BUILTIN_FALLING_NODE, std::move(falling));
}

// ---------------------------------------------------------------------------------------------
// The dropped item

void BuiltinItem::set_item(std::optional<ItemStack> item) {
  ObjectStore* st = store();
  if (!st) return;
  const ContentRegistry& content = st->content();
  // Text that does not parse counts as an empty stack.
  ItemStack stack = item ? *item : ItemStack::parse(itemstring, content).value_or(ItemStack());
  // The absence of a node is nothing to pick up, whatever a stored record says.
  if (stack.name() == "air" || stack.name() == "ignore") {
    // The emptied stack also empties itemstring below, so the method returns before it touches the
    // properties of the removed object.
    stack.clear();
    object().remove();
  }
  itemstring = stack.to_string();
  if (itemstring.empty()) return;
  const ItemDef* def = content.find_item(stack.name());
  // An unregistered item is shown as "unknown" but keeps its own text, so it is not lost.
  const std::string shown = def ? stack.name() : std::string("unknown");
  // At least 1, as it divides the count below.
  const int max_count = std::max(1, stack.get_stack_max(content));
  const int count = std::min(stack.count(), max_count);
  // The cube root makes small stacks grow quickly and large ones slowly: 8 of 64 gives 0.25, a
  // full stack 0.3. The count is capped first, so an oversized stack gets no larger.
  const double size = 0.2 + 0.1 * std::cbrt(double(count) / max_count);
  ObjectProperties p = object().get_properties();
  p.is_visible = true;
  p.visual = "wielditem";
  p.textures = {shown};
  p.visual_size = {size, size, size};
  p.collisionbox = {-size, -size, -size, size, size, size};
  p.selectionbox = p.collisionbox;
  // Larger stacks turn more slowly: about 1.26 at size 0.25 and 1.05 at 0.3.
  p.automatic_rotate = PI * 0.5 * 0.2 / size;
  p.wield_item = itemstring;
  // Half the item's light, rounded to nearest with halves going up: 13 gives 7.
  p.glow = def ? int(std::floor(def->light_source / 2.0 + 0.5)) : 0;
  p.infotext = stack.get_description(content);
  object().set_properties(p);
}

void BuiltinItem::enable_physics() {
  // Without this return a repeated call would stop an item in mid-flight.
  if (physical_state) return;
  physical_state = true;
  ObjectRef self = object();
  ObjectProperties p = self.get_properties();
  p.physical = true;
  self.set_properties(p);
  self.set_velocity({});
  if (store()) self.set_acceleration({0, -store()->gravity(), 0});
}

void BuiltinItem::disable_physics() {
  if (!physical_state) return;
  // While this is false, on_step still ages the item but skips unsticking, sliding and merging.
  physical_state = false;
  ObjectRef self = object();
  ObjectProperties p = self.get_properties();
  p.physical = false;
  self.set_properties(p);
  self.set_velocity({});
  self.set_acceleration({});
}

// own_stack is the caller's working copy and is updated in place, so a loop over several
// neighbours carries on with the new count.
bool BuiltinItem::try_merge_with(ItemStack& own_stack, ObjectRef other, BuiltinItem& other_entity) {
  if (other == object() || !other.valid() || !store()) return false;
  const ContentRegistry& content = store()->content();
  const std::optional<ItemStack> stack = ItemStack::parse(other_entity.itemstring, content);
  if (!stack || stack->empty() || !own_stack.can_merge(*stack) ||
      own_stack.get_free_space(content) == 0)
    return false;
  const int count = own_stack.count();
  const int total = count + stack->count();
  const int max_count = stack->get_stack_max(content);
  // All or nothing: 60 and 50 with a limit of 99 stay two stacks.
  if (total > max_count) return false;
  // The merged stack lies where the other one was, raised a little by what it gained.
  Vec3 pos = other.get_pos();
  // Taking in 33 of at most 99 lifts the item by 0.05.
  pos.y += (double(total - count) / max_count) * 0.15;
  object().move_to(pos);
  // The merged stack starts a full lifetime again.
  age = 0;
  own_stack.set_count(total);
  set_item(own_stack);
  // Emptied before removal so that code still holding this entity sees it as gone; on_step and
  // on_punch both test for that.
  other_entity.itemstring.clear();
  other.remove();
  return true;
}

void BuiltinItem::on_activate(const std::string& staticdata, double dtime_s) {
  if (std::optional<StaticFields> f = read_static_fields(staticdata)) {
    itemstring = (*f)["itemstring"];
    // Time spent unloaded counts towards the lifetime, so an item can expire on its first step
    // after coming back.
    age = parse_number((*f)["age"], 0) + dtime_s;
    dropped_by = (*f)["dropped_by"];
  } else {
    itemstring = staticdata;  // a plain item text
  }
  ObjectRef self = object();
  self.set_armor_groups({{"immortal", 1}});
  if (physical_state && store()) self.set_acceleration({0, -store()->gravity(), 0});
  // Comes last because it reads the itemstring set above.
  set_item();
}

void BuiltinItem::on_step(double dtime, const MoveResult* moveresult) {
  ObjectStore* st = store();
  ObjectRef self = object();
  if (!st || !self.valid()) return;
  age += dtime;
  // Read on every step, so a changed setting also reaches items already lying around.
  const double ttl = st->settings().get_number(setting::item_entity_ttl);
  if (ttl > 0 && age > ttl) {
    itemstring.clear();
    self.remove();
    return;
  }
  if (!physical_state) return;
  const Map& map = st->map();
  const Vec3 pos = self.get_pos();
  const MapNode here = map.get_node_raw(to_node_pos(pos));
  if (here.id == CONTENT_IGNORE) return;  // waits for its area to load

  // Stuck inside a solid node: out to the first free neighbour (up first).
  if (is_full_solid(map.node_def(here.id))) {
    const Pos p = to_node_pos(pos);
    for (Pos d : {Pos{0, 1, 0}, Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}}) {
      const MapNode n = map.get_node_raw(p + d);
      // Neighbours that are not loaded are passed over as well, since what they hold is not known.
      if (n.id == CONTENT_IGNORE || map.node_def(n.id).walkable) continue;
      self.set_pos(Vec3(p + d));
      self.set_velocity({});
      return;
    }
    // Enclosed on all the sides tried: the item stays put and tries again next step.
    return;
  }

  if (!moveresult || !moveresult->touching_ground) return;  // still falling

  const Aabb box = self.get_properties().collisionbox.repaired();
  // Looks 0.05 below the box. An item at y 0.8 whose box reaches down 0.3 looks at 0.45, just
  // inside a node whose top is at 0.5.
  const Pos below = to_node_pos(pos + Vec3{0, box.min.y - 0.05, 0});
  const int slippery = st->content().get_item_group(map.get_node(below).name, "slippery");
  const Vec3 v = self.get_velocity();
  if (slippery != 0 && (std::fabs(v.x) > 0.1 || std::fabs(v.z) > 0.1)) {
    // A higher rating slows less: rating 4 with a step of 0.1 takes off 5% of the speed. The cap
    // at 1 keeps a long step from reversing the motion.
    const double factor = std::min(4.0 / (slippery + 4) * dtime, 1.0);
    self.set_velocity({v.x * (1 - factor), 0, v.z * (1 - factor)});
    return;
  }
  if (v.x != 0 || v.z != 0) self.set_velocity({0, v.y, 0});

  // At rest: gather equal stacks lying around.
  const ContentRegistry& content = st->content();
  // Parsed once for the whole loop; try_merge_with keeps it in step with itemstring.
  ItemStack own = ItemStack::parse(itemstring, content).value_or(ItemStack());
  if (own.empty() || own.get_free_space(content) == 0) return;
  for (const ObjectRef& other : st->get_objects_inside_radius(pos, 1.0)) {
    if (other == self) continue;
    BuiltinItem* e = other.entity_as<BuiltinItem>();
    if (!e || e->itemstring.empty()) continue;
    try_merge_with(own, other, *e);
    if (!self.valid()) return;
  }
}

// Every path returns true, so the engine never applies punch damage to the item.
bool BuiltinItem::on_punch(ObjectRef puncher, double time_from_last_punch,
                           const ToolCapabilities&, Vec3, int) {
  ObjectStore* st = store();
  Inventory* inv = puncher.get_inventory();
  if (!st || !inv || itemstring.empty()) return true;  // only inventory holders pick up
  const ContentRegistry& content = st->content();
  const std::optional<ItemStack> stack = ItemStack::parse(itemstring, content);
  if (!stack || stack->empty()) return true;
  ItemStack leftover;
  const ItemDef* def = content.find_item(stack->name());
  if (def && def->on_pickup) {
    std::optional<ItemStack> r =
        def->on_pickup(*stack, puncher, PointedThing::of_object(object().id()), time_from_last_punch);
    if (!r) return true;  // the handler left everything as it was
    // An empty stack from the handler means that everything was taken.
    leftover = *r;
  } else {
    leftover = inv->add_item("main", *stack, content);
  }
  // The pickup handler may have removed the object itself.
  if (!object().valid()) return true;
  if (!leftover.empty()) {
    // What did not fit stays on the ground, resized to the smaller count.
    set_item(leftover);
    return true;
  }
  itemstring.clear();
  object().remove();
  return true;
}

std::string BuiltinItem::get_staticdata() {
  StaticFields f;
  f["itemstring"] = itemstring;
  f["age"] = number_text(age);
  // Left out when empty; on_activate then reads the missing field as empty text.
  if (!dropped_by.empty()) f["dropped_by"] = dropped_by;
  return write_static_fields(f);
}

// ---------------------------------------------------------------------------------------------
// The falling node

void FallingNode::set_node(const Node& n, const NodeMetaTable& m) {
  ObjectStore* st = store();
  if (!st) return;
  const NodeDef* def = st->content().find_node(n.name);
  if (!def) {
    st->log().info("unknown falling node \"" + n.name + "\" removed");
    object().remove();
    return;
  }
  node = n;
  // Takes the name from the definition, because try_place compares it with the names of nodes in
  // the map.
  node.name = def->name;
  meta = m;
  floats = group_rating(def->groups, "float") != 0;
  ObjectProperties p = object().get_properties();
  p.is_visible = true;
  p.textures = {node.name};
  p.wield_item = node.name;
  object().set_properties(p);
}

void FallingNode::on_activate(const std::string& staticdata, double) {
  ObjectRef self = object();
  self.set_armor_groups({{"immortal", 1}});
  if (store()) self.set_acceleration({0, -store()->gravity(), 0});
  if (std::optional<StaticFields> f = read_static_fields(staticdata)) {
    Node n((*f)["name"], uint8_t(parse_int((*f)["param1"], 0)), uint8_t(parse_int((*f)["param2"], 0)));
    NodeMetaTable m;
    // The first pass reads fields and list sizes. Each substr offset is the length of its prefix,
    // so the two must change together.
    for (const auto& [key, value] : *f) {
      if (key.rfind("field:", 0) == 0) {
        m.fields[key.substr(6)] = value;
      } else if (key.rfind("private:", 0) == 0) {
        m.private_fields.insert(key.substr(8));
      } else if (key.rfind("list:", 0) == 0) {
        // "list:NAME" = "SIZE WIDTH"
        const std::string name = key.substr(5);
        const size_t sp = value.find(' ');
        // Without a space the whole value is read as the size, and the width is left alone.
        const int size = std::clamp(parse_int(value.substr(0, sp), 0), 0, 65535);
        m.inventory.set_size(name, size);
        if (sp != std::string::npos) m.inventory.set_width(name, std::max(0, parse_int(value.substr(sp + 1), 0)));
      }
    }
    // A second pass, because stacks can only go into lists that already have their size.
    for (const auto& [key, value] : *f) {
      if (key.rfind("item:", 0) != 0) continue;
      // "item:INDEX:NAME" = item text
      const size_t colon = key.find(':', 5);
      if (colon == std::string::npos) continue;
      const int index = parse_int(key.substr(5, colon - 5), -1);
      if (auto stack = ItemStack::parse(value)) m.inventory.set_stack(key.substr(colon + 1), index, *stack);
    }
    if (!n.name.empty()) set_node(n, m);
  } else if (!staticdata.empty()) {
    // Text that is not in field form is taken as a bare node name.
    set_node(Node(staticdata), {});
  }
}

std::string FallingNode::get_staticdata() {
  StaticFields f;
  f["name"] = node.name;
  f["param1"] = std::to_string(node.param1);
  f["param2"] = std::to_string(node.param2);
  for (const auto& [key, value] : meta.fields) f["field:" + key] = value;
  for (const auto& key : meta.private_fields) f["private:" + key] = "";
  for (const InventoryList& list : meta.inventory.lists()) {
    f["list:" + list.name()] = std::to_string(list.size()) + " " + std::to_string(list.width());
    // Empty slots are not written; the saved list size brings them back.
    for (int i = 0; i < list.size(); ++i)
      if (!list.get_stack(i).empty())
        f["item:" + std::to_string(i) + ":" + list.name()] = list.get_stack(i).to_string();
  }
  return write_static_fields(f);
}

bool FallingNode::try_place(Pos below) {
  ObjectStore* st = store();
  if (!st) return false;
  Map& map = st->map();
  const ContentRegistry& content = st->content();
  const std::optional<Node> bcn = map.get_node_or_nil(below);
  // Nothing is known about an unloaded position, so the landing fails.
  if (!bcn) return false;
  const NodeDef* bcd = content.find_node(bcn->name);

  // Onto a node of the same leveled kind: add our levels to it; what does not fit goes above.
  if (bcd && bcd->paramtype2 == "leveled" && bcn->name == node.name) {
    int add = node_level(*bcd, node.param2);
    if (add <= 0) add = std::max(1, bcd->leveled);
    const int current = node_level(*bcd, bcn->param2);
    // The limit of 127 is the most that 7 bits can hold.
    const int room = std::min(bcd->leveled_max, 127) - current;
    if (room > 0) {
      const int take = std::min(add, room);
      // Changes the level bits only and keeps bit 7. With 60 below, a maximum of 64 and 10 to add,
      // the lower node becomes 64 and 6 remain for the node above.
      map.swap_node(below, Node(bcn->name, bcn->param1, uint8_t((bcn->param2 & 0x80) | (current + take))));
      add -= take;
      if (add == 0) return true;
      node.param2 = uint8_t((node.param2 & 0x80) | add);
    }
  }

  Pos target = below;
  // A node that floats does not replace a liquid it could be built into; it goes on top instead.
  if (bcd && bcd->buildable_to && (!floats || bcd->liquidtype == "none"))
    map.remove_node(below);
  else
    target.y += 1;
  return place_at(target);
}

bool FallingNode::place_at(Pos target) {
  ObjectStore* st = store();
  if (!st) return false;
  Map& map = st->map();
  const ContentRegistry& content = st->content();
  const std::optional<Node> n2 = map.get_node_or_nil(target);
  if (!n2) return false;
  const NodeDef* nd = content.find_node(n2->name);
  // Air and liquids need no clearing, as add_node below replaces them directly. A node with no
  // definition is removed without drops.
  if (n2->name != "air" && (!nd || nd->liquidtype == "none")) {
    if (nd && !nd->buildable_to) {
      bool cleared;
      if (st->clear_node_for_falling) {
        cleared = st->clear_node_for_falling(target, *n2);
      } else {
        for (const ItemStack& drop : st->node_drops(*n2, "")) st->add_item(Vec3(target), drop);
        cleared = map.remove_node(target);
      }
      // The position is read again, so a hook that reports success but leaves the same node there
      // still counts as a failure.
      if (!cleared || map.get_node(target).name == n2->name) return false;
    } else {
      map.remove_node(target);
    }
  }
  if (!map.add_node(target, node)) return false;
  // Restored after add_node so that the carried metadata has the last word over the construct
  // callback. With nothing carried, whatever that callback wrote is kept.
  if (!meta.fields.empty() || !meta.inventory.lists().empty()) map.get_meta(target).from_table(meta);
  if (const NodeDef* def = content.find_node(node.name))
    if (def->sounds.place && st->play_sound) st->play_sound(*def->sounds.place, Vec3(target));
  // Comes last so that the node and its metadata are complete when the check looks at them.
  st->check_for_falling(target);
  return true;
}

void FallingNode::drop_as_items() {
  ObjectStore* st = store();
  ObjectRef self = object();
  if (!st || !self.valid()) return;
  // Position and drops are gathered before the removal, after which the reference is no longer
  // valid.
  const Vec3 pos = self.get_pos();
  std::vector<ItemStack> drops = st->node_drops(node, "");
  for (const InventoryList& list : meta.inventory.lists())
    for (const ItemStack& s : list.items())
      if (!s.empty()) drops.push_back(s);
  self.remove();
  for (const ItemStack& d : drops) st->add_item(pos, d);
}

void FallingNode::on_step(double, const MoveResult* moveresult) {
  ObjectStore* st = store();
  ObjectRef self = object();
  if (!st || !self.valid() || !moveresult) return;
  const Map& map = st->map();
  const Vec3 pos = self.get_pos();
  // The box reaches 0.5 down, so this looks 0.2 below its underside.
  Pos below = to_node_pos(pos + Vec3{0, -0.7, 0});
  const std::optional<Node> bcn = map.get_node_or_nil(below);
  if (!bcn) return;  // waits for the area below to load

  bool landed = false;
  bool on_object = false;
  if (floats) {
    const NodeDef* d = st->content().find_node(bcn->name);
    // A floating node lands as soon as liquid is below it, without touching ground.
    if (d && d->liquidtype != "none") landed = true;
  }
  if (!landed && moveresult->touching_ground) {
    landed = true;
    bool on_node = false;
    for (const Collision& c : moveresult->collisions) {
      // Only downward hits count; walls and ceilings do not stop the fall.
      if (c.axis != Collision::Axis::Y || c.old_velocity.y >= 0) continue;
      if (c.type == Collision::Type::Node) {
        // The node actually hit replaces the one straight below, since a box resting on an edge
        // may be held up by a neighbouring column.
        below = c.node_pos;
        on_node = true;
      }
    }
    // A node underfoot wins over an object when both were touched.
    on_object = !on_node && moveresult->standing_on_object;
  }
  if (!landed) return;

  bool placed;
  if (on_object) {
    // On top of a player or another object: settle in the cell it is in.
    placed = place_at(to_node_pos(pos));
  } else {
    placed = try_place(below);
  }
  // Placing runs callbacks that may have removed this entity already.
  if (!self.valid()) return;
  if (placed)
    self.remove();
  else
    drop_as_items();
}

}  // namespace engine
