// A door run on the terminal session, recorded as the caller sees it: a
// still screen at every wait (each key or line read, each pause, the end of
// the run) and the bytes the session sent since the wait before.
//
// The caller types one key at each wait for input, the next of a script,
// so every key is a step of its own, as when a person types. A run that
// asks for a key the script does not have, or ends with keys left, is out
// of step with the scenario it stands for; the benchmark stops then.
#pragma once

#include "charset.h"
#include "host.h"
#include "stillscreen.h"

#include <filesystem>
#include <string>
#include <vector>

namespace screenbytes {

struct Step {
    std::string after; // what the caller did before it: "start", "key 'x'", "pause 150 ms"
    std::string sent;  // the bytes sent since the wait before
    Still screen;      // what the caller sees at this wait
};

struct Recording {
    std::vector<Step> steps;
    User caller; // the caller's record as the door left it
};

// The day of every run.
inline constexpr Date runday{22, 12, 26};

// Runs the door with argument arg ("N", "I") for caller, who types keys one
// at a time, on a session sending charset; bbs is the BBS directory
// (holding orvanel.lng) and the current directory the node's.
Recording recordrun(const char* arg, const User& caller, const std::string& keys,
                    host::Charset charset, const std::filesystem::path& bbs);

} // namespace screenbytes
