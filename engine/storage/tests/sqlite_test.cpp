/*
 * Checks the thin layer over SQLite: how a database is opened, rollback, bound values, schema
 * versions and the errors raised. Each test works on a file in its own temporary folder, and
 * failures are expected as StorageError. Several tests share a one-column table named t, which
 * count_rows relies on.
 */
#include "engine/storage/sqlite.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/testing/temp_dir.h"

namespace engine {
namespace {

using engine::testing::TempDir;

int64_t count_rows(SqliteDatabase& db) {
  SqliteStatement s(db, "SELECT COUNT(*) FROM t");
  // The -1 keeps a query that gives no row apart from an empty table.
  return s.step() ? s.column_int(0) : -1;
}

TEST(Sqlite, OpensInWalMode) {
  TempDir dir;
  SqliteDatabase db(dir / "a.sqlite");
  SqliteStatement s(db, "PRAGMA journal_mode");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.column_bytes(0), "wal");
}

TEST(Sqlite, TransactionWithoutCommitRollsBack) {
  TempDir dir;
  SqliteDatabase db(dir / "a.sqlite");
  db.exec("CREATE TABLE t (v BLOB)");
  SqliteStatement ins(db, "INSERT INTO t (v) VALUES (?1)");
  try {
    SqliteDatabase::Transaction t(db);
    for (int i = 0; i < 3; ++i) {
      SqliteStatement::Use use(ins);
      ins.bind_int(1, i);
      ins.run();
    }
    // The exception leaves the block before any commit, so the transaction's destructor has to
    // undo the three inserts.
    throw std::runtime_error("failure in the middle of a save");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(count_rows(db), 0);
  {
    SqliteDatabase::Transaction t(db);
    // The statement was prepared outside the failed transaction and must still work after the
    // rollback.
    SqliteStatement::Use use(ins);
    ins.bind_int(1, 7);
    ins.run();
    t.commit();
  }
  EXPECT_EQ(count_rows(db), 1);
}

// Values reach SQL only as parameters: text that looks like SQL is stored as it is.
TEST(Sqlite, BoundTextIsNeverSql) {
  TempDir dir;
  SqliteDatabase db(dir / "a.sqlite");
  db.exec("CREATE TABLE t (v BLOB)");
  // The length of 24 takes in the zero byte and the semicolon after it, so a value bound as a C
  // string would come back cut.
  const std::string evil = std::string("x'); DROP TABLE t; --\"\0;", 24);
  {
    SqliteStatement ins(db, "INSERT INTO t (v) VALUES (?1)");
    ins.bind_blob(1, evil);
    ins.run();
  }
  SqliteStatement sel(db, "SELECT v FROM t");
  ASSERT_TRUE(sel.step());
  EXPECT_EQ(sel.column_bytes(0), evil);
}

TEST(Sqlite, FileThatIsNotADatabaseIsAClearError) {
  TempDir dir;
  auto path = dir / "junk.sqlite";
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before SQLite opens it.
  std::ofstream(path) << std::string(4096, 'j');
  try {
    SqliteDatabase db(path);
    FAIL() << "opened a file that is not a database";
  } catch (const StorageError& e) {
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
  }
}

TEST(Sqlite, NewerSchemaIsRefusedAndLeftAlone) {
  TempDir dir;
  auto path = dir / "a.sqlite";
  {
    SqliteDatabase db(path);
    db.prepare_schema(5, "CREATE TABLE t (v BLOB)");
  }
  {
    SqliteDatabase db(path);
    // The file is at version 5 and this caller knows 4, so the call must throw before its script
    // runs.
    EXPECT_THROW(db.prepare_schema(4, "CREATE TABLE other (v BLOB)"), StorageError);
  }
  SqliteDatabase db(path);
  EXPECT_EQ(db.user_version(), 5);
  // Preparing a statement fails on a missing table, which proves that the refused script created
  // nothing.
  EXPECT_THROW(SqliteStatement(db, "SELECT * FROM other"), StorageError);
  // Running the script again would fail because t exists, so returning without an error shows it
  // was skipped.
  db.prepare_schema(5, "CREATE TABLE t (v BLOB)");  // same version: nothing to create again
  EXPECT_EQ(count_rows(db), 0);
}

TEST(Sqlite, BadSqlIsAnError) {
  TempDir dir;
  SqliteDatabase db(dir / "a.sqlite");
  EXPECT_THROW(SqliteStatement(db, "SELEC nothing"), StorageError);
  EXPECT_THROW(db.exec("CREATE TABLE"), StorageError);
}

}  // namespace
}  // namespace engine
