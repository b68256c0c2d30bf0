// Another program's SQLite database (ENiGMA½'s user and message bases),
// opened for a short read or one write transaction. SQLite's own locking is
// the convention: a writer takes the write lock with BEGIN IMMEDIATE, and a
// lock another connection holds is waited for, bounded, as that program's
// own connections wait (ENiGMA½'s better-sqlite3 waits 5 s). SQLite offers
// no wake-up when a lock is released, so its busy handler tries again after
// short sleeps (1 ms growing to 100 ms) until the bound; a hang-up (cancelfd
// readable) ends the wait at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace host {

class SqliteDb {
  public:
    SqliteDb() = default;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    ~SqliteDb();

    // Opens the existing database at path for reading and writing: never
    // creates one, never through a symlink. busyms bounds each wait for a
    // lock another connection holds; cancelfd (-1: none) readable ends it.
    bool open(const std::string& path, int busyms, int cancelfd, std::string* error);

    // BEGIN (a consistent read) or BEGIN IMMEDIATE (the write lock, taken
    // now), COMMIT and ROLLBACK.
    bool begin(bool write, std::string* error);
    bool commit(std::string* error);
    void rollback();

    sqlite3* handle() const { return db_; }
    // The rowid of the row the last INSERT of this connection made.
    std::int64_t lastrowid() const;
    // The database's last error, with the path: "db/user.sqlite3: database is locked".
    std::string lasterror() const;

  private:
    static int busy(void* self, int count);

    sqlite3* db_ = nullptr;
    std::string path_;
    int busyms_ = 0;
    int cancelfd_ = -1;
    std::int64_t waitstart_ = 0;
};

// One prepared statement; parameters bound by position from 1.
class SqliteStmt {
  public:
    SqliteStmt(SqliteDb& db, const char* sql);
    SqliteStmt(const SqliteStmt&) = delete;
    SqliteStmt& operator=(const SqliteStmt&) = delete;
    ~SqliteStmt();

    bool ok() const { return stmt_ != nullptr; }
    SqliteStmt& bind(int at, std::string_view text);
    SqliteStmt& bind(int at, std::int64_t number);
    // Steps once: row (a row to read), done, or failed (the reason in
    // *error).
    enum class Step { row, done, failed };
    Step step(std::string* error);
    // Steps to the end, for a statement that returns no rows.
    bool run(std::string* error);
    // Column at of the current row as text ("" for NULL).
    std::string text(int at) const;

  private:
    SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool bound_ = true;
};

} // namespace host
