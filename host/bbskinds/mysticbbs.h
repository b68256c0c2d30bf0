// Mystic BBS runs the door ([host] kind = mystic). Mystic writes the
// caller's users.dat record before a door and reads it after, but the
// layout of that record is published only for versions long gone, so the
// door reads and writes none of it: the level and the answers stay the
// door's own. The sysop's mail goes into Mystic's e-mail base, a JAM base
// (msgs/email under Mystic's directory unless [mystic] emailbase names
// another), addressed to the sysop by name ([mystic] sysop, else the name
// the door gives).
#pragma once

#include "bbsini.h"
#include "hostbbs.h"

#include <memory>
#include <string>

namespace host {

std::unique_ptr<HostBbs> makemystic(const BbsIni& ini, std::string* error);

} // namespace host
