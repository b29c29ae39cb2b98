/*
 * Fills a content registry in the constructor, so a test that declares a Content can look up items
 * at once. The current package is switched before each batch because a name has to carry that
 * package's prefix. It ends as the empty package, so a test adding a prefixed item of its own sets
 * the package first, as the stack_max test does.
 */
#pragma once
// A registry with a handful of items shaped like the base game's, for the content tests.

#include <memory>
#include <string>

#include "engine/content/registry.h"
#include "engine/core/log.h"

namespace engine::test {

struct Content {
  // Comes before reg because members are built in the order they are declared, and reg is built
  // from log.
  Log log;
  ContentRegistry reg{log};

  Content() {
    reg.set_current_package("default");
    craftitem("default:stick", {{"stick", 1}});
    craftitem("default:steel_ingot", {});
    node("default:wood", {{"wood", 1}, {"choppy", 2}});
    node("default:junglewood", {{"wood", 1}, {"choppy", 2}});
    node("default:tree", {{"tree", 1}, {"choppy", 2}});
    node("default:jungletree", {{"tree", 1}, {"choppy", 2}});
    node("default:stone", {{"stone", 1}, {"cracky", 3}});
    node("default:cobble", {{"stone", 1}, {"cracky", 3}});
    node("default:sand", {{"sand", 1}, {"crumbly", 3}});
    node("default:desert_sand", {{"sand", 1}, {"crumbly", 3}});
    node("default:glass", {{"cracky", 3}});
    ItemDef pick;
    pick.description = "Wooden Pickaxe";
    pick.stack_max = 99;  // tools get 1 regardless
    pick.tool_capabilities = ToolCapabilities{};
    pick.tool_capabilities->groupcaps["cracky"] = ToolGroupCap{{{3, 1.6}}, 10, 1};
    reg.register_tool("default:pick_wood", pick);
    // The same definition serves both tools; the name passed in is what tells them apart.
    reg.register_tool("default:pick_stone", pick);
    reg.set_current_package("flowers");
    craftitem("flowers:rose", {{"flower", 1}, {"color_red", 1}});
    craftitem("flowers:tulip", {{"flower", 1}, {"color_orange", 1}});
    reg.set_current_package("dye");
    craftitem("dye:red", {{"dye", 1}, {"color_red", 1}});
    reg.set_current_package("bucket");
    craftitem("bucket:bucket_empty", {});
    craftitem("bucket:bucket_water", {});
    craftitem("bucket:bucket_lava", {});
    reg.set_current_package("");
  }

  // The description is the name itself, so a test knows what text get_description gives. The
  // result refers to the definition that the registry returned.
  ItemDef& craftitem(const std::string& name, Groups groups, int stack_max = 99) {
    ItemDef d;
    d.description = name;
    d.groups = std::move(groups);
    d.stack_max = stack_max;
    return reg.register_craftitem(name, std::move(d));
  }
  NodeDef& node(const std::string& name, Groups groups) {
    NodeDef d;
    d.description = name;
    d.groups = std::move(groups);
    return reg.register_node(name, std::move(d));
  }
};

}  // namespace engine::test
