#include "callerrecord.h"

#include "usermerge.h"

#include <unistd.h>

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
        if (!applypendingfile(users, path, where)) all = false;
    return all;
}

bool applypendingfile(UserBase& users, const std::string& path, const kept::Context& where) {
    kept::Pending p;
    std::string error;
    if (!kept::readpending(path, p, &error)) {
        if (error.empty()) return true; // none
        kept::log(where, "pending record " + path + " not applied (" + error + ")");
        return false;
    }
    if (!users.update(
            p.record, [&](User& current) { mergeuser(current, p.base, p.mine); }, &error)) {
        kept::log(where, "pending record for user " + std::to_string(p.record) + " not applied (" +
                             error + "); kept in " + path);
        return false;
    }
    ::unlink(path.c_str());
    kept::log(where,
              "pending record for user " + std::to_string(p.record) + " applied from " + path);
    return true;
}

} // namespace host
