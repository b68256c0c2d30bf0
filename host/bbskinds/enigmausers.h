// ENiGMA½'s user base, db/user.sqlite3: table user (id, user_name), its
// properties as name/value rows in user_property (UTF-8 text, e.g.
// real_name, location, birthdate as an ISO timestamp, sex M or F) and its
// groups in user_group_member (group_name, user_id). ENiGMA½'s own code
// (core/user.js, core/user_group.js) writes one property with REPLACE INTO
// user_property and a group with REPLACE INTO / DELETE FROM
// user_group_member; the door does the same, in one transaction.
#pragma once

#include "hostbbs.h"
#include "sqlitedb.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace host {

// The properties of ENiGMA½'s the door reads and may write.
inline constexpr const char* enigmaprops[] = {"real_name", "location", "birthdate", "sex"};

struct EnigmaUser {
    long id = 0;
    std::string username;                     // UTF-8, as stored
    std::map<std::string, std::string> props; // of enigmaprops, those the user has
};

// The user with this id and its properties of enigmaprops. False with the
// reason in *error when there is none or the base cannot be read.
bool readenigmauser(SqliteDb& db, long id, EnigmaUser& out, std::string* error);

// The user is the caller the drop file names: its user name or its real
// name is the drop file's alias or real name (CP437 there, UTF-8 here), the
// case of ASCII letters ignored. An empty name matches nothing.
bool isenigmacaller(const EnigmaUser& user, const HostCaller& who);

struct EnigmaChange {
    std::vector<std::pair<std::string, std::string>> props; // name, new UTF-8 value
    std::string addgroup, removegroup;                      // "": none
    bool empty() const { return props.empty() && addgroup.empty() && removegroup.empty(); }
};

// Writes change to user who.recordnumber in one transaction holding the
// write lock: the user is read again inside it, and nothing is written
// unless it is still the caller. False with the reason in *error (nothing
// written).
bool writeenigmauser(SqliteDb& db, const HostCaller& who, const EnigmaChange& change,
                     std::string* error);

} // namespace host
