// A door program run as a BBS runs a door on standard I/O: its standard
// input and output one end of a socket pair, the caller at the other end,
// what the door sends read through libvterm as a CP437 BBS client shows it.
#pragma once

#include "vtscreen.h"

#include <string>
#include <sys/types.h>
#include <vector>

class StdioDoor {
  public:
    StdioDoor() = default;
    StdioDoor(const StdioDoor&) = delete;
    StdioDoor& operator=(const StdioDoor&) = delete;
    // Ends a door still running (its end closed, then waited for).
    ~StdioDoor();

    // Starts program with argv (argv[0] the program) and the "NAME=value"
    // settings of env added to the environment; its standard error goes to
    // /dev/null. False when it cannot be started.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    // Reads what the door sends until text is on the screen; false when the
    // door stops sending for 10 seconds first.
    bool waitfor(const std::string& text);
    // Types keys; false when they cannot be sent.
    bool send(const std::string& keys);
    // Hangs up (closes the caller's end) and returns the door's exit status,
    // -1 when it had to be killed.
    int finish();

    // Every byte the door sent, as sent.
    const std::string& seen() const { return seen_; }
    VtScreen screen{VtScreen::Bytes::cp437};

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string seen_;
};
