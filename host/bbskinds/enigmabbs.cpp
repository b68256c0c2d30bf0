/*
 * Moves the caller's data between the door's fields and ENiGMA½'s user properties, and posts the
 * door's mail to the sysop. makeenigmabbs checks the settings once and builds the object from
 * them; after that read, write and mailsysop each open their own connections, which close when the
 * method returns. write sends only the fields that changed, and mailsysop looks up the sysop's
 * name in the user base before it posts into the message base.
 */
#include "enigmabbs.h"

#include "cp437.h"
#include "dropseed.h"
#include "enigmamail.h"
#include "enigmausers.h"
#include "sqlitedb.h"

#include <ctime>

namespace host {

namespace {

std::string userdb(const EnigmaSettings& s) {
    return joinpath(s.dbdir, "user.sqlite3");
}

// A group name as ENiGMA½'s configuration writes one: letters, digits, '_'
// and '-'.
bool groupname(const std::string& g) {
    if (g.empty() || g.size() > 64) return false;
    for (char c : g)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

// Reads exactly n digits from at, or gives -1 when the text ends early or holds anything else: in
// "1970-03-15", at 5 with n 2 gives 3.
int digits(std::string_view s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

int thisyear(std::time_t now) {
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

std::string prop(const EnigmaUser& u, const char* name) {
    const auto p = u.props.find(name);
    return p != u.props.end() ? p->second : "";
}

} // namespace

bool enigmasettings(const BbsIni& ini, int cancelfd, EnigmaSettings& out, std::string* error) {
    // Starting from the defaults keeps nothing of an earlier call; after a false return out is
    // only partly filled.
    out = EnigmaSettings{};
    out.cancelfd = cancelfd;
    out.dbdir = joinpath(ini.hostroot, ini.hostkey("db", "db"));
    out.upgradegroup = ini.hostkey("upgradegroup");
    if (!out.upgradegroup.empty() && !groupname(out.upgradegroup)) {
        if (error) *error = "[enigma] upgradegroup = " + out.upgradegroup + " is no group name";
        return false;
    }
    if (!ini.hostnumber("sysop", 1, 1, 0x7fffffff, out.sysop)) {
        if (error) *error = "[enigma] sysop = " + ini.hostkey("sysop") + " is no user id";
        return false;
    }
    long ms = 0;
    if (!ini.hostnumber("busytimeout", 5000, 0, 60000, ms)) {
        if (error)
            *error =
                "[enigma] busytimeout = " + ini.hostkey("busytimeout") + " is not 0 to 60000 ms";
        return false;
    }
    out.busyms = static_cast<int>(ms);
    return true;
}

Date enigmadate(std::string_view iso) {
    const int y = digits(iso, 0, 4), m = digits(iso, 5, 2), d = digits(iso, 8, 2);
    // The two dashes must be tested last: a day of 1 or more proves that the text has at least ten
    // characters, so iso[4] and iso[7] exist. The time after the day is not looked at.
    if (y < 0 || m < 1 || m > 12 || d < 1 || d > 31 || iso[4] != '-' || iso[7] != '-')
        return Date{0, 0, 0};
    return Date{static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(m),
                static_cast<std::uint8_t>(y % 100)};
}

std::string enigmabirthdate(const Date& d, int year) {
    if (d.day < 1 || d.day > 31 || d.month < 1 || d.month > 12 || d.year > 99) return "";
    std::tm tm{};
    // With year 2027 a two-digit 27 becomes 2027 and 28 becomes 1928. The 1900 comes off again
    // because tm_year counts from there.
    tm.tm_year = (2000 + d.year <= year ? 2000 + d.year : 1900 + d.year) - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    // -1 lets mktime find out whether summer time held on that day; a fixed value could move the
    // result an hour off midnight.
    tm.tm_isdst = -1;
    const std::time_t at = std::mktime(&tm);
    if (at == static_cast<std::time_t>(-1)) return "";
    return enigmatimestamp(at);
}

bool EnigmaBbs::read(const HostCaller& who, BbsFields& out, std::string* error) {
    if (who.recordnumber <= 0) {
        if (error) *error = "the drop file names no user id";
        return false;
    }
    SqliteDb db;
    EnigmaUser user;
    if (!db.open(userdb(s_), s_.busyms, s_.cancelfd, error) ||
        !readenigmauser(db, who.recordnumber, user, error))
        return false;
    // The user id alone is not enough: the names must fit the drop file too. out is still
    // untouched here, so a refusal leaves the caller's fields as they were.
    if (!isenigmacaller(user, who)) {
        if (error)
            *error = "user " + std::to_string(who.recordnumber) + " is " +
                     text::fromutf8(user.username) + ", not the caller";
        return false;
    }
    out = BbsFields{};
    // Without an upgrade group the level stays unset, and write changes no group when the old
    // level is unset.
    if (!s_.upgradegroup.empty() && who.drop != nullptr) out.level = droplevel(*who.drop);
    out.city = text::fromutf8(prop(user, "location"));
    out.birthdate = enigmadate(prop(user, "birthdate"));
    const std::string sex = prop(user, "sex");
    // Any other text, or no property at all, reads as 0.
    out.sex = sex == "M" || sex == "m" ? 1 : (sex == "F" || sex == "f" ? 2 : 0);
    return true;
}

bool EnigmaBbs::write(const HostCaller& who, const BbsFields& old, const BbsFields& changed,
                      std::string* error) {
    EnigmaChange change;
    if (changed.city) change.props.emplace_back("location", text::toutf8(*changed.city));
    if (changed.birthdate) {
        const std::string iso = enigmabirthdate(*changed.birthdate, thisyear(now()));
        // A date that cannot be converted is left out of the change, so the stored birthdate stays
        // rather than being emptied.
        if (!iso.empty()) change.props.emplace_back("birthdate", iso);
    }
    // 0 has no counterpart to store, so it leaves the property alone.
    if (changed.sex && (*changed.sex == 1 || *changed.sex == 2))
        change.props.emplace_back("sex", *changed.sex == 1 ? "M" : "F");
    if (changed.level && old.level && !s_.upgradegroup.empty()) {
        // Only the direction counts: from 30 to 50 adds the group, from 50 to 30 removes it, and
        // an equal level does neither.
        if (*changed.level > *old.level) change.addgroup = s_.upgradegroup;
        if (*changed.level < *old.level) change.removegroup = s_.upgradegroup;
    }
    SqliteDb db;
    return db.open(userdb(s_), s_.busyms, s_.cancelfd, error) &&
           writeenigmauser(db, who, change, error);
}

HostBbs::Mail EnigmaBbs::mailsysop(const HostCaller&, const std::string& from,
                                   const std::string& subject, const std::string& body,
                                   std::string* error) {
    SqliteDb users;
    EnigmaUser sysop;
    if (!users.open(userdb(s_), s_.busyms, s_.cancelfd, error) ||
        !readenigmauser(users, s_.sysop, sysop, error))
        return Mail::failed;
    EnigmaMessage m;
    // The user name is already UTF-8 and stays so, while from, subject and body are CP437 until
    // postenigmamessage converts them.
    m.to = sysop.username;
    m.touserid = sysop.id;
    m.from = from.empty() ? "ORVANEL" : from;
    m.subject = subject;
    m.body = body;
    // The clock is read once, so the UUID and the stored timestamp are made from the same second.
    m.when = now();
    SqliteDb messages;
    if (!messages.open(joinpath(s_.dbdir, "message.sqlite3"), s_.busyms, s_.cancelfd, error) ||
        !postenigmamessage(messages, m, error))
        return Mail::failed;
    return Mail::sent;
}

std::unique_ptr<HostBbs> makeenigmabbs(const BbsIni& ini, int cancelfd, std::string* error) {
    EnigmaSettings s;
    if (!enigmasettings(ini, cancelfd, s, error)) return nullptr;
    return std::make_unique<EnigmaBbs>(std::move(s));
}

} // namespace host
