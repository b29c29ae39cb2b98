/*
 * Checks the rules for registering nodes, items, aliases, entities and node callbacks, and how
 * names and content ids lead back to them. Each test starts from a new registry, sets the current
 * package, registers, and then looks things up; the package decides which name prefixes are
 * allowed and who owns a definition. Refusals come as RegistrationError, while failed lookups give
 * null or the unknown node. Several checks compare addresses, because a definition must stay the
 * same object when it is overridden or replaced.
 */
#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Holds only what the registry registers by itself, with no package set yet. The log is declared
// first because reg is built from it.
struct Reg {
  Log log;
  ContentRegistry reg{log};
};

NodeDef plain_node(Groups groups = {}) {
  NodeDef d;
  d.groups = std::move(groups);
  return d;
}

TEST(Registry, EngineNodesHaveFixedIdsAndAirBehavesAsAir) {
  Reg r;
  EXPECT_EQ(r.reg.get_content_id("air"), CONTENT_AIR);
  EXPECT_EQ(r.reg.get_content_id("ignore"), CONTENT_IGNORE);
  EXPECT_EQ(r.reg.get_content_id("unknown"), CONTENT_UNKNOWN);
  EXPECT_EQ(r.reg.get_name(CONTENT_AIR), "air");
  EXPECT_EQ(r.reg.get_name(CONTENT_IGNORE), "ignore");
  EXPECT_EQ(r.reg.get_name(CONTENT_UNKNOWN), "unknown");

  const NodeDef& air = r.reg.node_def(CONTENT_AIR);
  EXPECT_EQ(air.drawtype, "airlike");
  EXPECT_FALSE(air.walkable);
  EXPECT_FALSE(air.pointable);
  EXPECT_FALSE(air.diggable);
  EXPECT_TRUE(air.buildable_to);
  EXPECT_TRUE(air.floodable);
  EXPECT_TRUE(air.sunlight_propagates);
  EXPECT_EQ(air.paramtype, "light");

  const NodeDef& ignore = r.reg.node_def(CONTENT_IGNORE);
  EXPECT_FALSE(ignore.walkable);
  EXPECT_FALSE(ignore.pointable);
  EXPECT_FALSE(ignore.diggable);
  EXPECT_TRUE(ignore.buildable_to);

  // Ids nothing was registered for read as the unknown node.
  EXPECT_EQ(r.reg.get_name(9999), "unknown");
  // Comparing addresses shows that both ids lead to the same definition and not to an equal copy.
  EXPECT_EQ(&r.reg.node_def(9999), &r.reg.node_def(CONTENT_UNKNOWN));
  EXPECT_EQ(r.reg.get_content_id("nothing:here"), CONTENT_UNKNOWN);
  ContentId id;
  // This variant reports failure through its result, where get_content_id returns CONTENT_UNKNOWN
  // both for a missing name and for "unknown" itself.
  EXPECT_FALSE(r.reg.try_get_content_id("nothing:here", id));
}

TEST(Registry, HandIsTheItemWithTheEmptyName) {
  Reg r;
  const ItemDef* hand = r.reg.find_item("");
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand, &r.reg.hand());
  EXPECT_EQ(hand->type, ItemType::None);
  ASSERT_TRUE(hand->tool_capabilities.has_value());
  EXPECT_FALSE(hand->tool_capabilities->groupcaps.empty());
  // The hand can be found by its empty name but is left out of the list of names.
  for (const std::string& name : r.reg.item_names()) EXPECT_FALSE(name.empty());

  r.reg.set_current_package("default");
  // Overriding needs no matching prefix, so a package can change the hand although it did not
  // register it.
  r.reg.override_item("", [](ItemDef& d) { d.wield_scale = {1, 1, 2.5}; });
  EXPECT_EQ(r.reg.hand().wield_scale.z, 2.5);
  EXPECT_EQ(r.reg.hand().type, ItemType::None);
  // An item without capabilities digs with the hand's.
  ItemDef stick;
  r.reg.register_craftitem("default:stick", stick);
  // The address is the hand's own, so the fallback is no copy and a later change to the hand would
  // show here too.
  EXPECT_EQ(r.reg.tool_capabilities_of("default:stick"), &*r.reg.hand().tool_capabilities);
}

TEST(Registry, ContentIdsAreDenseInRegistrationOrderAndStable) {
  Reg r;
  r.reg.set_current_package("default");
  const char* names[] = {"default:stone", "default:dirt", "default:sand"};
  for (const char* n : names) r.reg.register_node(n, plain_node());
  // Registered between two nodes to show that it leaves no gap: gravel still gets the id right
  // after sand.
  r.reg.register_craftitem("default:stick", ItemDef{});  // items take no content id
  r.reg.register_node("default:gravel", plain_node());
  EXPECT_EQ(r.reg.get_content_id("default:stone"), CONTENT_FIRST_FREE);
  EXPECT_EQ(r.reg.get_content_id("default:dirt"), CONTENT_FIRST_FREE + 1);
  EXPECT_EQ(r.reg.get_content_id("default:sand"), CONTENT_FIRST_FREE + 2);
  EXPECT_EQ(r.reg.get_content_id("default:gravel"), CONTENT_FIRST_FREE + 3);
  EXPECT_EQ(r.reg.max_content_id(), CONTENT_FIRST_FREE + 3);
  // A known item that is not a node has no content id, so it reads as unknown.
  EXPECT_EQ(r.reg.get_content_id("default:stick"), CONTENT_UNKNOWN);

  // Pointers handed out earlier must survive both an override and a replacement, so the checks
  // below read through this one.
  const NodeDef* before = r.reg.find_node("default:dirt");
  r.reg.override_node("default:dirt", [](NodeDef& d) { d.groups["soil"] = 1; });
  NodeDef replacement = plain_node({{"crumbly", 3}});
  // Replacing swaps the whole definition, so the "soil" group added by the override is gone, while
  // the id stays.
  r.reg.reregister_node("default:dirt", replacement);
  EXPECT_EQ(r.reg.get_content_id("default:dirt"), CONTENT_FIRST_FREE + 1);
  EXPECT_EQ(r.reg.find_node("default:dirt"), before);  // same definition object, new contents
  EXPECT_EQ(r.reg.node_def(CONTENT_FIRST_FREE + 1).name, "default:dirt");
  EXPECT_EQ(group_rating(before->groups, "crumbly"), 3);
  EXPECT_EQ(group_rating(before->groups, "soil"), 0);

  // Names come in registration order, and a replaced node keeps its place. The unknown node is in
  // neither list.
  EXPECT_EQ(r.reg.node_names(),
            (std::vector<std::string>{"air", "ignore", "default:stone", "default:dirt",
                                      "default:sand", "default:gravel"}));
  EXPECT_EQ(r.reg.item_names(),
            (std::vector<std::string>{"air", "ignore", "default:stone", "default:dirt",
                                      "default:sand", "default:stick", "default:gravel"}));
}

// A name must start with the current package and a colon. A leading colon lifts that rule and is
// cut off before the name is stored. What remains may not be empty or contain blanks or quotes.
TEST(Registry, PrefixRule) {
  struct Case {
    const char* package;
    const char* name;
    const char* registered;  // nullptr: refused
  };
  const Case cases[] = {
      {"default", "default:stone", "default:stone"},
      {"default", "other:stone", nullptr},
      {"default", ":other:stone", "other:stone"},
      {"default", ":stone", "stone"},
      {"default", "stone", nullptr},
      {"default", "default:", nullptr},
      {"default", "defaultx:stone", nullptr},
      {"default", "default:st one", nullptr},
      {"default", "default:st\"one", nullptr},
      {"default", "", nullptr},
      {"default", ":", nullptr},
      {"", "anything_goes", "anything_goes"},  // the engine's own names
  };
  for (const Case& c : cases) {
    // A new registry for each case keeps names from an earlier case from counting as duplicates.
    Reg r;
    r.reg.set_current_package(c.package);
    SCOPED_TRACE(std::string(c.package) + " registers \"" + c.name + "\"");
    if (c.registered) {
      NodeDef& d = r.reg.register_node(c.name, plain_node());
      EXPECT_EQ(d.name, c.registered);
      // The owner is the package that registers, not the prefix in the name: ":other:stone"
      // belongs to "default".
      EXPECT_EQ(d.owner, c.package);
      EXPECT_NE(r.reg.find_node(c.registered), nullptr);
    } else {
      EXPECT_THROW(r.reg.register_node(c.name, plain_node()), RegistrationError);
    }
  }
}

// Nodes and craftitems share one set of names, so a craftitem collides with a node. The leading
// colon gets the name past the prefix rule, which leaves the duplicate as the reason for refusal.
TEST(Registry, DuplicateNamesBothPackages) {
  Reg r;
  r.reg.set_current_package("default");
  r.reg.register_node("default:stone", plain_node());
  r.reg.set_current_package("stairs");
  // Caught by hand because the message is checked as well: it must name both packages and the
  // item.
  try {
    r.reg.register_craftitem(":default:stone", ItemDef{});
    FAIL() << "duplicate accepted";
  } catch (const RegistrationError& e) {
    std::string msg = e.what();
    EXPECT_NE(msg.find("\"default\""), std::string::npos) << msg;
    EXPECT_NE(msg.find("\"stairs\""), std::string::npos) << msg;
    EXPECT_NE(msg.find("default:stone"), std::string::npos) << msg;
  }
  // The first registration is untouched.
  EXPECT_EQ(r.reg.find_item("default:stone")->owner, "default");
  EXPECT_EQ(r.reg.find_item("default:stone")->type, ItemType::Node);
}

TEST(Registry, AliasesResolveAtLookup) {
  Reg r;
  r.reg.set_current_package("default");
  r.reg.register_alias("stone", "default:stone");  // before the target exists
  r.reg.register_node("default:stone", plain_node({{"cracky", 3}}));
  r.reg.register_alias("old:rock", "stone");        // two hops
  // Chains are followed to the end: "old:rock" leads to "stone" and then to "default:stone".
  // Aliases are also not held to the package prefix.
  EXPECT_EQ(r.reg.resolve_alias("stone"), "default:stone");
  EXPECT_EQ(r.reg.resolve_alias("old:rock"), "default:stone");
  EXPECT_EQ(r.reg.find_node("old:rock"), r.reg.find_node("default:stone"));
  EXPECT_EQ(r.reg.get_content_id("stone"), r.reg.get_content_id("default:stone"));
  EXPECT_EQ(r.reg.get_item_group("stone", "cracky"), 3);
  EXPECT_EQ(r.reg.resolve_alias("default:dirt"), "default:dirt");  // not an alias

  // A cycle resolves to nothing and does not hang.
  r.reg.register_alias("a:x", "a:y");
  r.reg.register_alias("a:y", "a:x");
  EXPECT_EQ(r.reg.find_item("a:x"), nullptr);
  EXPECT_EQ(r.reg.get_content_id("a:x"), CONTENT_UNKNOWN);
}

TEST(Registry, AliasOverARegisteredItem) {
  Reg r;
  r.reg.set_current_package("default");
  r.reg.register_node("default:stone", plain_node());
  r.reg.register_node("default:cobble", plain_node());
  ContentId stone = r.reg.get_content_id("default:stone");

  // A plain alias does not throw over a registered item; it is dropped and not stored.
  r.reg.register_alias("default:stone", "default:cobble");  // ignored: the item wins
  EXPECT_EQ(r.reg.find_node("default:stone")->name, "default:stone");
  EXPECT_EQ(r.reg.aliases().count("default:stone"), 0u);

  // Forcing removes the node from the name list and retires its id, so the name now leads to
  // cobble and cobble's id.
  r.reg.register_alias_force("default:stone", "default:cobble");  // replaces the item
  EXPECT_EQ(r.reg.find_node("default:stone")->name, "default:cobble");
  EXPECT_EQ(r.reg.get_content_id("default:stone"), r.reg.get_content_id("default:cobble"));
  EXPECT_EQ(r.reg.get_name(stone), "unknown");  // the old id no longer names a node
  EXPECT_EQ(std::count(r.reg.node_names().begin(), r.reg.node_names().end(), "default:stone"), 0);

  // Registering the name again makes it an item once more, with a fresh id.
  r.reg.register_node("default:stone", plain_node());
  EXPECT_EQ(r.reg.find_node("default:stone")->name, "default:stone");
  EXPECT_NE(r.reg.get_content_id("default:stone"), stone);
  EXPECT_EQ(r.reg.aliases().count("default:stone"), 0u);
}

TEST(Registry, UnregisterItem) {
  Reg r;
  r.reg.set_current_package("default");
  r.reg.register_craftitem("default:stick", ItemDef{});
  r.reg.unregister_item("default:stick");
  EXPECT_EQ(r.reg.find_item("default:stick"), nullptr);
  EXPECT_EQ(r.reg.item_names().size(), 2u);  // air and ignore remain
  // Air and the hand are built in and cannot be removed.
  EXPECT_THROW(r.reg.unregister_item("air"), RegistrationError);
  EXPECT_THROW(r.reg.unregister_item(""), RegistrationError);
}

TEST(Registry, OverridesUntilTheFreeze) {
  Reg r;
  r.reg.set_current_package("default");
  ItemDef pick;
  // Registered as a tool, so the limit of 50 is replaced by 1.
  pick.stack_max = 50;
  r.reg.register_tool("default:pick", pick);
  EXPECT_EQ(r.reg.find_item("default:pick")->stack_max, 1);
  EXPECT_EQ(r.reg.find_item("default:pick")->type, ItemType::Tool);

  r.reg.set_current_package("creative");
  // The callback may write to any field, but name, owner and a tool's stack limit are put back
  // afterwards. Only the description change lasts.
  r.reg.override_item("default:pick", [](ItemDef& d) {
    d.description = "Pick";
    d.name = "renamed";
    d.stack_max = 10;
  });
  const ItemDef* def = r.reg.find_item("default:pick");
  EXPECT_EQ(def->description, "Pick");
  EXPECT_EQ(def->name, "default:pick");  // the registry's keys stay
  EXPECT_EQ(def->owner, "default");
  EXPECT_EQ(def->stack_max, 1);
  // An override needs an existing target of the right kind: an unknown name is refused, and so is
  // a tool passed to override_node.
  EXPECT_THROW(r.reg.override_item("default:nothing", [](ItemDef&) {}), RegistrationError);
  EXPECT_THROW(r.reg.override_node("default:pick", [](NodeDef&) {}), RegistrationError);

  r.reg.freeze();
  EXPECT_TRUE(r.reg.frozen());
  EXPECT_THROW(r.reg.override_item("default:pick", [](ItemDef&) {}), RegistrationError);
  // These names carry the right prefix for "creative", so it is the freeze that refuses them.
  EXPECT_THROW(r.reg.register_craftitem("creative:x", ItemDef{}), RegistrationError);
  EXPECT_THROW(r.reg.register_node("creative:y", plain_node()), RegistrationError);
  EXPECT_THROW(r.reg.register_alias("creative:z", "default:pick"), RegistrationError);
  EXPECT_THROW(r.reg.reregister_node("air", plain_node()), RegistrationError);
  EXPECT_THROW(r.reg.register_entity("creative:e", EntityDef{}), RegistrationError);
  EXPECT_EQ(r.reg.find_item("default:pick")->description, "Pick");
}

// A node has to go through register_node. The general call still applies the tool limit of 1, and
// register_craftitem sets the type to Craft whatever the definition says.
TEST(Registry, RegisterItemRefusesNodesAndCraftitemsAreCraft) {
  Reg r;
  r.reg.set_current_package("default");
  ItemDef as_node;
  as_node.type = ItemType::Node;
  EXPECT_THROW(r.reg.register_item("default:x", as_node), RegistrationError);
  ItemDef tool;
  tool.type = ItemType::Tool;
  EXPECT_EQ(r.reg.register_item("default:t", tool).stack_max, 1);
  EXPECT_EQ(r.reg.register_craftitem("default:c", tool).type, ItemType::Craft);
}

TEST(Registry, ContentIdsOfNamesAndGroups) {
  Reg r;
  r.reg.set_current_package("default");
  r.reg.register_node("default:sand", plain_node({{"sand", 1}, {"falling_node", 1}}));
  r.reg.register_node("default:gravel", plain_node({{"falling_node", 1}}));
  r.reg.register_node("default:stone", plain_node({{"stone", 1}}));
  r.reg.register_craftitem("default:sandy_item", ItemDef{});
  r.reg.register_alias("rock", "default:stone");
  ContentId sand = r.reg.get_content_id("default:sand"), gravel = r.reg.get_content_id("default:gravel"),
            stone = r.reg.get_content_id("default:stone");
  struct Case {
    std::vector<std::string> names;
    std::vector<ContentId> ids;
  };
  // Group names joined by a comma must all match, so "falling_node,sand" leaves out gravel.
  // Aliases are followed and repeats give one id. Plain items, unknown names and groups without
  // members add nothing, not even CONTENT_UNKNOWN.
  const Case cases[] = {
      {{"group:falling_node"}, {sand, gravel}},
      {{"group:falling_node,sand"}, {sand}},
      {{"group:sand", "rock"}, {sand, stone}},
      {{"default:stone", "default:stone"}, {stone}},
      {{"default:sandy_item", "nothing:here", "group:none"}, {}},
      {{"air"}, {CONTENT_AIR}},
  };
  for (const Case& c : cases) EXPECT_EQ(r.reg.content_ids_of(c.names), c.ids);
}

// Unlike nodes and items, an entity registered twice replaces the first one and its owner, and the
// name is listed once. The "__builtin:" prefix is open to other packages, but "boats:" is still
// refused for "default".
TEST(Registry, EntitiesReplaceAndBuiltinNamesAreOpen) {
  Reg r;
  EntityDef item;
  item.initial_properties.hp_max = 1;
  r.reg.register_entity("__builtin:item", item);
  r.reg.set_current_package("default");
  item.initial_properties.hp_max = 5;
  EntityDef& replaced = r.reg.register_entity("__builtin:item", item);
  EXPECT_EQ(replaced.owner, "default");
  EXPECT_EQ(r.reg.find_entity("__builtin:item")->initial_properties.hp_max, 5);
  EXPECT_EQ(r.reg.entity_names().size(), 1u);
  EXPECT_THROW(r.reg.register_entity("boats:boat", EntityDef{}), RegistrationError);
}

TEST(Registry, NodeCallbacks) {
  Reg r;
  r.reg.set_current_package("default");
  AbmDef abm;
  abm.label = "grass spread";
  abm.nodenames = {"default:dirt"};
  EXPECT_EQ(r.reg.register_abm(abm).owner, "default");
  // Only one field is wrong at a time: chance goes back to 1 before interval is set to 0, so each
  // refusal has a single cause.
  abm.chance = 0;
  EXPECT_THROW(r.reg.register_abm(abm), RegistrationError);
  abm.chance = 1;
  abm.interval = 0;
  EXPECT_THROW(r.reg.register_abm(abm), RegistrationError);

  LbmDef lbm;
  lbm.name = "default:convert";
  r.reg.register_lbm(lbm);
  EXPECT_THROW(r.reg.register_lbm(lbm), RegistrationError);  // twice
  lbm.name = "other:convert";
  EXPECT_THROW(r.reg.register_lbm(lbm), RegistrationError);  // wrong prefix
  // The refused attempts left nothing behind.
  EXPECT_EQ(r.reg.lbms().size(), 1u);
}

}  // namespace
}  // namespace engine
