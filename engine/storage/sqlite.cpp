#include "engine/storage/sqlite.h"

#include <sqlite3.h>

#include <limits>

namespace engine {

namespace {

// How long a connection waits for another connection's lock before reporting "busy".
constexpr int BUSY_TIMEOUT_MS = 5000;

}  // namespace

// ---- SqliteDatabase ----

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path) : path_(path) {
  // No SQLITE_OPEN_URI: the path is always a plain file name, never parsed for options.
  int rc = sqlite3_open_v2(path.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  // SQLite usually hands out a connection even when opening fails. It holds the message, so the
  // text is taken before the close.
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? error_text("cannot open database")
                          : path_.string() + ": cannot open database: out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StorageError(msg);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, BUSY_TIMEOUT_MS);
  try {
    // The first statement reads the file: a file that is not a database fails here.
    SqliteStatement wal(*this, "PRAGMA journal_mode=WAL");
    std::string mode = wal.step() ? wal.column_bytes(0) : std::string();
    wal.reset();
    if (mode != "wal")
      throw StorageError(path_.string() + ": cannot switch the database to WAL journaling (" +
                         mode + ")");
    // In WAL mode NORMAL keeps the database consistent across crashes.
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the connection is closed here.
    // The statement wal has already been finalised by leaving the try block.
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path, int64_t schema_version,
                               const char* create)
    : SqliteDatabase(path) {
  // Delegated: the connection is closed by the destructor if this throws.
  prepare_schema(schema_version, create);
}

SqliteDatabase::~SqliteDatabase() {
  // Every statement is finalised by its owner first (members are destroyed before this).
  if (db_) sqlite3_close(db_);
}

std::string SqliteDatabase::error_text(std::string_view what) const {
  std::string out = path_.string();
  out += ": ";
  out += what;
  out += ": ";
  out += db_ ? sqlite3_errmsg(db_) : "no connection";
  return out;
}

void SqliteDatabase::exec(const char* sql) {
  char* err = nullptr;
  // Runs all statements in sql in turn and stops at the first that fails; earlier ones stay in
  // effect unless a transaction surrounds them.
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = path_.string() + ": " + (err ? err : sqlite3_errstr(rc));
    // SQLite allocated this message, so it is freed with SQLite's own function, after msg has
    // copied it.
    sqlite3_free(err);
    throw StorageError(msg);
  }
}

int64_t SqliteDatabase::changes() const { return sqlite3_changes64(db_); }

int64_t SqliteDatabase::user_version() {
  SqliteStatement s(*this, "PRAGMA user_version");
  return s.step() ? s.column_int(0) : 0;
}

void SqliteDatabase::set_user_version(int64_t version) {
  // PRAGMA takes no bound parameters; the text is built from a number of the code's own.
  std::string sql = "PRAGMA user_version=" + std::to_string(version);
  exec(sql.c_str());
}

// The version is read under the write lock, so of two processes opening a new file one creates the
// tables and the other waits, then finds the version set. With version 1, a file at 0 runs create
// and becomes 1, while a file at 3 throws and the transaction rolls back. The tables and the
// version number are committed together.
void SqliteDatabase::prepare_schema(int64_t version, const char* create) {
  Transaction t(*this);
  int64_t have = user_version();
  if (have > version)
    throw StorageError(path_.string() + ": written by a newer version (schema " +
                       std::to_string(have) + ", this server knows up to " +
                       std::to_string(version) + "); refusing to open it");
  if (have == 0) {
    exec(create);
    set_user_version(version);
  }
  t.commit();
}

SqliteDatabase::Transaction::Transaction(SqliteDatabase& db) : db_(db) {
  // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
  // halfway through the work.
  db_.exec("BEGIN IMMEDIATE");
}

SqliteDatabase::Transaction::~Transaction() {
  // Calls sqlite3_exec directly and ignores the result, because exec() throws and a destructor
  // must not.
  if (!done_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDatabase::Transaction::commit() {
  db_.exec("COMMIT");
  // Set only after COMMIT has succeeded: if it throws, for example because the database is busy,
  // the destructor still rolls back.
  done_ = true;
}

// ---- SqliteStatement ----

SqliteStatement::SqliteStatement(SqliteDatabase& db, std::string_view sql) : db_(db) {
  // sqlite3_prepare_v2 takes the length as an int, so a longer text would be cut by the cast
  // below.
  if (sql.size() > size_t(std::numeric_limits<int>::max()))
    throw StorageError(db_.path().string() + ": statement too long");
  int rc = sqlite3_prepare_v2(db_.handle(), sql.data(), int(sql.size()), &stmt_, nullptr);
  // SQL that is empty or only a comment prepares without an error but gives no statement, hence
  // the second test.
  if (rc != SQLITE_OK || !stmt_) {
    std::string msg = db_.error_text("cannot prepare \"" + std::string(sql) + "\"");
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw StorageError(msg);
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

void SqliteStatement::fail(std::string_view what, int rc) {
  std::string msg = db_.error_text(what);
  // Adds the text of rc only when it is not the connection's latest error, since the message from
  // error_text would then describe something else.
  if (rc != SQLITE_OK && rc != sqlite3_extended_errcode(db_.handle()))
    msg += std::string(" (") + sqlite3_errstr(rc) + ")";
  throw StorageError(msg);
}

void SqliteStatement::bind_blob(int index, std::string_view bytes) {
  // A null pointer would bind NULL, not an empty BLOB.
  int rc = bytes.empty()
               ? sqlite3_bind_zeroblob(stmt_, index, 0)
               : sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail("cannot bind a value", rc);
}

void SqliteStatement::bind_blob_in_place(int index, std::string_view bytes) {
  int rc = bytes.empty()
               ? sqlite3_bind_zeroblob(stmt_, index, 0)
               : sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_STATIC);
  if (rc != SQLITE_OK) fail("cannot bind a value", rc);
}

void SqliteStatement::bind_text(int index, std::string_view text) {
  // An empty view may hold a null pointer, which would bind NULL; the literal makes it an empty
  // string.
  int rc = sqlite3_bind_text64(stmt_, index, text.empty() ? "" : text.data(), text.size(),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail("cannot bind a value", rc);
}

void SqliteStatement::bind_int(int index, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail("cannot bind a value", rc);
}

void SqliteStatement::bind_double(int index, double value) {
  int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) fail("cannot bind a value", rc);
}

bool SqliteStatement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // fail() never returns, so no value is needed after it.
  fail("statement failed", rc);
}

void SqliteStatement::run() {
  while (step()) {
  }
}

std::vector<std::string> SqliteStatement::column_bytes_of_rows(int column) {
  // Declared before the loop so that the statement is rewound even when a step throws.
  Use use(*this);
  std::vector<std::string> out;
  while (step()) out.push_back(column_bytes(column));
  return out;
}

std::string SqliteStatement::column_bytes(int column) {
  int type = sqlite3_column_type(stmt_, column);
  if (type == SQLITE_NULL) return {};
  const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(stmt_, column))
                                      : sqlite3_column_blob(stmt_, column);
  // The size is asked for after the pointer, because fetching the value may convert it and change
  // its length. Using the size keeps NUL bytes inside the value.
  int n = sqlite3_column_bytes(stmt_, column);
  if (!p || n <= 0) return {};
  return std::string(static_cast<const char*>(p), size_t(n));
}

int64_t SqliteStatement::column_int(int column) { return sqlite3_column_int64(stmt_, column); }

double SqliteStatement::column_double(int column) { return sqlite3_column_double(stmt_, column); }

bool SqliteStatement::column_is_null(int column) {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

void SqliteStatement::reset() {
  // The result is ignored: it only repeats the error of the last step, which has been thrown
  // already. A reset alone would keep the old bindings, so they are cleared separately.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

}  // namespace engine
