// The door's own command line: one argument, N (the interview) or I (the
// caller's answers). Anything else is refused before a run reads or writes
// anything, by orvanel and by orvbbs call alike.
#pragma once

#include <string>
#include <vector>

namespace host {

enum class DoorMode { Interview, Info };

// The mode args name; false with a one-line reason in *error.
bool doormode(const std::vector<std::string>& args, DoorMode& mode, std::string* error = nullptr);

} // namespace host
