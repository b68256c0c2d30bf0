// Waiting for a child process, or for its output, with a deadline: a child
// that hangs is killed and reaped, so a broken door fails its test instead of
// holding the test run (and no stray process keeps the run's pipes open).
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace childwait {

using clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds defaultlimit = std::chrono::seconds(60);

// Milliseconds left until end, for poll.
int msuntil(clock::time_point end);
std::chrono::milliseconds msleft(clock::time_point end);

// Outcome of waitexit besides an exit status.
inline constexpr int killedbysignal = -1;
inline constexpr int deadlinepassed = -2;

// Waits for pid to end, at most limit: its exit status, killedbysignal, or
// deadlinepassed (the child has then been killed with SIGKILL and reaped).
// The wait blocks in poll on a process descriptor; where the kernel has
// none, it falls back to a plain waitpid.
int waitexit(pid_t pid, std::chrono::milliseconds limit = defaultlimit);

// The same, reading fd all the while and dropping what comes, so that a
// child writing to it (a pipe, a pseudo-terminal) never blocks on it being
// full. fd stays open.
int waitexitreading(pid_t pid, int fd, std::chrono::milliseconds limit = defaultlimit);

// Waits until process pid, a child or not, has ended, at most limit; true
// when it has (or was gone already). Nothing is reaped.
bool waitgone(pid_t pid, std::chrono::milliseconds limit = defaultlimit);

// Reads fd until end of file or until limit has passed, then closes it.
std::string drain(int fd, std::chrono::milliseconds limit = defaultlimit);

// A program run to its end: its status (as waitexit), and what it wrote to
// standard output and to standard error, apart.
struct Ran {
    int status = -1;
    std::string out, err;
};
// Runs path with args (argv[0] is path) in directory cwd (empty: this one),
// its standard input at its end, both outputs read as they come (neither
// pipe fills), at most limit.
Ran run(const std::string& path, const std::vector<std::string>& args, const std::string& cwd = "",
        std::chrono::milliseconds limit = defaultlimit);

// A program run as a child whose output the test reads as it comes: a
// server's log, say. Its standard output and standard error go to one pipe
// (standard output to another descriptor when told), its standard input
// comes from a descriptor or /dev/null. Whatever still runs when the object
// goes is killed and reaped.
class Program {
  public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Starts path with args (argv[0] is path); in: its standard input (-1:
    // /dev/null); out: its standard output (-1: the pipe). False when it
    // cannot be forked.
    bool start(const std::string& path, const std::vector<std::string>& args, int in = -1,
               int out = -1);
    // Reads the output until text is in it; false when limit passes or the
    // output ends first.
    bool waitoutput(const std::string& text, std::chrono::milliseconds limit = defaultlimit);
    // Waits for the program to end (killed once limit passes) and reads the
    // rest of its output: as waitexit.
    int end(std::chrono::milliseconds limit = defaultlimit);

    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string output_;
};

// Lets children forked after it start at the same moment: each child's
// wait() blocks on a pipe until the parent's open() (or the parent's end)
// closes its writing end.
class StartGate {
  public:
    StartGate();
    ~StartGate();
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    bool ok() const { return fd_[0] >= 0; }
    void wait();
    void open();

  private:
    int fd_[2] = {-1, -1};
};

} // namespace childwait
