// The BBS that bbs.ini's [host] names, made from its settings.
#pragma once

#include "bbsini.h"
#include "hostbbs.h"

#include <memory>
#include <string>

namespace host {

// The BBS of [host] kind, with cancelfd (readable on a hang-up) ending the
// waits on its tools; null for the demo BBS (kind = orvbbs). Null with the
// reason in *error when its settings are wrong (no root, a tool that is not
// there).
std::unique_ptr<HostBbs> makehostbbs(const BbsIni& ini, int cancelfd, std::string* error);

} // namespace host
