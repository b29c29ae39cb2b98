// The package catalogue of the console script tests: one small package of its own, so that
// the scripts exercise every console command on content that does not change as the game's
// packages grow.
#include <memory>

#include "engine/objects/entity.h"
#include "engine/server/package.h"
#include "engine/server/server.h"
#include "engine/world/map.h"

namespace scripttest {

// Keeps its click count alive as text: get_staticdata writes it and on_activate reads it back, so
// both must agree on the format. After three right clicks the text is "bounces=3".
class Ball final : public engine::Entity {
 public:
  std::string get_staticdata() override { return "bounces=" + std::to_string(bounces_); }
  void on_activate(const std::string& staticdata, double) override {
    // With position 0, rfind is a prefix test, and 8 is the length of "bounces=". Text without the
    // prefix, the empty string included, leaves the count unchanged; a tail that is not a number
    // gives 0.
    if (staticdata.rfind("bounces=", 0) == 0) bounces_ = std::atoi(staticdata.c_str() + 8);
  }
  void on_rightclick(engine::ObjectRef) override { ++bounces_; }

 private:
  int bounces_ = 0;
};

class ScriptTest final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "scripttest"; }
  void load() override {
    engine::Server& s = server();
    engine::ContentRegistry& c = s.content();

    engine::NodeDef stone;
    stone.description = "Test Stone";
    stone.groups = {{"oddly_breakable_by_hand", 3}};
    c.register_node("scripttest:stone", stone);

    // A sign: its form edits the text kept in metadata.
    engine::NodeDef sign;
    sign.description = "Test Sign";
    sign.groups = {{"oddly_breakable_by_hand", 3}};
    sign.walkable = false;
    // The callback runs after load() has returned. Capturing s by reference binds to the server
    // itself, not to the local name, so the server must outlive the registered node.
    sign.on_construct = [&s](engine::Pos pos) {
      s.map().get_meta(pos).set_string("formspec", "field[text;;${text}]");
    };
    sign.on_receive_fields = [&s](engine::Pos pos, const std::string&,
                                  const engine::FormFields& fields, engine::ObjectRef sender) {
      auto it = fields.find("text");
      // A submission without this field leaves the metadata untouched. The key must match the
      // field name in the formspec set by on_construct.
      if (it == fields.end()) return;
      auto meta = s.map().get_meta(pos);
      meta.set_string("text", it->second);
      // The text hi sent by sam shows as "hi" by sam, with the quotes.
      meta.set_string("infotext", "\"" + it->second + "\" by " + sender.get_player_name());
    };
    c.register_node("scripttest:sign", sign);

    // A lamp whose node timer switches it on after 5 seconds.
    engine::NodeDef lamp;
    lamp.description = "Test Lamp";
    lamp.groups = {{"oddly_breakable_by_hand", 3}};
    lamp.on_construct = [&s](engine::Pos pos) { s.map().get_node_timer(pos).start(5); };
    // The lit node is named only when the timer fires, so it can be registered after this one. It
    // gets no timer callback of its own, so nothing here switches it back.
    lamp.on_timer = [&s](engine::Pos pos, double) {
      s.map().swap_node(pos, engine::Node("scripttest:lamp_on"));
      return false;
    };
    c.register_node("scripttest:lamp", lamp);
    engine::NodeDef lamp_on;
    lamp_on.description = "Test Lamp (on)";
    lamp_on.light_source = 10;
    lamp_on.groups = {{"oddly_breakable_by_hand", 3}};
    c.register_node("scripttest:lamp_on", lamp_on);

    engine::ItemDef pebble;
    pebble.description = "Pebble";
    c.register_craftitem("scripttest:pebble", pebble);
    engine::CraftRecipe recipe;
    recipe.type = engine::CraftRecipe::Type::Shaped;
    recipe.output = "scripttest:stone";
    recipe.recipe = {{"scripttest:pebble", "scripttest:pebble"}};
    c.crafts().register_craft(recipe);

    engine::EntityDef ball;
    ball.initial_properties.hp_max = 5;
    ball.initial_properties.physical = false;
    // Each call makes a new Ball, so counts are not shared between entities.
    ball.factory = [] { return std::make_unique<Ball>(); };
    c.register_entity("scripttest:ball", ball);

    s.detached_inventories().create("scripttest:bin", {}, "", "scripttest").set_size("main", 2);
    s.hooks().joinplayer.add(
        [&s](engine::ObjectRef p, std::optional<int64_t>) {
          s.feedback().chat_send_player(p.get_player_name(), "Welcome to the test world.");
        },
        "scripttest");
  }
};

}  // namespace scripttest

namespace engine {

const PackageCatalog& game_catalog() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers.
  static const PackageCatalog catalog{
      {"scripttest", {}, [](Server& s) -> std::unique_ptr<Package> {
         return std::make_unique<scripttest::ScriptTest>(s);
       }}};
  return catalog;
}

}  // namespace engine
