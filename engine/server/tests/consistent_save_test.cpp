// A save is one snapshot: a crash at any step of it, or after a failed one, leaves the world
// exactly as the last completed save left it (item totals held, every part from that save);
// a failed save says so and is tried again; a leave saves the whole world; one server per
// world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/storage/mod_storage.h"
#include "engine/storage/sqlite.h"
#include "engine/storage/storage_error.h"
#include "engine/storage/world_database.h"
#include "engine/storage/world_folder.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestOptions;
using testing::TestServer;

constexpr Pos CHEST{2, 0, 0};

TestOptions options(const fs::path& world) {
  return TestOptions{.settings = {{"dedicated_server_step", "1"},
                                  {"server_map_save_interval", "10"}},
                     .world_dir = world,
                     .load = [](Server& server) {
                       server.content().register_node("test:chest", NodeDef{});
                       server.content().register_craftitem("test:cobble", ItemDef{});
                       server.content().register_craftitem("test:dirt", ItemDef{});
                     }};
}

// What one saved moment holds: the three inventories and a mark in every part of the world.
struct Moment {
  std::vector<std::string> amy, bob, chest;
  std::string chest_mark, amy_mark, bob_mark, package_mark;
  double time_of_day = 0;
  bool operator==(const Moment&) const = default;
};

void PrintTo(const Moment& m, std::ostream* os) {
  auto list = [&](const char* who, const std::vector<std::string>& l) {
    *os << who << ":";
    for (const std::string& s : l) *os << " [" << s << "]";
    *os << "\n";
  };
  list("amy", m.amy);
  list("bob", m.bob);
  list("chest", m.chest);
  *os << "marks chest=" << m.chest_mark << " amy=" << m.amy_mark << " bob=" << m.bob_mark
      << " package=" << m.package_mark << " time=" << m.time_of_day;
}

std::vector<std::string> main_list(const Inventory& inv) {
  std::vector<std::string> out;
  if (const InventoryList* l = inv.get_list("main"))
    for (const ItemStack& s : l->items()) out.push_back(s.to_string());
  return out;
}

// How many of `item` the two players and the chest hold together.
int total(const Moment& m, const std::string& item) {
  int n = 0;
  for (const auto* list : {&m.amy, &m.bob, &m.chest})
    for (const std::string& text : *list)
      if (auto stack = ItemStack::parse(text); stack && stack->name() == item) n += stack->count();
  return n;
}

struct World {
  TempDir tmp;
  fs::path dir = tmp / "world";
  std::unique_ptr<TestServer> s = std::make_unique<TestServer>(options(dir));

  // Amy and Bob beside a chest; Amy has 40 cobble and 50 dirt, saved.
  World() {
    join_both();
    s->set_node(CHEST, Node("test:chest"));
    s->meta(CHEST).inventory().set_size("main", 8);
    s->player("amy").give("test:cobble 40").give("test:dirt 50");
    mark("0");
    EXPECT_TRUE((*s)->save());
  }
  void join_both() {
    s->join("amy").set_pos({0, 0, 0});
    s->join("bob").set_pos({4, 0, 0});
  }
  Server& server() { return s->server(); }
  WorldDatabase& database() { return *server().world().database(); }
  // Puts the same mark into every part of the world.
  void mark(const std::string& gen) {
    s->meta(CHEST).set_string("gen", gen);
    s->player("amy").ref().get_meta()->set_string("gen", gen);
    s->player("bob").ref().get_meta()->set_string("gen", gen);
    server().package_storage("test").set_string("gen", gen);
    server().set_time_of_day(0.1 * std::stoi(gen));
  }
  Moment now() {
    Moment m;
    m.amy = main_list(s->player("amy").inv());
    m.bob = main_list(s->player("bob").inv());
    m.chest = main_list(s->meta(CHEST).inventory());
    m.chest_mark = s->meta(CHEST).get_string("gen");
    m.amy_mark = s->player("amy").ref().get_meta()->get_string("gen");
    m.bob_mark = s->player("bob").ref().get_meta()->get_string("gen");
    m.package_mark = server().package_storage("test").get_string("gen");
    m.time_of_day = server().time_of_day();
    return m;
  }
  // Stacks go from Amy into the chest, from the chest to Bob and back.
  void move_items() {
    s->player("amy").move("current_player", "main", 1, "nodemeta:2,0,0", "main", 1, 15);
    s->player("amy").move("current_player", "main", 2, "nodemeta:2,0,0", "main", 2, 20);
    s->player("bob").move("nodemeta:2,0,0", "main", 1, "current_player", "main", 3, 10);
    s->player("bob").move("current_player", "main", 3, "nodemeta:2,0,0", "main", 4, 4);
    s->player("amy").move("nodemeta:2,0,0", "main", 2, "current_player", "main", 5, 7);
  }
  // A crash: the server goes without saving, and the world is opened again.
  Moment crash_and_reopen() {
    s.reset();
    s = std::make_unique<TestServer>(options(dir));
    join_both();
    return now();
  }
  // Every later save fails at `step` (or works again for "").
  void fail_saves_at(std::string_view step) {
    if (step.empty()) {
      database().on_commit_step = nullptr;
      return;
    }
    database().on_commit_step = [step = std::string(step)](std::string_view at) {
      if (at == step) throw StorageError("map.sqlite: injected failure at " + step);
    };
  }
};

TEST(ConsistentSave, ACrashAtAnyStepOfASaveLeavesTheLastSaveWhole) {
  for (std::string_view step : COMMIT_STEPS) {
    for (bool retried : {false, true}) {
      World w;
      w.move_items();
      w.mark("1");
      ASSERT_TRUE(w.server().save()) << step;
      const Moment first = w.now();
      w.move_items();
      w.move_items();
      w.mark("2");
      const Moment second = w.now();
      ASSERT_NE(first.chest, second.chest);
      w.fail_saves_at(step);
      EXPECT_FALSE(w.server().save()) << step;
      EXPECT_NE(w.server().last_save_error().find("injected failure at " + std::string(step)),
                std::string::npos)
          << w.server().last_save_error();
      if (retried) {
        w.fail_saves_at("");
        EXPECT_TRUE(w.server().save()) << step;
      }
      const Moment after = w.crash_and_reopen();
      EXPECT_EQ(after, retried ? second : first) << step << (retried ? " retried" : "");
      EXPECT_EQ(total(after, "test:cobble"), 40) << step;
      EXPECT_EQ(total(after, "test:dirt"), 50) << step;
    }
  }
}

TEST(ConsistentSave, ALeaveSavesThePlayerWithTheWorld) {
  struct Case {
    const char* what;
    bool put;                // dirt into the chest, else out of it
    std::string_view fails;  // the leave's save fails at this step ("": it works)
  } cases[] = {
      {"put, then leave", true, ""},
      {"take, then leave", false, ""},
      {"put, then a leave whose save fails", true, "players"},
      {"take, then a leave whose save fails", false, "blocks"},
  };
  for (const Case& c : cases) {
    World w;
    if (!c.put) {
      w.s->player("amy").move("current_player", "main", 2, "nodemeta:2,0,0", "main", 1);
      ASSERT_TRUE(w.server().save());
    }
    const Moment before = w.now();
    if (c.put)
      w.s->player("amy").move("current_player", "main", 2, "nodemeta:2,0,0", "main", 1);
    else
      w.s->player("amy").move("nodemeta:2,0,0", "main", 1, "current_player", "main", 2);
    const Moment moved = w.now();
    ASSERT_NE(before.chest, moved.chest) << c.what;
    w.fail_saves_at(c.fails);
    w.s->player("amy").leave();
    EXPECT_EQ(w.server().failed_saves(), c.fails.empty() ? 0 : 1) << c.what;
    const Moment after = w.crash_and_reopen();
    EXPECT_EQ(after, c.fails.empty() ? moved : before) << c.what;
    EXPECT_EQ(total(after, "test:dirt"), 50) << c.what;
  }
}

TEST(ConsistentSave, AFailedSaveSaysSoAndIsTriedAgain) {
  World w;
  w.server().grant_privilege("amy", "server", "");
  w.s->player("amy").chats();
  w.s->player("bob").chats();
  w.fail_saves_at("commit");
  w.move_items();
  w.mark("1");
  const Moment changed = w.now();
  // The console's save answers the reason; players with "server" are told once.
  const std::string told_text =
      "Saving the world failed: map.sqlite: injected failure at commit. It is tried again at "
      "the next save.";
  EXPECT_EQ(w.s->run("save"),
            (std::vector<std::string>{"<- amy chat: " + told_text,
                                      "error: save failed: map.sqlite: injected failure at commit"}));
  std::vector<std::string> told = w.s->player("amy").chats();
  EXPECT_EQ(told, std::vector<std::string>{told_text});
  EXPECT_TRUE(w.s->player("bob").chats().empty());
  w.s->step(11);  // the periodic save fails too, and nobody is told again
  EXPECT_EQ(w.server().failed_saves(), 2);
  EXPECT_TRUE(w.s->player("amy").chats().empty());
  // Once the storage works again, the next periodic save writes everything.
  w.fail_saves_at("");
  w.s->step(11);
  EXPECT_EQ(w.server().failed_saves(), 2);
  EXPECT_EQ(w.server().last_save_error(), "");
  EXPECT_EQ(w.s->player("amy").chats(), std::vector<std::string>{"The world is saved again."});
  EXPECT_EQ(w.s->run("save"), std::vector<std::string>{"saved"});
  Moment after = w.crash_and_reopen();
  after.time_of_day = changed.time_of_day;  // the steps moved the time on
  EXPECT_EQ(after, changed);
}

TEST(ConsistentSave, ASecondServerOnTheSameWorldIsRefused) {
  World w;
  try {
    TestServer second(options(w.dir));
    FAIL() << "a second server opened the world";
  } catch (const StorageError& e) {
    EXPECT_NE(std::string(e.what()).find("in use by another server"), std::string::npos)
        << e.what();
  }
  // The first one goes on saving as before.
  EXPECT_TRUE(w.server().save());
}

// A stored player record is outside input: a tampered file does not put a player off the map
// or give numbers no player can have.
TEST(StoredPlayer, HostileNumbersAreNotTakenAsTheyAre) {
  struct Case {
    const char* what;
    const char* sql;  // changes sam's row
  } cases[] = {
      {"far off the map", "UPDATE players SET pos_x = 1e300"},
      {"infinite height", "UPDATE players SET pos_y = 9e999"},
      {"infinite look", "UPDATE players SET pitch = 9e999, yaw = -9e999"},
      {"negative health", "UPDATE players SET hp = -5, breath = -1"},
      {"huge health", "UPDATE players SET hp = 1000000000000, breath = 4294967296"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    fs::path dir = tmp / "w";
    {
      TestServer s(options(dir));
      s.join("sam").set_pos({3, 4, 5});
      ASSERT_TRUE(s->save());
    }
    {
      SqliteDatabase db(dir / "map.sqlite");
      db.exec(c.sql);
    }
    TestServer s(options(dir));
    ObjectRef sam = s.join("sam").ref();
    const Vec3 p = sam.get_pos();
    const double limit = s.map().options().map_limit;
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.what;
    EXPECT_LE(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}), limit) << c.what;
    EXPECT_TRUE(std::isfinite(sam.get_look_vertical()) &&
                std::isfinite(sam.get_look_horizontal()))
        << c.what;
    EXPECT_GE(sam.get_hp(), 0) << c.what;
    EXPECT_LE(sam.get_hp(), 65535) << c.what;
    EXPECT_GE(sam.get_breath(), 0) << c.what;
    EXPECT_LE(sam.get_breath(), 65535) << c.what;
  }
}

}  // namespace
}  // namespace engine
