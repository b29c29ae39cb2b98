/*
 * Exercises a world folder on real temporary directories: creation, reopening, metadata, refused
 * input, path checks, the in-memory variant and the lock. Tests that check persistence write
 * through one WorldFolder in an inner scope, commit, and let it go out of scope before opening the
 * folder again, because a world that is still open refuses a second opening even from the same
 * process. Refusals are observed through error_of, which turns a StorageError into its message so
 * that a test can look for the offending file or metadata name in it. The lock tests also open the
 * world from a forked child.
 */
#include "engine/storage/world_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/storage/auth_store.h"
#include "engine/storage/mod_storage.h"
#include "engine/storage/player_store.h"
#include "engine/storage/sqlite.h"
#include "engine/storage/storage_error.h"
#include "engine/storage/world_database.h"
#include "engine/testing/temp_dir.h"
#include "engine/world/block_store.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using engine::testing::read_file;
using engine::testing::TempDir;
using engine::testing::write_file;

// The StorageError message of `fn`, or "" when it did not throw one.
template <class Fn>
std::string error_of(Fn fn) {
  try {
    // Other exception types are not caught, so they leave error_of and fail the test instead of
    // passing for a refusal.
    fn();
  } catch (const StorageError& e) {
    return e.what();
  }
  return "";
}

TEST(WorldFolder, CreatesANewWorldAndOpensItAgain) {
  TempDir tmp;
  // Neither level exists yet, so creation has to make the parent folder too.
  fs::path dir = tmp / "worlds" / "world";
  {
    WorldFolder w = WorldFolder::open_or_create(dir);
    EXPECT_FALSE(w.is_in_memory());
    EXPECT_EQ(w.dir(), dir);
    EXPECT_EQ(w.map_db_path(), dir / "map.sqlite");
    EXPECT_EQ(w.debug_log_path(), dir / "debug.txt");
    for (const char* f : {"world.mt", "map.sqlite", "world.lock"})
      EXPECT_TRUE(fs::exists(dir / f)) << f;
    // Everything lives in map.sqlite.
    for (const char* f :
         {"players.sqlite", "auth.sqlite", "mod_storage.sqlite", "env_meta.txt", "map_meta.txt"})
      EXPECT_FALSE(fs::exists(dir / f)) << f;
    // A new world has no metadata, which loads as nullopt and not as a default-filled record.
    EXPECT_FALSE(w.load_env_meta().has_value());
    EXPECT_FALSE(w.load_map_meta().has_value());
  }
  WorldMeta meta;
  ASSERT_TRUE(parse_world_meta(read_file(dir / "world.mt"), meta));
  EXPECT_EQ(meta.game_id, "trov");
  EXPECT_EQ(meta.map_backend, "sqlite3");
  EXPECT_EQ(meta.mod_storage_backend, "sqlite3");
  // This opening works because the first WorldFolder ended with the block above and gave up its
  // lock.
  WorldFolder again = WorldFolder::open(dir);
  EXPECT_EQ(again.meta().game_id, "trov");
}

TEST(WorldFolder, StoresPersistAcrossReopening) {
  TempDir tmp;
  fs::path dir = tmp / "w";
  {
    WorldFolder w = WorldFolder::open_or_create(dir);
    // The explicit length of 4 keeps the trailing NUL, which shows that block bytes are stored by
    // length. The negative y checks that coordinates keep their sign.
    w.blocks().save({{{1, -2, 3}, std::string("blk\0", 4)}});
    PlayerRecord p;
    p.name = "sam";
    p.position = {1.5, 2, 3};
    p.inventory.set_size("main", 32);
    p.inventory.set_stack("main", 2, ItemStack("default:dirt", 3));
    w.players().save(p);
    AuthRecord a;
    a.name = "sam";
    a.privileges = {"interact", "shout"};
    w.auth().save(a);
    w.mod_storage().storage("wildkin").set_string("libri_font_size", "return {}");
    // Package storage is saved ahead of the commit, since a commit writes just the entries that
    // have been staged by then.
    w.mod_storage().save();
    w.commit();
  }
  WorldFolder w = WorldFolder::open_or_create(dir);
  EXPECT_EQ(w.blocks().load({1, -2, 3}), std::string("blk\0", 4));
  auto p = w.players().load("sam");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->inventory.get_stack("main", 2), ItemStack("default:dirt", 3));
  EXPECT_EQ(w.auth().load("sam")->privileges,
            (std::set<std::string, std::less<>>{"interact", "shout"}));
  EXPECT_EQ(w.mod_storage().storage("wildkin").get_string("libri_font_size"), "return {}");
}

TEST(WorldFolder, MetaFilesRoundTrip) {
  TempDir tmp;
  fs::path dir = tmp / "w";
  EnvMeta env;
  env.game_time = 123456.75;
  // Close below 1, the first value that MalformedMetaTextsAreClearErrors expects to be refused.
  env.time_of_day = 0.999;
  env.day_count = 42;
  env.extra.set("weather", "rain");
  MapMeta map;
  // The largest seed, 18446744073709551615; a detour through a signed 64-bit number would not
  // bring it back as it was.
  map.seed = UINT64_MAX;
  map.mapgen.set("mg_name", "flat");
  map.mapgen.set("water_level", "-3");
  {
    WorldFolder w = WorldFolder::open_or_create(dir);
    w.save_env_meta(env);
    w.save_map_meta(map);
    w.commit();
  }
  WorldFolder w = WorldFolder::open(dir);
  auto e = w.load_env_meta();
  ASSERT_TRUE(e.has_value());
  // Exact comparison of doubles: 0.999 has no exact binary form, so the stored text must carry
  // enough digits to give back the same value.
  EXPECT_EQ(e->game_time, env.game_time);
  EXPECT_EQ(e->time_of_day, env.time_of_day);
  EXPECT_EQ(e->day_count, 42);
  EXPECT_EQ(e->extra.to_text(), env.extra.to_text());
  auto m = w.load_map_meta();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->seed, UINT64_MAX);
  EXPECT_EQ(m->mapgen.to_text(), map.mapgen.to_text());
  // A second save replaces the file.
  env.day_count = 43;
  w.save_env_meta(env);
  // There is no commit in between, so a saved text has to be readable while it is still pending.
  EXPECT_EQ(w.load_env_meta()->day_count, 43);
}

TEST(WorldFolder, MalformedMetaTextsAreClearErrors) {
  // `name` serves twice: as the key of the row to insert and as the text the error message must
  // contain.
  struct Case {
    std::string_view name;
    const char* text;
  };
  // Several cases sit on a boundary: time_of_day excludes 1 itself, and 18446744073709551616 is
  // one more than a 64-bit seed can hold. Map metadata without a seed is refused, and the last
  // case has a good seed followed by a bad line, so reading may not stop at the first success.
  const Case cases[] = {
      {ENV_META, "game_time = abc\n"},
      {ENV_META, "game_time = -1\n"},
      {ENV_META, "game_time = nan\n"},
      {ENV_META, "game_time = inf\n"},
      {ENV_META, "time_of_day = 1\n"},
      {ENV_META, "time_of_day = -0.25\n"},
      {ENV_META, "time_of_day = 0.5 days\n"},
      {ENV_META, "day_count = 2.5\n"},
      {ENV_META, "day_count = -1\n"},
      {ENV_META, "this line has no equals sign\n"},
      {MAP_META, "mg_name = flat\n"},
      {MAP_META, "seed = -1\n"},
      {MAP_META, "seed = 18446744073709551616\n"},
      {MAP_META, "seed = 12x\n"},
      {MAP_META, "seed =\n"},
      {MAP_META, "seed = 1\nbroken\n"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    // The temporary WorldFolder is destroyed at the end of this statement, leaving a closed
    // map.sqlite whose world_meta table exists and is empty, so the plain INSERT below meets no
    // duplicate key.
    WorldFolder::open_or_create(tmp / "w");
    {
      // As a hand-edited or damaged file would hold it.
      SqliteDatabase db(tmp / "w" / "map.sqlite");
      SqliteStatement s(db, "INSERT INTO world_meta (name, text) VALUES (?1, ?2)");
      s.bind_blob(1, c.name);
      s.bind_blob(2, c.text);
      s.run();
    }
    // Outside error_of on purpose of the rule it checks: opening succeeds, and the bad text is
    // reported when it is loaded.
    WorldFolder w = WorldFolder::open(tmp / "w");
    std::string err = c.name == ENV_META ? error_of([&] { w.load_env_meta(); })
                                         : error_of([&] { w.load_map_meta(); });
    EXPECT_NE(err.find(c.name), std::string::npos) << c.text << " -> \"" << err << "\"";
  }
}

TEST(WorldFolder, BadWorldMtIsRefusedBeforeAnyDatabaseOpens) {
  const char* cases[] = {
      "game_id = othergame\n",    "game_id =\n",       "map_backend = mystery\n",
      "player_backend = files\n", "auth_backend = \n", "mod_storage_backend = memory\n",
      "no equals sign here\n",
  };
  for (const char* text : cases) {
    TempDir tmp;
    fs::path dir = tmp / "w";
    fs::create_directories(dir);
    write_file(dir / "world.mt", text);
    EXPECT_NE(error_of([&] { WorldFolder::open(dir); }).find("world.mt"), std::string::npos)
        << text;
    // Creating must refuse as well; otherwise it would replace a world.mt that it cannot use.
    EXPECT_NE(error_of([&] { WorldFolder::open_or_create(dir); }).find("world.mt"),
              std::string::npos)
        << text;
    // Opening the database would have created this file, so its absence shows that world.mt is
    // checked first.
    EXPECT_FALSE(fs::exists(dir / "map.sqlite")) << text;
    EXPECT_EQ(read_file(dir / "world.mt"), text);  // left as it was
  }
}

TEST(WorldFolder, MissingWorldMt) {
  TempDir tmp;
  fs::path dir = tmp / "w";
  // No folder at all: open refuses, open_or_create makes a world.
  EXPECT_NE(error_of([&] { WorldFolder::open(dir); }), "");
  fs::create_directories(dir);
  // An empty folder is not a world yet, but may become one.
  EXPECT_NE(error_of([&] { WorldFolder::open(dir); }).find("world.mt"), std::string::npos);
  // A folder with world data but no world.mt is never guessed at.
  write_file(dir / "map.sqlite", "");
  EXPECT_NE(error_of([&] { WorldFolder::open_or_create(dir); }).find("world.mt"),
            std::string::npos);
  // A refusal must not leave a world.mt behind, or the next opening would find a folder that looks
  // complete.
  EXPECT_FALSE(fs::exists(dir / "world.mt"));
  // Without the stray database the folder is empty again, and creating a world in it is allowed.
  fs::remove(dir / "map.sqlite");
  EXPECT_EQ(error_of([&] { WorldFolder::open_or_create(dir); }), "");
  EXPECT_TRUE(fs::exists(dir / "world.mt"));
  // A plain file where the folder should be.
  write_file(tmp / "file", "x");
  EXPECT_NE(error_of([&] { WorldFolder::open_or_create(tmp / "file"); }), "");
}

TEST(WorldFolder, OtherWorldMtKeysAreKept) {
  TempDir tmp;
  fs::path dir = tmp / "w";
  WorldMeta meta;
  meta.extra.set("world_name", "My World");
  WorldFolder::open_or_create(dir, meta);
  WorldFolder w = WorldFolder::open(dir);
  EXPECT_EQ(w.meta().extra.get_string("world_name"), "My World");
}

TEST(WorldFolder, WorldFilePathsAndSubFolders) {
  TempDir tmp;
  WorldFolder w = WorldFolder::open_or_create(tmp / "w");
  // Only the path is worked out here; nothing named beds_spawns exists in the folder.
  EXPECT_EQ(w.world_file_path("", "beds_spawns"), tmp / "w" / "beds_spawns");
  EXPECT_EQ(w.world_file_path("schems", "house.bwr"), tmp / "w" / "schems" / "house.bwr");
  EXPECT_EQ(w.world_file_path("schems", "../world.mt"), std::nullopt);
  EXPECT_EQ(w.world_file_path("", ".."), std::nullopt);
  auto sub = w.create_sub_folder("schems");
  ASSERT_TRUE(sub.has_value());
  EXPECT_TRUE(fs::is_directory(*sub));
  EXPECT_EQ(w.create_sub_folder("schems"), sub);  // already there: fine
  EXPECT_EQ(w.create_sub_folder("../outside"), std::nullopt);
  // The refused name must not have created a folder beside the world either.
  EXPECT_FALSE(fs::exists(tmp / "outside"));
}

TEST(WorldFolder, InMemoryWorld) {
  WorldFolder w = WorldFolder::in_memory();
  EXPECT_TRUE(w.is_in_memory());
  EXPECT_TRUE(w.map_db_path().empty());
  EXPECT_EQ(w.world_file_path("", "beds_spawns"), std::nullopt);
  EXPECT_EQ(w.create_sub_folder("schems"), std::nullopt);
  EXPECT_FALSE(w.load_env_meta().has_value());
  EnvMeta env;
  env.game_time = 5;
  env.time_of_day = 0.5;
  w.save_env_meta(env);
  // This test never commits, so each load has to return what was saved before any commit.
  EXPECT_EQ(w.load_env_meta()->time_of_day, 0.5);
  MapMeta map;
  map.seed = 7;
  w.save_map_meta(map);
  EXPECT_EQ(w.load_map_meta()->seed, 7u);
  w.blocks().save({{{0, 0, 0}, "b"}});
  EXPECT_EQ(w.blocks().load({0, 0, 0}), "b");
  PlayerRecord p;
  p.name = "sam";
  w.players().save(p);
  EXPECT_EQ(w.players().list_names(), std::vector<std::string>{"sam"});
  // Moving a world keeps its stores.
  WorldFolder moved = std::move(w);
  EXPECT_EQ(moved.blocks().load({0, 0, 0}), "b");
}

// Whether a child process can open the world (exit status 0) or is refused (1).
int child_opens(const fs::path& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 2;
    try {
      WorldFolder w = WorldFolder::open(dir);
      rc = 0;
    } catch (const StorageError&) {
      rc = 1;
    }
    // _exit skips exit handlers and the flushing of stdio buffers, so the child does not repeat
    // output or cleanup inherited from the test process. The child's WorldFolder has already been
    // destroyed at the end of the try block.
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that was ended by a signal gives -1, which matches neither expected result.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WorldLock, ASecondServerOnTheSameWorldIsRefused) {
  TempDir tmp;
  fs::path dir = tmp / "w";
  {
    WorldFolder first = WorldFolder::open_or_create(dir);
    const std::string pid = std::to_string(getpid());
    // In this process (each opening is a file of its own) and in another one.
    for (auto open : {+[](const fs::path& d) { WorldFolder::open(d); },
                      +[](const fs::path& d) { WorldFolder::open_or_create(d); }}) {
      // The unary plus turns each lambda above into a plain function pointer, giving both the one
      // type that the braced list needs.
      std::string err = error_of([&] { open(dir); });
      EXPECT_NE(err.find("in use by another server (process " + pid + ")"), std::string::npos)
          << err;
    }
    // The fork happens while `first` is still open, so the child meets a held lock.
    EXPECT_EQ(child_opens(dir), 1);
    // Another world is not affected.
    EXPECT_EQ(error_of([&] { WorldFolder::open_or_create(tmp / "other"); }), "");
  }
  // Closed: the world opens again, here and elsewhere.
  EXPECT_EQ(child_opens(dir), 0);
  EXPECT_EQ(error_of([&] { WorldFolder::open(dir); }), "");
}

TEST(WorldLock, MovingAWorldKeepsItsLock) {
  TempDir tmp;
  fs::path dir = tmp / "w";
  // The world outlives the scope it was opened in, so the lock must travel with it and not be
  // released when the local `w` ends.
  WorldFolder moved = [&] {
    WorldFolder w = WorldFolder::open_or_create(dir);
    return w;
  }();
  EXPECT_NE(error_of([&] { WorldFolder::open(dir); }), "");
}

}  // namespace
}  // namespace engine
