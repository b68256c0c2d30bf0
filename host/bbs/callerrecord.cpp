#include "callerrecord.h"

#include "field.h"
#include "fileio.h"
#include "joined.h"
#include "names.h"
#include "usermerge.h"

namespace host {

bool CallerRecord::save(const User& mine, std::string* error) {
    if (!userchanged(base_, mine)) return true;
    bool timedout = false;
    if (!users_.update(
            number_, [&](User& current) { mergeuser(current, base_, mine); }, error, !waited_,
            &timedout)) {
        if (timedout) waited_ = true;
        return false;
    }
    base_ = mine;
    return true;
}

bool applypending(UserBase& users, const std::string& nodedir, const kept::Context& where) {
    bool all = true;
    for (const std::string& path : kept::pendingfiles(nodedir))
        if (applypendingfile(users, path, where) != PendingResult::Applied) all = false;
    return all;
}

namespace {

std::string shortname(const std::string& path) {
    // node2/orvanel.pending: the node directory and the file.
    const std::size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) return path;
    const std::size_t before = path.rfind('/', last - 1);
    return before == std::string::npos ? path : path.substr(before + 1);
}

} // namespace

PendingResult applypendingfile(UserBase& users, const std::string& path, const kept::Context& where,
                               bool setaside) {
    kept::Pending p;
    std::string error;
    if (!kept::readpending(path, p, &error)) {
        if (error.empty()) return PendingResult::None;
        kept::log(where, "pending record " + path + " not applied (" + error + ")");
        return PendingResult::Left;
    }
    const std::string name = p.name();
    const std::string whose =
        "pending record for \"" + name + "\" (user " + std::to_string(p.record) + ")";
    // The changes go to the record that holds the caller: the one they were
    // made to, or (users.dat packed, records moved) the one named so now;
    // whatever that record holds now is checked again under its lock.
    std::vector<std::string> left;
    bool matched = false;
    // The name the caller's own record holds now, when it is another's:
    // seen under the lock of the first try, for the log.
    std::string holder;
    bool first = true;
    auto apply = [&](User& current) {
        matched = !name.empty() && text::sameletters(text::fieldtext(current.name), name);
        if (first && !matched) holder = std::string(text::fieldtext(current.name));
        if (!matched) return false;
        mergeuserlater(current, p.base, p.mine, &left);
        return true;
    };
    auto notapplied = [&] {
        kept::log(where, whose + " not applied (" + error + "); kept in " + path);
        return PendingResult::Left;
    };
    std::uint32_t at = p.record;
    // A record past the end of users.dat (packed since) is looked for by
    // name below; a base that is not open fails the update and is left.
    const bool exists = !users.isopen() || p.record < users.count();
    if (exists && !users.updateif(at, apply, &error)) return notapplied();
    first = false;
    if (!matched && !name.empty()) {
        const std::int64_t found = users.findbyname(name);
        if (found >= 0) {
            at = static_cast<std::uint32_t>(found);
            if (!users.updateif(at, apply, &error)) return notapplied();
        }
    }
    if (!matched) {
        std::string why = name.empty() ? "it names no caller"
                          : holder.empty()
                              ? "users.dat has no user " + std::to_string(p.record)
                              : "user " + std::to_string(p.record) + " is now \"" + holder + "\"";
        if (!name.empty()) why += ", and no record is named \"" + name + "\"";
        if (!setaside) {
            kept::log(where, whose + " not applied: " + why + "; kept in " + path);
            return PendingResult::Unmatched;
        }
        std::string moved = kept::setaside(path, &error);
        kept::log(where, whose + " not applied: " + why + "; " +
                             (moved.empty() ? "kept in " + path + " (" + error + ")"
                                            : "set aside for the sysop in " + shortname(moved)));
        return PendingResult::Unmatched;
    }
    if (!fileio::removesynced(path, &error)) {
        // Applied, but still there: the next try finds its changes in place
        // and writes nothing twice.
        kept::log(where, whose + " applied, but " + error);
        return PendingResult::Applied;
    }
    std::string line = whose + " applied";
    if (at != p.record) line += " to user " + std::to_string(at) + ", where the caller is now";
    line += " from " + path;
    if (!left.empty())
        line += "; changed since in users.dat, so kept as they are there: " + text::joined(left);
    kept::log(where, line);
    return PendingResult::Applied;
}

} // namespace host
