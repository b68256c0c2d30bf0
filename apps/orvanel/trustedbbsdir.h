// The BBS directory a run is given, made fit to use: absolute (the door
// runs in the node's directory, so it must not depend on the current one),
// canonical, and trusted. Another user who can change the directory could
// plant the files the door writes callers' answers to, so nothing is read
// or written there, the log included, until this has said yes.
#pragma once

#include <string>

namespace host {

// The directory given as *dir, absolute and canonical; false with one line
// in *error when it is no directory, cannot be resolved or is untrusted
// (fileio::trusteddirectory's refusal).
bool trustedbbsdir(const std::string& given, std::string* dir, std::string* error);

} // namespace host
