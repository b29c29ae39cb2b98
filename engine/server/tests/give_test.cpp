// What can be given, dropped and picked up: "air" and "ignore" stand for the absence of a
// node and are refused like names nothing registered.
#include <gtest/gtest.h>

#include "engine/objects/builtin_entities.h"
#include "engine/objects/object_store.h"
#include "engine/testing/test_server.h"

namespace engine {
namespace {

TEST(Give, ThePlaceholdersOfNoNodeAreNotItems) {
  testing::TestServer s(testing::TestOptions{.load = [](Server& server) {
    ItemDef pebble;
    server.content().register_craftitem("test:pebble", pebble);
  }});
  s.join("sam");
  struct Case {
    std::string line;
    std::string answer;
  } cases[] = {
      {"give sam air", "error: Cannot give an unknown item \"air\"."},
      {"give sam ignore 5", "error: Cannot give an unknown item \"ignore\"."},
      {"give sam unknown", "error: Cannot give an unknown item \"unknown\"."},
      {"give sam test:pebble 3", "gave sam test:pebble 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.run(c.line), std::vector<std::string>{c.answer}) << c.line;
  EXPECT_EQ(s.run("inv player:sam main"),
            (std::vector<std::string>{"list main 32", "  1 test:pebble 3"}));

  // Neither a dropped stack nor a stored dropped-item record makes one.
  ObjectStore& objects = s->objects();
  EXPECT_FALSE(objects.add_item({0, 0, 0}, ItemStack("ignore", 5)).valid());
  EXPECT_FALSE(objects.add_item({0, 0, 0}, ItemStack("air")).valid());
  ObjectRef stored = objects.add_entity({0, 0, 0}, BUILTIN_ITEM, "ignore 7");
  ObjectRef good = objects.add_entity({0, 0, 0}, BUILTIN_ITEM, "test:pebble 2");
  s.step(0.1);
  EXPECT_FALSE(stored.valid());
  EXPECT_TRUE(good.valid());
}

}  // namespace
}  // namespace engine
