/*
 * Resolves the given path in steps, each able to refuse it, and writes *dir only when all have
 * passed.
 */
#include "trustedbbsdir.h"

#include "ownership.h"

#include <filesystem>

namespace host {

bool trustedbbsdir(const std::string& given, std::string* dir, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::absolute(given, ec);
    if (ec || !fs::is_directory(path, ec)) {
        *error = "no BBS directory " + given;
        return false;
    }
    // Links are resolved before the trust check, so the path checked is the very one handed back.
    path = fs::canonical(path, ec);
    if (ec) {
        *error = "cannot resolve the BBS directory " + given;
        return false;
    }
    if (!fileio::trusteddirectory("the BBS directory", path.string(), error)) return false;
    *dir = path.string();
    return true;
}

} // namespace host
