#include "makehostbbs.h"

#include "wwivbbs.h"

namespace host {

std::unique_ptr<HostBbs> makehostbbs(const BbsIni& ini, int cancelfd, std::string* error) {
    (void)cancelfd;
    if (!ini.underhost()) return nullptr;
    if (ini.hostroot.empty()) {
        if (error) *error = "[host] kind = " + ini.hostkind + " needs root = its directory";
        return nullptr;
    }
    if (ini.hostkind == "wwiv") return WwivBbs::make(ini, cancelfd, error);
    if (error) *error = "[host] kind = " + ini.hostkind + " is not supported by this build";
    return nullptr;
}

} // namespace host
