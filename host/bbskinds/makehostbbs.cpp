/*
 * Chooses the host BBS by the kind in the settings and hands the making, and any further checks,
 * to that BBS's own maker.
 */
#include "makehostbbs.h"

#include "enigmabbs.h"
#include "mysticbbs.h"
#include "synchronetbbs.h"
#include "wwivbbs.h"

namespace host {

std::unique_ptr<HostBbs> makehostbbs(const BbsIni& ini, int cancelfd, std::string* error) {
    // This null leaves *error as it was; the nulls below for a missing root or an unknown kind set
    // it.
    if (!ini.underhost()) return nullptr;
    if (ini.hostroot.empty()) {
        if (error) *error = "[host] kind = " + ini.hostkind + " needs root = its directory";
        return nullptr;
    }
    if (ini.hostkind == "enigma") return makeenigmabbs(ini, cancelfd, error);
    if (ini.hostkind == "mystic") return makemystic(ini, error);
    if (ini.hostkind == "synchronet") return makesynchronet(ini, cancelfd, error);
    if (ini.hostkind == "wwiv") return WwivBbs::make(ini, cancelfd, error);
    if (error) *error = "[host] kind = " + ini.hostkind + " is not supported by this build";
    return nullptr;
}

} // namespace host
