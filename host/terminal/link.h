// The connection to the caller, as the terminal session sees it: bytes in
// with a time limit, bytes out, pauses and a monotonic clock. The real one
// is fdlink.h; tests use a scripted one with a virtual clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The caller's window in cells; 0 where it is not known (a telnet client that
// has not said, by NAWS; output that is no terminal).
struct WindowSize {
    int columns = 0, rows = 0;
    bool operator==(const WindowSize&) const = default;
};

class Link {
  public:
    // Resized: the window of a local terminal changed (windowsize() has the
    // new size); no input came.
    enum class Read { Data, Timeout, Hangup, Resized };
    virtual ~Link() = default;
    // Waits at most timeoutms (negative: for ever) for input and appends
    // what arrived to out.
    virtual Read read(std::string& out, int timeoutms) = 0;
    // Sends all of bytes; false when the caller is gone.
    virtual bool write(std::string_view bytes) = 0;
    // Pauses for ms milliseconds without taking input; false when the caller
    // hung up meanwhile.
    virtual bool pause(std::uint32_t ms) = 0;
    // Milliseconds on a monotonic clock.
    virtual std::uint64_t nowms() = 0;
    // The size of the local terminal the output goes to; {0, 0} when it is
    // no terminal (a socket, a pipe).
    virtual WindowSize windowsize() { return {}; }
};

} // namespace host
