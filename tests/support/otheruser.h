// Another Unix user, for tests of what the programs refuse when a file or
// directory is not the running user's. Only root can make one user's files
// look like another's: when the tests run as root, the code under test runs
// in a child process as the user nobody, over files root made; otherwise
// such a test is skipped (skipunlessroot says why).
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace otheruser {

// The uid and gid the tests take as another user: nobody's.
inline constexpr uid_t nobody = 65534;
inline constexpr gid_t nogroup = 65534;

// Whether this process may act as another user (it runs as root).
bool available();
// Why a test that needs another user is skipped when it is not available.
inline constexpr const char* skipreason =
    "needs root: only root can make a file that another user owns";

// What the child said: its exit status (or -1 when it did not end by
// itself) and the text fn returned.
struct Outcome {
    int status = -1;
    std::string text;
};
// Runs fn in a child process with the uid and gid of nobody (group list
// emptied) and waits for it, bounded: fn's text and status 0, or the
// status of a child that could not become nobody (126).
Outcome asnobody(const std::function<std::string()>& fn);

// Lets nobody reach path: o+x on path and on every directory above it, up
// to and including stop (the test's temporary directory).
void letnobodyreach(const std::string& path, const std::string& stop);

} // namespace otheruser
