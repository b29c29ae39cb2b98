/*
 * Checks that the parts of a world are committed together or not at all, and that a world in the
 * older layout is moved in once. stage_generation puts a numbered generation into every part,
 * parts_of reads it back as five texts and expected_parts gives the texts to compare with, so a
 * mix of two generations cannot pass. A crash is imitated by copying the folder while the database
 * is open and opening the copy. The tests of the older layout build its files with raw SQLite
 * connections, then check both the moved data and the files left in the folder.
 */
#include "engine/storage/world_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/auth_store.h"
#include "engine/storage/inventory_text.h"
#include "engine/storage/mod_storage.h"
#include "engine/storage/player_store.h"
#include "engine/storage/sqlite.h"
#include "engine/storage/storage_error.h"
#include "engine/storage/world_folder.h"
#include "engine/testing/temp_dir.h"
#include "engine/world/block_store.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Stages one generation of every part: blocks (one kept, one changed, one present only in
// some generations), a player, an auth record, a package storage key and the environment.
void stage_generation(WorldDatabase& db, int gen) {
  const std::string g = std::to_string(gen);
  db.blocks().save({{{0, 0, 0}, "block " + g}});
  // Going from generation 1 to 2 overwrites the first block and removes this one, so a commit has
  // to carry deletions as well as writes.
  if (gen % 2)
    db.blocks().save({{{5, 5, 5}, "odd " + g}});
  else
    db.blocks().remove({5, 5, 5});
  PlayerRecord p;
  p.name = "sam";
  p.hp = gen;
  p.inventory.set_size("main", 4);
  // The count differs from hp, 12 against 2 in generation 2, so the two cannot be swapped
  // unnoticed.
  p.inventory.set_stack("main", 0, ItemStack("default:dirt", gen + 10));
  p.metadata["gen"] = g;
  db.players().save(p);
  AuthRecord a;
  a.name = "sam";
  a.privileges = {"gen" + g};
  db.auth().save(a);
  db.mod_storage().storage("pkg").set_string("gen", g);
  // Package storage keeps changes in its handle until save is called, so without this line the
  // commit would miss them.
  db.mod_storage().save();
  db.stage_meta_text(ENV_META, "gen = " + g + "\n");
}

// What each part holds, one text per part, for comparing whole generations.
std::vector<std::string> parts_of(WorldDatabase& db) {
  // A dash marks what is absent. Package storage has no such mark, as a missing key reads as an
  // empty string.
  auto opt = [](const std::optional<std::string>& s) { return s ? *s : std::string("-"); };
  std::vector<std::string> out;
  out.push_back(opt(db.blocks().load({0, 0, 0})) + " / " + opt(db.blocks().load({5, 5, 5})));
  auto p = db.players().load("sam");
  out.push_back(p ? "hp " + std::to_string(p->hp) + " " +
                        p->inventory.get_stack("main", 0).to_string() + " gen " +
                        p->metadata["gen"]
                  : "-");
  auto a = db.auth().load("sam");
  out.push_back(a && !a->privileges.empty() ? *a->privileges.begin() : "-");
  out.push_back(db.mod_storage().storage("pkg").get_string("gen"));
  out.push_back(opt(db.meta_text(ENV_META)));
  return out;
}

std::vector<std::string> expected_parts(int gen) {
  const std::string g = std::to_string(gen);
  // Generation 1 gives "block 1 / odd 1" and generation 2 gives "block 2 / -", because even
  // generations remove the second block.
  return {"block " + g + " / " + (gen % 2 ? "odd " + g : "-"),
          "hp " + g + " default:dirt " + std::to_string(gen + 10) + " gen " + g, "gen" + g, g, "gen = " + g + "\n"};
}

// The parts as a server opened on a copy of the folder as it is now would find them: what a
// crash at this moment leaves.
std::vector<std::string> parts_after_crash(const fs::path& dir, const fs::path& copy) {
  // Files from an earlier copy must go first, or they would mix with the new ones and show a state
  // that never existed.
  fs::remove_all(copy);
  // The whole folder is copied because SQLite in WAL mode may keep committed pages in a file
  // beside the database.
  fs::copy(dir, copy, fs::copy_options::recursive);
  WorldDatabase db(copy);
  return parts_of(db);
}

// A world folder in a fresh temporary folder, with the first generation staged.
struct Folder {
  // The order of the members matters: dir is built from tmp and db from dir, and destruction runs
  // backwards, so the database closes before its folder is removed.
  TempDir tmp;
  fs::path dir = tmp / "w";
  std::unique_ptr<WorldDatabase> db = open(dir);

  static std::unique_ptr<WorldDatabase> open(const fs::path& dir) {
    fs::create_directories(dir);
    auto db = std::make_unique<WorldDatabase>(dir);
    // The generation is staged but not committed, so a test that needs a state to fall back on
    // must commit first.
    stage_generation(*db, 1);
    return db;
  }
  // The copy lies beside the world folder, not inside it, so the recursive copy never meets
  // itself. It stays there until the next call.
  std::vector<std::string> after_crash() { return parts_after_crash(dir, tmp / "copy"); }
};

TEST(WorldDatabase, ChangesAreStagedUntilTheCommit) {
  Folder f;
  WorldDatabase& db = *f.db;
  EXPECT_TRUE(db.has_staged());
  EXPECT_EQ(parts_of(db), expected_parts(1));  // read back at once
  // The fourth text is empty rather than a dash because package storage returns an empty string
  // for a missing key.
  EXPECT_EQ(f.after_crash(), (std::vector<std::string>{"- / -", "-", "-", "", "-"}));
  db.commit();
  EXPECT_FALSE(db.has_staged());
  EXPECT_EQ(f.after_crash(), expected_parts(1));
  stage_generation(db, 2);  // closed without a commit: lost
  // This destroys the WorldDatabase, so the reference db must not be used from here on.
  f.db.reset();
  WorldDatabase again(f.dir);
  EXPECT_EQ(parts_of(again), expected_parts(1));
}

TEST(WorldDatabase, AFailureAtAnyStepLeavesTheLastCommitAndKeepsTheChangesStaged) {
  // Each step gets a fresh folder, so a failure at one step cannot hide or cause one at the next.
  for (std::string_view failing : COMMIT_STEPS) {
    Folder f;
    WorldDatabase& db = *f.db;
    db.commit();
    stage_generation(db, 2);
    std::vector<std::string> steps;
    db.on_commit_step = [&](std::string_view step) {
      steps.emplace_back(step);
      // The step is recorded before the throw, so the list ends with the failing step if the
      // commit stops there.
      if (step == failing) throw StorageError("injected failure at " + std::string(step));
    };
    EXPECT_THROW(db.commit(), StorageError) << failing;
    // This also proves that the step was reached, and that no later step was announced after the
    // failure.
    EXPECT_EQ(steps.back(), failing);
    // A crash now finds the first generation whole; the server still sees the second.
    EXPECT_EQ(f.after_crash(), expected_parts(1)) << failing;
    EXPECT_EQ(parts_of(db), expected_parts(2)) << failing;
    EXPECT_TRUE(db.has_staged());
    // The next commit writes it all.
    db.on_commit_step = nullptr;
    // Nothing is staged again before this commit, so generation 2 can only come from what the
    // failed one kept.
    db.commit();
    EXPECT_EQ(f.after_crash(), expected_parts(2)) << failing;
  }
}

TEST(WorldDatabase, AFullDiskFailsTheCommitWithItsReasonAndTheRetryWorks) {
  Folder f;
  WorldDatabase& db = *f.db;
  db.commit();
  stage_generation(db, 2);
  // Incompressible blocks that cannot fit in the few pages left.
  std::mt19937 rng(7);
  std::vector<std::pair<Pos, std::string>> big;
  // Twenty blocks of 32768 bytes make 655360 bytes, while the eight pages allowed below hold 32768
  // bytes at SQLite's default page size of 4096.
  for (int i = 0; i < 20; ++i) {
    std::string bytes(32768, '\0');
    // The conversion keeps the low byte of each random number, and the fixed seed makes every run
    // use the same bytes.
    for (char& c : bytes) c = char(rng());
    big.emplace_back(Pos{i, 1, 1}, bytes);
  }
  db.blocks().save(big);
  SqliteStatement count(db.database(), "PRAGMA page_count");
  ASSERT_TRUE(count.step());
  const int64_t pages = count.column_int(0);
  // The count is copied out first, since resetting the statement drops its row. The reset ends the
  // read, so it is not left open during the commit.
  count.reset();
  db.database().exec(("PRAGMA max_page_count = " + std::to_string(pages + 8)).c_str());
  try {
    db.commit();
    FAIL() << "the commit did not fail";
  } catch (const StorageError& e) {
    // SQLite's own reason has to reach the caller inside the StorageError instead of a general
    // message.
    EXPECT_NE(std::string(e.what()).find("database or disk is full"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(f.after_crash(), expected_parts(1));
  // Raising the limit plays the part of freed disk space; the retry then needs no new staging.
  db.database().exec("PRAGMA max_page_count = 1073741823");
  db.commit();
  EXPECT_EQ(f.after_crash(), expected_parts(2));
  // The folder left by the last after_crash call is opened once more, as parts_of does not look at
  // the big blocks.
  WorldDatabase copy(f.tmp / "copy");
  EXPECT_EQ(copy.blocks().load({19, 1, 1}), big.back().second);
}

// ---- the older layout ----

// A world as servers wrote it before everything moved into map.sqlite.
void write_old_world(const fs::path& dir) {
  // Every database below sits in its own scope, so it is closed before the code under test opens
  // the folder.
  fs::create_directories(dir);
  write_file(dir / "world.mt", "game_id = trov\n");
  {
    SqliteDatabase db(dir / "map.sqlite");
    db.exec(
        "CREATE TABLE blocks (x INTEGER NOT NULL, y INTEGER NOT NULL, z INTEGER NOT NULL,"
        " data BLOB NOT NULL, PRIMARY KEY (x, y, z))");
    db.exec("INSERT INTO blocks VALUES (1, -2, 3, x'626c6b00')");
    // Version 1 marks the older layout, and the test of failed moves relies on this number staying
    // in place.
    db.set_user_version(1);
  }
  {
    SqliteDatabase db(dir / "players.sqlite");
    db.exec(
        "CREATE TABLE players (name BLOB PRIMARY KEY NOT NULL, pos_x REAL NOT NULL,"
        " pos_y REAL NOT NULL, pos_z REAL NOT NULL, pitch REAL NOT NULL, yaw REAL NOT NULL,"
        " hp INTEGER NOT NULL, breath INTEGER NOT NULL, inventory BLOB NOT NULL) WITHOUT ROWID;"
        "CREATE TABLE player_metadata (player BLOB NOT NULL REFERENCES players (name)"
        " ON DELETE CASCADE, key BLOB NOT NULL, value BLOB NOT NULL,"
        " PRIMARY KEY (player, key)) WITHOUT ROWID;");
    Inventory inv;
    inv.set_size("main", 8);
    inv.set_stack("main", 2, ItemStack("default:dirt", 50));
    // The values follow the column order: position, pitch 10, yaw 20, hp 7, breath 9, then the
    // inventory.
    SqliteStatement s(db, "INSERT INTO players VALUES (?1, 1.5, 2, 3, 10, 20, 7, 9, ?2)");
    s.bind_blob(1, "sam");
    s.bind_blob(2, inventory_to_text(inv));
    s.run();
    // Hex literals store the name and key as blobs, the type of their columns. The row of the
    // parent table is inserted first because this table refers to it.
    db.exec("INSERT INTO player_metadata VALUES (x'73616d', x'686f6d65', x'28312c322c3329')");
    db.set_user_version(1);
  }
  {
    SqliteDatabase db(dir / "auth.sqlite");
    db.exec(
        "CREATE TABLE auth (name BLOB PRIMARY KEY NOT NULL, password BLOB NOT NULL,"
        " last_login INTEGER NOT NULL) WITHOUT ROWID;"
        "CREATE TABLE user_privileges (name BLOB NOT NULL REFERENCES auth (name)"
        " ON DELETE CASCADE, privilege BLOB NOT NULL, PRIMARY KEY (name, privilege))"
        " WITHOUT ROWID;"
        "INSERT INTO auth VALUES (x'73616d', x'', 1700000000);"
        "INSERT INTO user_privileges VALUES (x'73616d', x'696e746572616374');"
        "INSERT INTO user_privileges VALUES (x'73616d', x'73686f7574');");
    db.set_user_version(1);
  }
  {
    SqliteDatabase db(dir / "mod_storage.sqlite");
    db.exec(
        "CREATE TABLE entries (package BLOB NOT NULL, key BLOB NOT NULL, value BLOB NOT NULL,"
        " PRIMARY KEY (package, key)) WITHOUT ROWID;"
        "INSERT INTO entries VALUES (x'77696c646b696e', x'6b', x'72657475726e207b7d');");
    db.set_user_version(1);
  }
  write_file(dir / "env_meta.txt", "game_time = 1234.5\ntime_of_day = 0.25\nday_count = 3\n");
  write_file(dir / "map_meta.txt", "seed = 42\nmg_name = flat\n");
}

// The values repeat what write_old_world stores, so the two must be changed together. The check
// runs after the move and again after reopening.
void expect_old_world_moved_in(WorldFolder& w) {
  // The length of 4 keeps the zero byte at the end, which shows that block data is moved as bytes
  // and not as text.
  EXPECT_EQ(w.blocks().load({1, -2, 3}), std::string("blk\0", 4));
  auto p = w.players().load("sam");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->position, Vec3(1.5, 2, 3));
  EXPECT_EQ(p->hp, 7);
  EXPECT_EQ(p->breath, 9);
  EXPECT_EQ(p->inventory.get_stack("main", 2), ItemStack("default:dirt", 50));
  EXPECT_EQ(p->metadata.at("home"), "(1,2,3)");
  auto a = w.auth().load("sam");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->privileges, (std::set<std::string, std::less<>>{"interact", "shout"}));
  EXPECT_EQ(a->last_login, 1700000000);
  EXPECT_EQ(w.mod_storage().storage("wildkin").get_string("k"), "return {}");
  EXPECT_EQ(w.load_env_meta()->game_time, 1234.5);
  EXPECT_EQ(w.load_env_meta()->day_count, 3);
  EXPECT_EQ(w.load_map_meta()->seed, 42u);
  EXPECT_EQ(w.load_map_meta()->mapgen.get_string("mg_name"), "flat");
}

TEST(WorldDatabase, AnOlderWorldIsMovedInOnceAndItsFilesPutAside) {
  TempDir tmp;
  fs::path dir = tmp / "w";
  write_old_world(dir);
  {
    WorldFolder w = WorldFolder::open(dir);
    // The folder is closed after this check, so the second opening below depends on what is on
    // disk.
    expect_old_world_moved_in(w);
  }
  // The files are renamed, not deleted: "players.sqlite" becomes "players.sqlite.old". map.sqlite
  // is not listed because it stays in use.
  for (const char* f :
       {"players.sqlite", "auth.sqlite", "mod_storage.sqlite", "env_meta.txt", "map_meta.txt"}) {
    EXPECT_FALSE(fs::exists(dir / f)) << f;
    EXPECT_TRUE(fs::exists(dir / (std::string(f) + ".old"))) << f;
  }
  // Opened again, it is the same world, and a save goes on from there.
  WorldFolder w = WorldFolder::open(dir);
  // The older files no longer have their names, so this data can only come from map.sqlite.
  expect_old_world_moved_in(w);
  w.mod_storage().storage("wildkin").set_string("k", "changed");
  w.mod_storage().save();
  w.commit();
  EXPECT_EQ(w.players().list_names(), std::vector<std::string>{"sam"});
}

TEST(WorldDatabase, AnOlderWorldThatCannotBeMovedInIsLeftAsItWas) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    const char* names;  // a word the error must hold
  };
  // Each case spoils one file and leaves the others readable, so the move fails while other parts
  // could still be taken over. The error must name the spoiled file.
  const Case cases[] = {
      {"players.sqlite is not a database",
       [](const fs::path& d) { write_file(d / "players.sqlite", std::string(5000, 'z')); },
       "players.sqlite"},
      {"auth.sqlite from a newer version",
       [](const fs::path& d) { SqliteDatabase(d / "auth.sqlite").set_user_version(2); },
       "auth.sqlite"},
      {"env_meta.txt too large",
       [](const fs::path& d) {
         // The blank and mark in front and the line end bring the text to three bytes over the
         // limit.
         write_file(d / "env_meta.txt", "# " + std::string(MAX_WORLD_TEXT_FILE, 'x') + "\n");
       },
       "env_meta.txt"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    fs::path dir = tmp / "w";
    write_old_world(dir);
    c.spoil(dir);
    // Read after the spoiling, so in the first case the comparison is with the damaged content.
    const std::string players_before = read_file(dir / "players.sqlite");
    try {
      WorldDatabase db(dir);
      // ADD_FAILURE lets the checks below and the remaining cases run, where FAIL would leave the
      // test.
      ADD_FAILURE() << c.what << ": opened";
    } catch (const StorageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
    }
    // Still at version 1, the map was not brought to the new layout, so the move can be tried
    // again once the cause is gone.
    EXPECT_EQ(SqliteDatabase(dir / "map.sqlite").user_version(), 1) << c.what;
    EXPECT_EQ(read_file(dir / "players.sqlite"), players_before) << c.what;
    // The file keeps its name; had it been put aside, a later attempt would not find it.
    EXPECT_TRUE(fs::exists(dir / "env_meta.txt")) << c.what;
  }
}

}  // namespace
}  // namespace engine
