/*
 * Supplies the server options for the movement tests: they select the package under test and, in a
 * load callback, register nodes that differ in drawtype, slab rating and climbability.
 */
#pragma once
// Test nodes of every drawtype the movement tests look at.

#include <utility>

#include "engine/content/node_def.h"
#include "engine/content/registry.h"
#include "engine/testing/test_server.h"

namespace veskel_flyswim_test {

inline void node(engine::Server& s, const char* name, const char* drawtype,
                 engine::Groups groups = {}, bool climbable = false) {
  engine::NodeDef def;
  def.drawtype = drawtype;
  def.groups = std::move(groups);
  def.climbable = climbable;
  // Only the two solid drawtypes block movement; liquids and the ladder can be entered.
  def.walkable = std::string(drawtype) == "normal" || std::string(drawtype) == "nodebox";
  s.content().register_node(name, std::move(def));
}

inline engine::testing::TestOptions options() {
  engine::testing::TestOptions o;
  o.packages = {"veskel_flyswim"};
  o.load = [](engine::Server& s) {
    node(s, "test:stone", "normal");
    node(s, "test:water", "liquid");
    node(s, "test:flowing", "flowingliquid");
    node(s, "test:slab", "nodebox", {{"slab", 1}});
    // In the group by name but rated 0, which must not count as a slab.
    node(s, "test:flat", "nodebox", {{"slab", 0}});
    node(s, "test:ladder", "signlike", {}, true);
  };
  return o;
}

}  // namespace veskel_flyswim_test
