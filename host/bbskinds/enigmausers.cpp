/*
 * Reads a user with its properties, decides whether it is the caller, and writes changes to it.
 * readin serves both readenigmauser and writeenigmauser and begins no transaction itself; each of
 * them opens one around it. In a write the first step that fails skips the rest, and everything is
 * rolled back.
 */
#include "enigmausers.h"

#include "cp437.h"
#include "names.h"

namespace host {

namespace {

// The query of a user's properties of enigmaprops.
std::string propsquery() {
    // Gives IN ('real_name', 'location', ...): the text ends in an opening bracket only before the
    // first name, which therefore gets no comma. The names are quoted but not escaped, so
    // enigmaprops must hold none with a quote in it.
    std::string sql = "SELECT prop_name, prop_value FROM user_property WHERE user_id = ? AND "
                      "prop_name IN (";
    for (const char* p : enigmaprops)
        sql += std::string(sql.back() == '(' ? "" : ", ") + "'" + p + "'";
    return sql + ")";
}

bool readin(SqliteDb& db, long id, EnigmaUser& out, std::string* error) {
    SqliteStmt name(db, "SELECT user_name FROM user WHERE id = ?");
    name.bind(1, static_cast<std::int64_t>(id));
    const SqliteStmt::Step s = name.step(error);
    if (s == SqliteStmt::Step::failed) return false;
    if (s == SqliteStmt::Step::done) {
        if (error) *error = "there is no user " + std::to_string(id);
        return false;
    }
    // out is replaced only once the user is found; if reading the properties then fails, it holds
    // part of them.
    out = EnigmaUser{};
    out.id = id;
    out.username = name.text(0);
    static const std::string query = propsquery();
    SqliteStmt props(db, query.c_str());
    props.bind(1, static_cast<std::int64_t>(id));
    SqliteStmt::Step p;
    while ((p = props.step(error)) == SqliteStmt::Step::row)
        out.props[props.text(0)] = props.text(1);
    // The loop also ends on an error, so only done means that all properties were read.
    return p == SqliteStmt::Step::done;
}

bool named(std::string_view theirs, std::string_view ours) {
    // Without the tests for empty names, a user with no real_name would match a caller whose real
    // name is empty.
    return !theirs.empty() && !ours.empty() && text::sameletters(text::fromutf8(theirs), ours);
}

} // namespace

bool readenigmauser(SqliteDb& db, long id, EnigmaUser& out, std::string* error) {
    // The transaction lets both queries of readin see the same state of the base.
    if (!db.begin(false, error)) return false;
    const bool ok = readin(db, id, out, error);
    db.rollback(); // a read: nothing to keep
    return ok;
}

bool isenigmacaller(const EnigmaUser& user, const HostCaller& who) {
    const auto real = user.props.find("real_name");
    const std::string realname = real != user.props.end() ? real->second : "";
    // Each of the caller's names is tried against both stored names, so an alias may also match
    // the real name.
    for (const std::string* ours : {&who.alias, &who.realname})
        if (named(user.username, *ours) || named(realname, *ours)) return true;
    return false;
}

bool writeenigmauser(SqliteDb& db, const HostCaller& who, const EnigmaChange& change,
                     std::string* error) {
    if (change.empty()) return true;
    // The write lock comes before the second read, so no other program can change the user between
    // the check and the writes.
    if (!db.begin(true, error)) return false;
    EnigmaUser now;
    bool ok = readin(db, who.recordnumber, now, error);
    if (ok && !isenigmacaller(now, who)) {
        if (error)
            *error = "user " + std::to_string(who.recordnumber) + " is now " +
                     text::fromutf8(now.username) + ", not the caller";
        ok = false;
    }
    const auto id = static_cast<std::int64_t>(who.recordnumber);
    for (const auto& [name, value] : change.props) {
        if (!ok) break;
        SqliteStmt put(db, "REPLACE INTO user_property (user_id, prop_name, prop_value) "
                           "VALUES (?, ?, ?)");
        ok = put.bind(1, id).bind(2, name).bind(3, value).run(error);
    }
    if (ok && !change.addgroup.empty()) {
        SqliteStmt add(db, "REPLACE INTO user_group_member (group_name, user_id) VALUES (?, ?)");
        ok = add.bind(1, change.addgroup).bind(2, id).run(error);
    }
    if (ok && !change.removegroup.empty()) {
        SqliteStmt drop(db, "DELETE FROM user_group_member WHERE group_name = ? AND user_id = ?");
        // Deleting a membership the user does not have removes no row and still succeeds.
        ok = drop.bind(1, change.removegroup).bind(2, id).run(error);
    }
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit(error);
}

} // namespace host
