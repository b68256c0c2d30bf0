// orvbbs call: logs a caller on, runs the door for them on this terminal
// and logs them off; and the steps of a call that orvbbs serve shares.
#include "bbsstore.h"
#include "callsteps.h"
#include "dropseed.h"
#include "fileio.h"
#include "nodelock.h"
#include "orvbbs.h"
#include "ownership.h"
#include "userbase.h"
#include "utf8tty.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace orvbbs {

namespace {

// How long a door told to end (a signal passed on) may take before it is
// killed: it writes the caller's record back first.
constexpr unsigned doorendlimit = 10;

// The door a call runs and the signal that ends the call, for the handlers.
volatile pid_t doorpid = 0;
volatile std::sig_atomic_t endsignal = 0;

extern "C" void passon(int sig) {
    const int saved = errno;
    if (endsignal == 0) {
        endsignal = sig;
        if (doorpid > 0) {
            ::kill(doorpid, sig);
            // A door that does not end in time is killed (onlimit).
            ::alarm(doorendlimit);
        }
    }
    errno = saved;
}

extern "C" void onlimit(int) {
    if (doorpid > 0) ::kill(doorpid, SIGKILL);
}

// While it lives, the hang-up and the signals that end a call (SIGHUP,
// SIGTERM, SIGINT) are passed on to the door, which ends the run as on a
// hang-up; this process waits for it and stays to log the caller off.
// SIGQUIT is the door's alone. The terminal's settings come back when the
// object goes, whatever the door left them at.
class DoorsSignals {
  public:
    DoorsSignals() {
        struct sigaction on {};
        on.sa_handler = passon; // no SA_RESTART: the wait sees each one
        ::sigemptyset(&on.sa_mask);
        for (int sig : {SIGHUP, SIGTERM, SIGINT})
            ::sigaddset(&on.sa_mask, sig);
        ::sigaction(SIGINT, &on, &oldint_);
        ::sigaction(SIGHUP, &on, &oldhup_);
        ::sigaction(SIGTERM, &on, &oldterm_);
        struct sigaction limit {};
        limit.sa_handler = onlimit;
        ::sigemptyset(&limit.sa_mask);
        ::sigaction(SIGALRM, &limit, &oldalrm_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGQUIT, &ignore, &oldquit_);
        tty_ = ::isatty(0) == 1 && ::tcgetattr(0, &saved_) == 0;
    }
    ~DoorsSignals() {
        ::alarm(0);
        doorpid = 0;
        // A door killed, or ended by a signal, may leave the terminal raw.
        if (tty_) ::tcsetattr(0, TCSANOW, &saved_);
        ::sigaction(SIGINT, &oldint_, nullptr);
        ::sigaction(SIGQUIT, &oldquit_, nullptr);
        ::sigaction(SIGHUP, &oldhup_, nullptr);
        ::sigaction(SIGTERM, &oldterm_, nullptr);
        ::sigaction(SIGALRM, &oldalrm_, nullptr);
    }
    DoorsSignals(const DoorsSignals&) = delete;
    DoorsSignals& operator=(const DoorsSignals&) = delete;

  private:
    struct sigaction oldint_ {
    }, oldquit_{}, oldhup_{}, oldterm_{}, oldalrm_{};
    bool tty_ = false;
    termios saved_{};
};

} // namespace

std::string absolutedir(const std::string& given) {
    std::string dir = std::filesystem::absolute(given).lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

bool trustedbbsdir(const std::string& dir, std::string* error) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 && errno == ENOENT) return true;
    return fileio::trusteddirectory("the BBS directory", dir, error);
}

std::string doorprogram() {
    char self[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = 0;
    return (std::filesystem::path(self).parent_path() / "orvanel").string();
}

bool takenode(const std::string& dir, unsigned last, Node& node, bool* busy, std::string* error) {
    if (busy) *busy = false;
    for (unsigned n = 1; n <= last; ++n) {
        std::string d = joinpath(dir, "node" + std::to_string(n));
        if (!fileio::makedirs(d, error)) return false;
        if (!fileio::trusteddirectory("the node directory", d, error)) return false;
        const NodeLock::Result r = node.lock.take(d, error);
        if (r == NodeLock::Result::Failed) return false;
        if (r == NodeLock::Result::Held) {
            node.number = n;
            node.dir = d;
            return true;
        }
    }
    if (busy) *busy = true;
    return fileio::seterror(error, "all " + std::to_string(last) + " nodes are busy");
}

std::string writedropfile(const Node& node, const DropInfo& drop, std::string* error) {
    std::string path = joinpath(node.dir, "DOOR32.SYS");
    // The drop file holds the caller's name: a new file of the data mode.
    if (!fileio::replace(path, door32sys(drop), fileio::ReplaceMode::Data, error)) return "";
    return path;
}

int rundoor(const std::string& program, const std::string& dir, const std::string& dropfile,
            const Node& node, const std::vector<std::string>& args, DoorCharset charset,
            int socket) {
    std::vector<std::string> argv =
        doorcommand(program, dir, dropfile, node.lock.fd(), args, charset);
    std::vector<char*> cargv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    // The signals that end a call wait until the door's number is known to
    // their handlers (a call's own; serve's note only).
    sigset_t ending, before;
    ::sigemptyset(&ending);
    for (int sig : {SIGHUP, SIGTERM, SIGINT})
        ::sigaddset(&ending, sig);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The door sets its own handlers at once; until then the caller's
        // signals end it, whatever this process does with them.
        for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGALRM})
            std::signal(sig, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        // This process going, however it goes, is a hang-up for the door:
        // it ends the run and frees the node.
        if (::prctl(PR_SET_PDEATHSIG, SIGHUP) != 0 || ::getppid() != parent) ::_exit(126);
        if (::chdir(node.dir.c_str()) != 0) ::_exit(126);
        // The lock's descriptor and the caller's socket are close-on-exec
        // everywhere else; these copies go to the door.
        if (::fcntl(node.lock.fd(), F_SETFD, 0) != 0) ::_exit(126);
        if (socket >= 0 && ::fcntl(socket, F_SETFD, 0) != 0) ::_exit(126);
        ::execv(program.c_str(), cargv.data());
        ::_exit(127);
    }
    if (pid > 0) doorpid = pid;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    int status = -1;
    if (pid > 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    doorpid = 0;
    return pid > 0 ? status : -1;
}

std::string doorfailure(int status, const std::string& program) {
    if (status == -1) return "cannot start the door";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "cannot run the door " + program;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the door ended with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "the door was ended by signal " + std::to_string(WTERMSIG(status));
    return "";
}

int call(const std::string& dirgiven, const std::string& name, const std::vector<std::string>& args,
         bool ascii) {
    const std::string dir = absolutedir(dirgiven);
    std::string why = badname(name);
    if (!why.empty()) return fail(why);
    BbsIni ini;
    std::string error;
    if (!trustedbbsdir(dir, &error)) return fail(error);
    if (!ini.load(dir, &error)) return fail(error);
    fileio::setmodes(ini.modes);
    std::string program = doorprogram();
    if (program.empty() || ::access(program.c_str(), X_OK) != 0)
        return fail("cannot run the door " + program);

    UserBase ub;
    if (!ub.open(joinpath(dir, "users.dat"), &error)) return fail(error);
    Date today = localtoday();
    const std::int64_t found = logon(ub, name, ini, today, !ascii, &error);
    if (found < 0) return fail(error);
    auto number = static_cast<std::uint32_t>(found);
    User u;
    if (!ub.read(number, u, &error)) return fail(error);

    // A call on this terminal takes any free node: it is no line of the
    // BBS's, which [bbs] nodes counts.
    Node node;
    if (!takenode(dir, BbsIni::maxnodes, node, nullptr, &error)) return fail(error);

    DropInfo drop;
    drop.usernumber = number;
    drop.name = u.name;
    drop.level = u.level;
    drop.ansi = (u.flags & userflags_ansiscreen) != 0;
    drop.node = node.number;
    const std::string dropfile = writedropfile(node, drop, &error);
    if (dropfile.empty()) return fail(error);

    int status;
    endsignal = 0;
    {
        DoorsSignals doors;
        // The door runs on this process's terminal.
        // The sysop's own terminal: its locale says the charset, no probe asks.
        status = rundoor(program, dir, dropfile, node, args,
                         utf8terminal(1) ? DoorCharset::utf8 : DoorCharset::cp437);
    }

    // Log off: count the call in the record as the door left it.
    bool counted = ub.update(
        number, [&](User& r) { countcall(r, localtoday()); }, &error);
    node.lock.release();
    if (!counted) return fail(error);
    // Told to end: the door has ended and the caller is logged off; the
    // status says why, as a shell's does, with no message on the screen.
    if (endsignal != 0) return 128 + endsignal;
    why = doorfailure(status, program);
    return why.empty() ? 0 : fail(why);
}

} // namespace orvbbs

} // namespace host
