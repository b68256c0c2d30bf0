#include "caller.h"

#include "field.h"
#include "fileio.h"
#include "names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace host {

namespace {

// Whether the record's name field holds name, case ignored; an empty name
// names no record.
template <std::size_t N> bool samename(const char (&field)[N], const std::string& name) {
    return !name.empty() && text::sameletters(text::fieldtext(field), name);
}

} // namespace

User newcaller(const std::string& name, const BbsIni& ini, Date today, bool ansi) {
    User u;
    std::memset(&u, 0, sizeof u);
    text::putfield(u.name, name);
    u.firstlogin = today;
    u.dateformat = ini.newdateformat;
    u.level = ini.newlevel;
    u.flags = ansi ? userflag_ansi : 0;
    return u;
}

std::int64_t findcaller(UserBase& users, const CallerName& given, const BbsIni& ini, Date today,
                        User& out, std::string* error, UserScan* scan) {
    // A name longer than the record's field is stored cut to it, so it is
    // looked for cut the same way: the next call finds the same record.
    if (scan) *scan = UserScan{};
    CallerName caller = given;
    for (std::string* n : {&caller.realname, &caller.alias})
        if (n->size() > sizeof(User::name) - 1) n->resize(sizeof(User::name) - 1);
    const std::string& name = caller.realname.empty() ? caller.alias : caller.realname;
    if (name.empty()) {
        fileio::seterror(error, "the caller has no name");
        return -1;
    }
    User u;
    // The record as numbered, then counted from 1; a number no record can
    // have (below 0, or beyond a 32-bit record index) names none.
    const long n = caller.recordnumber;
    const long numbered[] = {n, n > 0 ? n - 1 : -1};
    for (long r : numbered) {
        if (r < 0 || static_cast<unsigned long>(r) > UINT32_MAX ||
            !users.read(static_cast<std::uint32_t>(r), u))
            continue;
        if (samename(u.name, caller.realname) || samename(u.name, caller.alias)) {
            out = u;
            return r;
        }
    }
    // Both names in one pass: the real name (name, when there is one),
    // then the alias.
    UserScan own;
    UserScan& p = scan ? *scan : own;
    p.run(users, name, caller.realname.empty() ? std::string_view{} : caller.alias);
    std::string why, unread;
    for (const std::int64_t i : {p.primary(), p.secondary()}) {
        if (i < 0) continue;
        if (users.read(static_cast<std::uint32_t>(i), out, &why)) return i;
        if (unread.empty()) unread = why;
    }
    // The record the pass found with the name cannot be read: it is not
    // doubled by an append.
    if (p.primary() >= 0) {
        fileio::seterror(error, "cannot read users.dat: " + unread);
        return -1;
    }
    // Searched again and added under one lock, so two nodes logging on the
    // same new caller at once make one record. The pass saw no record of
    // the name: only the records added since are read, and their phones
    // kept with the pass's.
    const User fresh = newcaller(name, ini, today, caller.ansi);
    bool created = false;
    const std::int64_t i = users.findorappend(name, fresh, &created, &why, p.count(),
                                              [&p](const User& seen) { p.keep(seen); });
    if (i < 0) {
        fileio::seterror(error, "cannot add the caller to users.dat: " + why);
        return -1;
    }
    if (created) {
        out = fresh;
    } else if (!users.read(static_cast<std::uint32_t>(i), out, &why)) {
        fileio::seterror(error, "cannot read users.dat: " + why);
        return -1;
    }
    return i;
}

} // namespace host
