// Running one of the BBS's own tools (wwivutil, oputil.js, smbutil, jsexec)
// for the door: never through a shell, with a fixed argument vector; the
// caller's text only on standard input or in a file the tool is named;
// a bounded wait, ended early by a hang-up; what the tool printed kept (to
// a bound) for the sysop log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ToolRun {
    std::vector<std::string> argv; // argv[0]: the tool's path, run as it is (no PATH search)
    std::string cwd;               // "" runs in the current directory
    std::string input;             // given on standard input, then closed
    int limitms = 10000;           // the wait; then SIGTERM, and SIGKILL a second later
    int cancelfd = -1;             // readable: stop waiting at once (a hang-up), as at the limit
    std::vector<std::string> env;  // "NAME=value" added to a small fixed environment
};

struct ToolResult {
    bool ran = false;      // the tool was started
    int status = -1;       // its exit status; -1 when it did not exit by itself
    bool timedout = false; // stopped at the limit or by cancelfd
    std::string output;    // standard output and error, together, at most outputlimit bytes
    std::string error;     // why it did not run or did not succeed, for the log

    bool ok() const { return ran && status == 0 && !timedout; }
};

inline constexpr std::size_t tooloutputlimit = 64 * 1024;

// Runs the tool and waits for it. Its standard error goes with its
// standard output; every other descriptor is closed in it (any without
// close-on-exec too, such as the caller's socket). The environment is
// PATH=/usr/local/bin:/usr/bin:/bin, HOME and LANG=C.UTF-8 from ours when
// set, and run.env.
ToolResult runtool(const ToolRun& run);

// "wwivutil exited with status 2: <its output, on one line, cut>" and the
// like, for orvanel.log.
std::string describe(const ToolRun& run, const ToolResult& result);

// A file the door writes for a tool to read (a message's text, named on
// the tool's command line): created with the data file mode, never through
// a symlink, and removed when the ToolFile goes, whether the tool ran or
// not. It is not synced: it is there only while the tool runs.
class ToolFile {
  public:
    ToolFile() = default;
    ToolFile(const ToolFile&) = delete;
    ToolFile& operator=(const ToolFile&) = delete;
    ~ToolFile();
    // Writes text at path, over what a file there held. False with
    // "cannot write PATH: why" in *error, and nothing left at path.
    bool write(const std::string& path, std::string_view text, std::string* error);

  private:
    std::string path_;
};

} // namespace host
