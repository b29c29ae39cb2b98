// The package loads, and every name its definitions and recipes refer to is registered. The
// walk (the test library's) is generic: it covers whatever the loaded packages register.

#include <gtest/gtest.h>

#include <string>

#include "engine/content/registry.h"
#include "engine/testing/name_walk.h"
#include "mods/default/tests/fixture.h"

namespace {

using engine::testing::NameWalk;
using engine::testing::NameWalkOptions;
using engine::testing::TestServer;

// Groups that no item of this game carries on purpose: recipes offer them to the items of
// packages from elsewhere (thread for the animal tools, unicolour dyes for the guide book).
NameWalkOptions walk_options(bool check_groups) {
  NameWalkOptions o;
  o.check_groups = check_groups;
  o.foreign_groups = {"thread", "unicolor_green"};
  return o;
}

TEST(PackageLoad, EveryNameTheBasePackageRefersToIsRegistered) {
  TestServer s({"default"});
  NameWalk walk(s.server(), walk_options(false));
  walk.run();
  EXPECT_TRUE(walk.problems().empty()) << walk.report();
}

TEST(PackageLoad, EveryNameAnyPackageRefersToIsRegisteredWhenAllAreLoaded) {
  engine::testing::TestOptions all;  // no package list: every package of the game
  TestServer s(all);
  NameWalk walk(s.server(), walk_options(true));
  walk.run();
  EXPECT_TRUE(walk.problems().empty()) << walk.report();
}

TEST(PackageLoad, TheWalkFindsDanglingNames) {
  // The checker itself: a definition naming unknown things is reported.
  TestServer s(default_test::with_default({}, [](engine::Server& sv) {
    engine::NodeDef bad;
    bad.description = "Bad";
    bad.drop = engine::NodeDrop::of_text("test:nothing 3");
    bad.liquidtype = "source";
    bad.liquid_alternative_source = "test:bad";
    bad.liquid_alternative_flowing = "test:no_flowing";
    sv.content().register_node("test:bad", bad);
    engine::CraftRecipe r;
    r.type = engine::CraftRecipe::Type::Shapeless;
    r.output = "test:bad";
    r.items = {"test:missing", "group:no_such_group"};
    sv.content().crafts().register_craft(r);
  }));
  NameWalk walk(s.server(), walk_options(true));
  walk.run();
  const std::string text = walk.report();
  EXPECT_NE(text.find("unknown item test:nothing"), std::string::npos) << text;
  EXPECT_NE(text.find("unknown node test:no_flowing"), std::string::npos) << text;
  EXPECT_NE(text.find("unknown item test:missing"), std::string::npos) << text;
  EXPECT_NE(text.find("no item is in group no_such_group"), std::string::npos) << text;
}

}  // namespace
