// With the base package, dyes, wool, flowers and vessels loaded, every name a definition,
// recipe, alias, periodic callback or decoration refers to is registered (for groups: some
// item carries each group named), under both kinds of map generator.

#include <gtest/gtest.h>

#include <string>

#include "engine/content/registry.h"
#include "engine/mapgen/mapgen.h"
#include "engine/testing/name_walk.h"
#include "engine/testing/test_server.h"

namespace {

using engine::testing::NameWalk;
using engine::testing::NameWalkOptions;
using engine::testing::TestOptions;
using engine::testing::TestServer;

// Names of packages that are not loaded (the base package names the stairs and walls that
// moss grows on) are theirs to register.
NameWalkOptions walk_options() {
  NameWalkOptions o;
  o.callbacks_and_decorations = true;
  o.excuse_unloaded_packages = true;
  return o;
}

TestOptions these_packages(const std::string& mg_name) {
  TestOptions o;
  o.packages = {"dye", "wool", "flowers", "vessels"};
  o.settings = {{"mg_name", mg_name}};
  return o;
}

TEST(Names, EveryNameReferredToIsRegistered) {
  for (const char* mg_name : {"singlenode", "v6"}) {
    SCOPED_TRACE(mg_name);
    TestServer s(these_packages(mg_name));
    NameWalk walk(s.server(), walk_options());
    walk.run();
    EXPECT_TRUE(walk.problems().empty()) << walk.report();
  }
}

TEST(Names, TheWalkFindsDanglingNames) {
  TestOptions o = these_packages("singlenode");
  o.load = [](engine::Server& s) {
    engine::NodeDef bad;
    bad.drop = engine::NodeDrop::of_text("test:nothing");
    s.content().register_node("test:bad", bad);
    engine::CraftRecipe r;
    r.type = engine::CraftRecipe::Type::Shapeless;
    r.output = "test:bad";
    r.items = {"group:dye,color_no_such_colour", "test:missing"};
    s.content().crafts().register_craft(r);
    engine::DecorationDef d;
    d.name = "test:deco";
    d.place_on = {"default:dirt"};
    d.decoration = {"test:no_node"};
    d.biomes = {"no_biome"};
    s.mapgen().register_decoration(d);
  };
  TestServer s(o);
  NameWalk walk(s.server(), walk_options());
  walk.run();
  const std::string text = walk.report();
  for (const char* want : {"drop of test:bad: unknown item test:nothing",
                           "no item is in group color_no_such_colour",
                           "unknown item test:missing", "decoration test:deco: unknown node test:no_node",
                           "decoration test:deco: unknown biome no_biome"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

}  // namespace
