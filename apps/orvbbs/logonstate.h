// The logon guard (logonguard.h) that every process of one BBS's serve
// shares, callers' processes and separate --inetd runs alike: the file
// logon.state in the BBS directory, read whole without a lock (it is only
// ever replaced whole) and changed under an exclusive lock on
// logon.state.lock (fileio::rewritelocked), waited for at most the lock
// limit.
#pragma once

#include "logonguard.h"

#include <cstdint>
#include <functional>
#include <string>

namespace host {

namespace orvbbs {

class LogonState {
  public:
    using Clock = std::function<std::int64_t()>; // seconds
    LogonState(std::string dir, const LogonLimits& limits, Clock clock = {});

    std::int64_t now() const;
    const LogonLimits& limits() const { return limits_; }
    // The guard as the file has it now; empty when there is no file (or it
    // cannot be read: a logon is not refused for that).
    LogonGuard read() const;
    // Lets change alter the guard and writes it back, all under the lock.
    // False with the reason in *error: the change is then lost.
    bool change(const std::function<void(LogonGuard&, std::int64_t now)>& change,
                std::string* error = nullptr);

  private:
    std::string dir_;
    LogonLimits limits_;
    Clock clock_;
};

} // namespace orvbbs

} // namespace host
