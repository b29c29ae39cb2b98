#pragma once
// A world with the editing commands, a few test nodes and one editor, "sam", who holds the
// privilege `blockwright` and stands near the origin. Tests type chat lines as sam and read
// back the chat answered.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"

namespace bwc_test {

using blockwright::Blockwright;
using blockwright_commands::BlockwrightCommands;
using engine::Node;
using engine::Pos;
using engine::Vec3;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

inline const std::string P = "Blockwright -!- ";

inline TestOptions options() {
  TestOptions o;
  o.packages = {"blockwright_commands"};
  o.load = [](engine::Server& s) {
    auto node = [](const char*, std::string description = "") {
      engine::NodeDef d;
      d.description = std::move(description);
      return d;
    };
    s.content().register_node("test:stone", node("test:stone", "Stone"));
    s.content().register_node("test:dirt", node("test:dirt", "Dirt"));
    s.content().register_node("test:metal", node("test:metal", "Steel Block"));
    engine::NodeDef facing = node("test:facing");
    facing.paramtype2 = "facedir";
    s.content().register_node("test:facing", std::move(facing));
    engine::NodeDef water = node("test:water_source", "Water Source");
    water.drawtype = "liquid";
    water.walkable = false;
    water.buildable_to = true;
    s.content().register_node("test:water_source", std::move(water));
    engine::NodeDef flowing = node("test:water_flowing", "Flowing Water");
    flowing.drawtype = "flowingliquid";
    flowing.walkable = false;
    flowing.buildable_to = true;
    s.content().register_node("test:water_flowing", std::move(flowing));
    engine::NodeDef grass = node("test:grass", "Grass");
    grass.drawtype = "plantlike";
    grass.walkable = false;
    grass.buildable_to = true;
    grass.groups = {{"flora", 1}};
    s.content().register_node("test:grass", std::move(grass));
    engine::NodeDef snow = node("test:snow", "Snow");
    snow.buildable_to = true;
    snow.groups = {{"falling_node", 1}};
    s.content().register_node("test:snow", std::move(snow));
    s.content().register_alias("rock", "test:stone");
  };
  return o;
}

// A fresh server with the editing commands and sam, an editor, at the origin.
struct Editor {
  TestServer s;
  Blockwright& bw;
  BlockwrightCommands& cmd;
  TestPlayer sam;

  Editor() : Editor(options()) {}
  explicit Editor(TestOptions o)
      : s(std::move(o)),
        bw(s->package<Blockwright>()),
        cmd(s->package<BlockwrightCommands>()),
        sam(s.join("sam")) {
    s->grant_privilege("sam", "blockwright", "");
    sam.set_pos({0, 0, 0});
    sam.chats();
  }

  // Types a chat line as the player and answers the chat it brought.
  std::vector<std::string> say(TestPlayer& p, const std::string& line) {
    p.chats();
    p.chat(line);
    return p.chats();
  }
  std::vector<std::string> say(const std::string& line) { return say(sam, line); }
  // The one chat line a command answered ("" when none, "<n lines>" when several).
  std::string answer(const std::string& line) {
    auto lines = say(line);
    if (lines.empty()) return "";
    if (lines.size() > 1) {
      std::string all;
      for (auto& l : lines) all += "[" + l + "]";
      return all;
    }
    return lines.front();
  }

  void select(Pos a, Pos b, const std::string& who = "sam") {
    bw.pos1[who] = a;
    bw.pos2[who] = b;
  }
  std::string name(Pos p) { return s.node(p).name; }
  void put(Pos p, const std::string& node, uint8_t param2 = 0) {
    s.set_node(p, Node(node, 0, param2));
  }
  int64_t count(Pos a, Pos b, const std::string& node) {
    auto [lo, hi] = Blockwright::sort_pos(a, b);
    int64_t n = 0;
    for (int z = lo.z; z <= hi.z; ++z)
      for (int y = lo.y; y <= hi.y; ++y)
        for (int x = lo.x; x <= hi.x; ++x)
          if (name({x, y, z}) == node) ++n;
    return n;
  }
  // Live entities of a kind, in creation order.
  std::vector<engine::ObjectRef> entities(const std::string& kind) {
    std::vector<engine::ObjectRef> out;
    for (engine::ObjectRef o : s->objects().all_objects())
      if (o.get_entity_name() == kind) out.push_back(o);
    return out;
  }
};

inline std::string text(Pos p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
}

// A world folder of its own, removed afterwards.
using engine::testing::TempDir;

}  // namespace bwc_test
