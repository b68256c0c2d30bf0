// The link over file descriptors: stdin/stdout of a stdio door, or the
// socket the BBS handed over. Every wait is a poll on the descriptor and the
// hang-up pipe, so a door waiting for a key sleeps. When the output is a
// terminal and the resize signal is installed (hangup.h), a change of its
// window wakes the wait too (Read::Resized).
//
// Output never blocks inside a system call: a socket is written with
// MSG_DONTWAIT, and a tty or pipe is made non-blocking for the life of the
// link (its file status flags come back when the link goes: the descriptor is
// shared with the BBS). When the caller takes nothing for the write limit,
// the caller is taken to have gone, as on a hang-up; a caller who reads
// nothing cannot hold the node for ever.
#pragma once

#include "link.h"

#include <poll.h>

namespace host {

// The blocking wait and the clock behind an FdLink, for tests that run its
// time limits on a virtual clock.
class LinkWaiter {
  public:
    virtual ~LinkWaiter() = default;
    // As ::poll (a negative timeout waits for ever; EINTR included).
    virtual int poll(pollfd* fds, nfds_t n, int timeoutms) = 0;
    // Milliseconds on a monotonic clock.
    virtual std::uint64_t nowms() = 0;
};

// The real poll and steady clock.
LinkWaiter& systemwaiter();

class FdLink : public Link {
  public:
    // A read takes at most this many bytes: the rest waits in the kernel's
    // socket or tty buffer, so a caller's flood is never gathered here.
    static constexpr std::size_t readsize = 4096;

    // socket: use recv/send (no SIGPIPE) instead of read/write. writelimitms:
    // how long output may make no progress before the caller counts as gone;
    // 0 waits for ever. waiter: null for the real one.
    FdLink(int infd, int outfd, bool socket, std::uint32_t writelimitms = 0,
           LinkWaiter* waiter = nullptr);
    ~FdLink() override;
    FdLink(const FdLink&) = delete;
    FdLink& operator=(const FdLink&) = delete;

    Read read(std::string& out, int timeoutms) override;
    bool write(std::string_view bytes) override;
    bool pause(std::uint32_t ms) override;
    std::uint64_t nowms() override;
    WindowSize windowsize() override;

  private:
    int in_, out_;
    bool socket_;
    std::uint32_t writelimit_;
    LinkWaiter& waiter_;
    int savedflags_ = -1; // out_'s file status flags before the link, when changed
    bool gone_ = false;

    // Waits until out_ takes bytes again, at most until deadline (0: no
    // deadline); false when the deadline passed or the caller hung up.
    bool waitwritable(std::uint64_t deadline);
};

} // namespace host
