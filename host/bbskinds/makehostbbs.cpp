#include "makehostbbs.h"

#include "mysticbbs.h"
#include "synchronetbbs.h"

namespace host {

std::unique_ptr<HostBbs> makehostbbs(const BbsIni& ini, int cancelfd, std::string* error) {
    (void)cancelfd;
    if (!ini.underhost()) return nullptr;
    if (ini.hostroot.empty()) {
        if (error) *error = "[host] kind = " + ini.hostkind + " needs root = its directory";
        return nullptr;
    }
    if (ini.hostkind == "mystic") return makemystic(ini, error);
    if (ini.hostkind == "synchronet") return makesynchronet(ini, cancelfd, error);
    if (error) *error = "[host] kind = " + ini.hostkind + " is not supported by this build";
    return nullptr;
}

} // namespace host
