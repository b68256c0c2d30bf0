// Copies of the databases and drop file a real ENiGMA½ 0.5.0-beta wrote
// (tests/fixtures/enigma), set up as its install directory, and an
// independent reader of them: sqlite3's own library and plain SQL, nothing
// of the door's. Tests that include this link PkgConfig::SQLITE3.
#pragma once

#include "tempdir.h"

#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

#ifndef ORV_ENIGMA_FIXTURES
#error ORV_ENIGMA_FIXTURES names tests/fixtures/enigma
#endif

// Makes t.path(root)/db with copies of user.sqlite3 and message.sqlite3
// (only those: a WAL database opened makes its -wal and -shm beside it).
inline void makeenigmaroot(const TempDir& t, const std::string& root = "enigma") {
    std::filesystem::create_directories(t.path(root + "/db"));
    for (const char* db : {"user.sqlite3", "message.sqlite3"})
        std::filesystem::copy_file(std::string(ORV_ENIGMA_FIXTURES) + "/" + db,
                                   t.path(root + "/db/" + db));
}

inline std::string enigmafixture(const std::string& name) {
    return std::string(ORV_ENIGMA_FIXTURES) + "/" + name;
}

// The rows of sql on the database at path, each row's columns joined by
// '|' (NULL as ""); a failure as one row "error: ...".
inline std::vector<std::string> sqlrows(const std::string& path, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    } else {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                if (i > 0) row += '|';
                const unsigned char* v = sqlite3_column_text(st, i);
                if (v) row.append(reinterpret_cast<const char*>(v), sqlite3_column_bytes(st, i));
            }
            rows.push_back(row);
        }
        if (rc != SQLITE_DONE) rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// One value: the first column of the first row ("" for none).
inline std::string sqlvalue(const std::string& path, const std::string& sql) {
    const auto rows = sqlrows(path, sql);
    return rows.empty() ? "" : rows.front();
}

// Another program holding the database's write lock (BEGIN IMMEDIATE) for
// as long as it lives, as ENiGMA½ does while it writes.
class HeldWriteLock {
  public:
    explicit HeldWriteLock(const std::string& path) {
        ok_ = sqlite3_open(path.c_str(), &db_) == SQLITE_OK &&
              sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldWriteLock() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    HeldWriteLock(const HeldWriteLock&) = delete;
    HeldWriteLock& operator=(const HeldWriteLock&) = delete;
    bool ok() const { return ok_; }

  private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};
