// Finding the caller's record in the user base, or making one.
#pragma once

#include "bbsini.h"
#include "host.h"
#include "userbase.h"
#include "userscan.h"

#include <cstdint>
#include <string>

namespace host {

struct CallerName {
    std::string realname;
    std::string alias;
    long recordnumber = -1; // as the BBS gave it; -1: unknown
    bool ansi = false;      // the caller's terminal does ANSI
};

// The record number of the caller, read into out: first the record the BBS
// named (as given, then counted from 1) when its name is the caller's real
// name or alias, then the first record with that name (case ignored). An
// unknown caller gets a new record: the name, first login today, date format
// and level for new callers from bbs.ini, ANSI on when the terminal does it,
// everything else empty. -1 with the reason in *error when the base fails.
//
// The names are looked for in one pass over the file (UserScan), without
// the append lock; a new caller's record is appended under it after a
// search of only the records added since the pass. When scan is not null
// the pass is left there, with the phones of every record read (under the
// lock too), for the duplicate-phone check; a caller the record number
// named leaves it empty, as no pass was made.
std::int64_t findcaller(UserBase& users, const CallerName& caller, const BbsIni& ini, Date today,
                        User& out, std::string* error = nullptr, UserScan* scan = nullptr);

// A new caller's record.
User newcaller(const std::string& name, const BbsIni& ini, Date today, bool ansi);

} // namespace host
