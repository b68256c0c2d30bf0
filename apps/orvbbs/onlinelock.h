// Which callers are on line through orvbbs: one byte of online.lock in the
// BBS directory per user record, at the record's number, held by the
// process of the call for as long as it lasts (an open file description
// lock, taken without waiting). The system lets it go when that process
// ends, however it ends, so a crash leaves nobody on line.
#pragma once

#include <cstdint>
#include <string>

namespace host {

namespace orvbbs {

class OnlineLock {
  public:
    enum class Take { Taken, OnLine, Failed };
    OnlineLock() = default;
    ~OnlineLock();
    OnlineLock(const OnlineLock&) = delete;
    OnlineLock& operator=(const OnlineLock&) = delete;

    // Takes record number for this process: OnLine when another call holds
    // it, Failed with the reason in *error when the lock file fails.
    Take take(const std::string& dir, std::uint32_t number, std::string* error = nullptr);

  private:
    int fd_ = -1;
};

} // namespace orvbbs

} // namespace host
