#include "callerrecord.h"

#include "usermerge.h"

bool CallerRecord::save(const User& mine, std::string& error) {
    if (!userchanged(base_, mine)) return true;
    if (!users_.update(number_, [&](User& current) { mergeuser(current, base_, mine); })) {
        error = users_.error();
        return false;
    }
    base_ = mine;
    return true;
}
