// Synchronet runs the door ([host] kind = synchronet, root = its sbbs
// directory). What goes where:
//   - the level: back through the file Synchronet reads after the door
//     (synchronetlevel.h), which it takes only when the door's settings
//     have "Program Can Modify User Data" set, and never 90 or more;
//   - address, city (Synchronet's location), zip code, phone, birth date
//     and sex: read from and written to the caller's record in
//     data/user/user.tab (synchronetusers.h) under Synchronet's record
//     lock, only the fields a run changed. Synchronet changes the record
//     field by field after a door and reads it again before it writes it
//     at logoff, so they stay;
//   - the sysop's mail: into data/mail by smbutil (synchronetmail.h).
// The record the drop file's user number names is read and written only
// when its alias or real name is the caller's.
//
// Keys of [synchronet], each a path relative to root unless absolute:
//   userdata = data/user/user.tab   smbutil = exec/smbutil
//   mailbase = data/mail            sysop = Sysop   sysopnumber = 1
//   dateformat = mmddyy             ; or ddmmyy, yymmdd: how the system
//                                   ; reads a birth date stored with
//                                   ; separators (older records)
#pragma once

#include "bbsini.h"
#include "hostbbs.h"

#include <memory>
#include <string>

namespace host {

std::unique_ptr<HostBbs> makesynchronet(const BbsIni& ini, int cancelfd, std::string* error);

} // namespace host
