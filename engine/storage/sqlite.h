#pragma once
// A small owning wrapper over sqlite3 shared by every SQLite store: a database connection, its
// prepared statements and transactions. Values only ever reach SQL through bound parameters;
// SQL text is fixed in the code. Every failure throws StorageError naming the file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/storage_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteDatabase;

// A prepared statement. Bind parameters (1-based), step through rows, read columns (0-based).
// Statements are reset by SqliteStatement::Use so that one can be reused safely after errors.
class SqliteStatement {
 public:
  SqliteStatement(SqliteDatabase& db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Binds bytes as a BLOB (any bytes, NULs included; empty binds a zero-length BLOB).
  void bind_blob(int index, std::string_view bytes);
  // As bind_blob, without a copy: the bytes must stay unchanged until the statement is reset.
  void bind_blob_in_place(int index, std::string_view bytes);
  void bind_text(int index, std::string_view text);
  void bind_int(int index, int64_t value);
  void bind_double(int index, double value);

  // Runs one step: true when a row is ready, false when the statement is done.
  bool step();
  // Runs the statement to completion, ignoring any rows.
  void run();
  // Runs the statement to completion and answers the bytes of `column` in every row; the
  // statement is reset afterwards.
  std::vector<std::string> column_bytes_of_rows(int column = 0);

  // The column's bytes whether it holds a BLOB or TEXT ("" for NULL).
  std::string column_bytes(int column);
  int64_t column_int(int column);
  double column_double(int column);
  bool column_is_null(int column);

  // Clears bindings and rewinds the statement.
  void reset();

  // Resets the statement when the scope ends, even by an exception.
  class Use {
   public:
    explicit Use(SqliteStatement& s) : s_(s) {}
    ~Use() { s_.reset(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    SqliteStatement& s_;
  };

 private:
  [[noreturn]] void fail(std::string_view what, int rc);

  SqliteDatabase& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDatabase {
 public:
  // Opens (creating when missing) the database file and switches it to WAL journaling.
  explicit SqliteDatabase(const std::filesystem::path& path);
  // Opens the database as above, then prepares its schema as prepare_schema() does.
  SqliteDatabase(const std::filesystem::path& path, int64_t schema_version, const char* create);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs fixed SQL written in the code (schema, pragmas); never text built from data.
  void exec(const char* sql);

  // The schema version kept in the file header (PRAGMA user_version).
  int64_t user_version();
  void set_user_version(int64_t version);

  // Checks the schema version: a newer file is refused (throws) so nothing overwrites data
  // this code does not understand; an empty database runs `create` and takes `version`.
  void prepare_schema(int64_t version, const char* create);

  // Rows changed by the last finished INSERT, UPDATE or DELETE.
  int64_t changes() const;

  const std::filesystem::path& path() const { return path_; }
  sqlite3* handle() const { return db_; }
  // "<path>: <what>: <sqlite's message>" for error reports.
  std::string error_text(std::string_view what) const;

  // A write transaction: BEGIN IMMEDIATE on construction, commit() to keep the work; rolled
  // back when it ends without commit (an exception on the way).
  class Transaction {
   public:
    explicit Transaction(SqliteDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    SqliteDatabase& db_;
    bool done_ = false;
  };

 private:
  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
};

}  // namespace engine
