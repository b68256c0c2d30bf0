// The link over file descriptors: stdin/stdout of a stdio door, or the
// socket the BBS handed over. Every wait is a poll on the input and the
// hang-up pipe, so a door waiting for a key sleeps.
#pragma once

#include "link.h"

class FdLink : public Link {
  public:
    // socket: use recv/send (no SIGPIPE) instead of read/write.
    FdLink(int infd, int outfd, bool socket);
    Read read(std::string& out, int timeoutms) override;
    bool write(std::string_view bytes) override;
    bool pause(std::uint32_t ms) override;
    std::uint64_t nowms() override;

  private:
    int in_, out_;
    bool socket_;
    bool gone_ = false;
};
