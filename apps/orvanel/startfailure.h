// How a run that cannot start says so. Its one-line reason always goes to
// standard error. Under a BBS (a drop file given) the caller is told too,
// on the link the drop file names (the socket, or the standard I/O), as one
// plain line followed by a short wait (a key, the link's end, a hang-up or
// about 5 seconds), so the BBS does not paint its menu over it at once. The
// run's line ("could not start: ...", runlog.h) goes to orvanel.log in the
// BBS directory once it is found trusted: under a BBS the directory given,
// otherwise once the run has resolved it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace host {

// Shows line on outfd as one plain line (printable ASCII, cut to 79
// columns, ended with CR LF), then waits on infd for a key, its end, a
// hang-up or limitms, whichever comes first: one blocking wait with a
// deadline. A terminal is put in raw mode for the wait, so one key ends it.
void tellcaller(int infd, int outfd, const std::string& line, int limitms);

class StartFailure {
  public:
    static constexpr int waitms = 5000;

    // underbbs: a drop file names the caller and the run is on the real
    // connection. bbsdir: as given, for the log until the run has resolved it.
    StartFailure(bool underbbs, std::string bbsdir, std::string mode)
        : underbbs_(underbbs), dir_(std::move(bbsdir)), mode_(std::move(mode)) {}

    // The caller's link, once the drop file named it.
    void link(int infd, int outfd) {
        infd_ = infd;
        outfd_ = outfd;
        linkknown_ = true;
    }
    // The connection the caller was to be on could not be made: nobody to tell.
    void nolink() {
        linkknown_ = true;
        outfd_ = -1;
    }
    // The BBS directory as resolved and found trusted: the log may go there.
    void bbsdir(const std::string& dir) {
        dir_ = dir;
        trusted_ = true;
    }
    void node(int n) { node_ = n; }
    void caller(const std::string& name) { caller_ = name; }

    // Says what as above; returns false, so that a step of the run that
    // cannot go on ends with return fail("...").
    bool operator()(const std::string& what) const;

    // Milliseconds since the run began (this was made): the run's time in
    // its log line, whether it started or not.
    std::int64_t elapsedms() const;

  private:
    bool underbbs_;
    std::string dir_;
    std::string mode_;
    bool trusted_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int node_ = 0;
    std::string caller_;
    bool linkknown_ = false;
    int infd_ = 0, outfd_ = 1;
};

} // namespace host
