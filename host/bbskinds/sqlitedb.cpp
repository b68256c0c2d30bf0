/*
 * Wraps an SQLite connection and its statements, reporting failures as false or Step::failed with
 * the path and SQLite's message. The connection must be open before a statement is made on it; a
 * failed prepare or bind shows only when step or run is called. Waits for another program's lock
 * go through busy, which ends them at the time limit or on a hang-up.
 */
#include "sqlitedb.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sqlite3.h>

namespace host {

namespace {

std::int64_t nowms() {
    // The steady clock keeps a change of the system time from stretching or cutting a wait.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void seterror(std::string* error, const std::string& what) {
    if (error) *error = what;
}

} // namespace

SqliteDb::~SqliteDb() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

bool SqliteDb::open(const std::string& path, int busyms, int cancelfd, std::string* error) {
    path_ = path;
    busyms_ = std::max(0, busyms);
    cancelfd_ = cancelfd;
    // Without the create flag a missing file is an error and no empty database appears. NOMUTEX
    // means that a connection must not be used by two threads at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails; it holds the message, so it is
        // read before the handle is closed.
        seterror(error, db_ != nullptr ? lasterror() : path + ": cannot open");
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    // SQLite keeps this pointer, so the object must stay at its address while the connection is
    // open.
    sqlite3_busy_handler(db_, &SqliteDb::busy, this);
    // The owner's own setting: its rows refer to their user by key.
    return SqliteStmt(*this, "PRAGMA foreign_keys = ON").run(error);
}

int SqliteDb::busy(void* p, int count) {
    auto* self = static_cast<SqliteDb*>(p);
    // SQLite counts from 0 for each new wait, so the clock starts afresh there.
    if (count == 0) self->waitstart_ = nowms();
    const std::int64_t left = self->busyms_ - (nowms() - self->waitstart_);
    if (left <= 0) return 0;
    static constexpr int steps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int nsteps = sizeof steps / sizeof steps[0];
    // The pauses grow from 1 to 100 ms and then stay there, but never pass the time left: with 10
    // ms to go, a pause of 100 becomes 10.
    const int step =
        static_cast<int>(std::min<std::int64_t>(left, steps[std::min(count, nsteps - 1)]));
    pollfd p1{self->cancelfd_, POLLIN, 0};
    // With no descriptor to watch, poll is a plain sleep.
    const int ready = ::poll(&p1, self->cancelfd_ >= 0 ? 1 : 0, step);
    if (ready > 0) return 0; // a hang-up: stop waiting
    return 1;
}

bool SqliteDb::begin(bool write, std::string* error) {
    // IMMEDIATE takes the write lock now, so any wait for another writer falls here and not
    // halfway through the changes.
    return SqliteStmt(*this, write ? "BEGIN IMMEDIATE" : "BEGIN").run(error);
}

bool SqliteDb::commit(std::string* error) {
    if (SqliteStmt(*this, "COMMIT").run(error)) return true;
    // A commit that fails, on a lock for example, can leave the transaction open; it is ended
    // here, after the reason was stored.
    rollback();
    return false;
}

void SqliteDb::rollback() {
    // Some errors make SQLite roll back by itself; autocommit is then on again and a second
    // ROLLBACK would fail.
    if (db_ != nullptr && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::int64_t SqliteDb::lastrowid() const {
    return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

std::string SqliteDb::lasterror() const {
    return path_ + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "not open");
}

SqliteStmt::SqliteStmt(SqliteDb& db, const char* sql) : db_(db) {
    if (db.handle() != nullptr) sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr);
}

SqliteStmt::~SqliteStmt() {
    sqlite3_finalize(stmt_);
}

SqliteStmt& SqliteStmt::bind(int at, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not outlive the
    // call.
    if (stmt_ != nullptr)
        bound_ = bound_ && sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()),
                                             SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
}

SqliteStmt& SqliteStmt::bind(int at, std::int64_t number) {
    if (stmt_ != nullptr) bound_ = bound_ && sqlite3_bind_int64(stmt_, at, number) == SQLITE_OK;
    return *this;
}

SqliteStmt::Step SqliteStmt::step(std::string* error) {
    if (stmt_ == nullptr || !bound_) {
        seterror(error, db_.lasterror());
        return Step::failed;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return Step::row;
    if (rc == SQLITE_DONE) return Step::done;
    seterror(error, db_.lasterror());
    return Step::failed;
}

bool SqliteStmt::run(std::string* error) {
    Step s;
    while ((s = step(error)) == Step::row) {
    }
    return s == Step::done;
}

std::string SqliteStmt::text(int at) const {
    const unsigned char* t = sqlite3_column_text(stmt_, at);
    if (t == nullptr) return "";
    // The length is asked for after the text, as fetching the text may convert the value and
    // change its size.
    return std::string(reinterpret_cast<const char*>(t),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, at)));
}

} // namespace host
