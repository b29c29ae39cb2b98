#pragma once
// A small world for the tests of player actions: a block, a panel (punch and right-click
// handlers), a sign with a form and a ball in front of the player, and a few items; state()
// shows everything an action could change.

#include <memory>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/server/inventory_actions.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace engine::action_world {

using testing::TestOptions;
using testing::TestPlayer;
using testing::TestServer;

// What the test content's callbacks heard.
struct Heard {
  std::vector<std::string> calls;
};

struct Ball : Entity {
  std::shared_ptr<Heard> heard;
  explicit Ball(std::shared_ptr<Heard> h) : heard(std::move(h)) {}
  bool on_punch(ObjectRef, double, const ToolCapabilities&, Vec3, int) override {
    heard->calls.push_back("ball punched");
    return true;
  }
  void on_rightclick(ObjectRef) override { heard->calls.push_back("ball right-clicked"); }
};

// The items' pointing range is `item_range` (negative: the hand's).
inline void register_content(Server& s, std::shared_ptr<Heard> heard, double item_range) {
  ContentRegistry& c = s.content();
  NodeDef block;
  block.groups = {{"oddly_breakable_by_hand", 3}};
  block.range = item_range;
  c.register_node("test:block", block);
  NodeDef panel = block;
  panel.on_punch = [heard](Pos, const Node&, ObjectRef, const PointedThing&) {
    heard->calls.push_back("panel punched");
  };
  panel.on_rightclick = [heard](Pos, const Node&, ObjectRef, ItemStack st, const PointedThing&) {
    heard->calls.push_back("panel right-clicked");
    return st;
  };
  c.register_node("test:panel", panel);
  NodeDef sign = block;
  sign.on_construct = [&s](Pos pos) { s.map().get_meta(pos).set_string("formspec", "size[1,1]"); };
  c.register_node("test:sign", sign);
  ItemDef wand;
  wand.range = item_range;
  wand.on_use = [heard](ItemStack st, ObjectRef, const PointedThing&) {
    heard->calls.push_back("wand used");
    return std::optional<ItemStack>(st);
  };
  wand.on_secondary_use = [heard](ItemStack st, ObjectRef, const PointedThing&) {
    heard->calls.push_back("wand secondary");
    return std::optional<ItemStack>(st);
  };
  c.register_craftitem("test:wand", wand);
  ItemDef pebble;
  pebble.range = item_range;
  c.register_craftitem("test:pebble", pebble);
  CraftRecipe r;
  r.type = CraftRecipe::Type::Shapeless;
  r.output = "test:block";
  r.items = {"test:pebble"};
  c.crafts().register_craft(r);
  EntityDef ball;
  ball.factory = [heard] { return std::make_unique<Ball>(heard); };
  c.register_entity("test:ball", ball);
}

// A world with a block, a panel and a sign in front of the player, a ball beside them, a
// pebble in the craft grid and a few items in "main".
struct World {
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();
  TestServer s;
  ObjectRef ball;

  explicit World(bool interact, double item_range = -1)
      : s(TestOptions{.settings = {{"default_privs", "shout"}},
                      .load = [h = heard, item_range](Server& sv) {
                        register_content(sv, h, item_range);
                      }}) {
    TestPlayer sam = s.join("sam");
    if (interact) s->grant_privilege("sam", "interact", "");
    sam.set_pos({0, 0, -2});
    s.set_node({0, 0, 0}, "test:block");
    s.set_node({1, 0, 0}, "test:panel");
    s.set_node({-1, 0, 0}, "test:sign");
    ball = s->objects().add_entity({0, 0, -1}, "test:ball");
    sam.inv().set_stack("craft", 0, ItemStack("test:pebble"));
    update_craft_preview(s.server(), sam.ref());
    sam.give("test:pebble 3").give("test:wand").give("test:block 2");
    sam.chats();
  }
  TestPlayer sam() { return s.player("sam"); }

  // Everything an action could change.
  std::string state() {
    std::string out;
    for (int x = -1; x <= 1; ++x)
      for (int y = 0; y <= 1; ++y) out += s.node({x, y, 0}).name + " ";
    for (const auto& list : sam().inv().lists())
      for (const ItemStack& st : list.items()) out += st.to_string() + ",";
    for (const ObjectRef& o : s->objects().all_objects())
      out += " " + std::to_string(o.id().index) + "@" + pos_to_string(o.get_pos()) + "hp" +
             std::to_string(o.get_hp());
    out += s->open_form("sam") ? " form" : " noform";
    for (const auto& c : heard->calls) out += " " + c;
    return out;
  }
};

}  // namespace engine::action_world
