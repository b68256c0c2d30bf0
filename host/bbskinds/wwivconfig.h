// What the door needs of WWIV 5's config.json (written by wwivconfig; WWIV
// 5.9 has no config.dat): where the data directory is and how long a user
// record is.
#pragma once

#include <cstddef>
#include <string>

namespace host::wwiv {

struct Config {
    std::string datadir;         // absolute: root joined with "datadir"
    std::size_t userreclen = 0;  // "userreclen", 1024 in WWIV 5
    std::string userlst() const; // datadir/user.lst
};

// Reads root/config.json. False with the reason in *error when it is
// missing, is no JSON, or its record length cannot hold the fields the
// door reads (wwivuserrec.h) or is beyond any WWIV's.
bool readconfig(const std::string& root, Config& out, std::string* error);

} // namespace host::wwiv
