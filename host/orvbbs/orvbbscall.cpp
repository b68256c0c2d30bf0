// orvbbs call: logs a caller on, runs the door for them on this terminal
// and logs them off; and the steps of a call that orvbbs serve shares.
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host {

namespace orvbbs {

namespace {

// While it lives, the caller's hang-up and keyboard signals are for the
// door alone: this process stays to log the caller off.
class DoorsSignals {
  public:
    DoorsSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &oldint_);
        ::sigaction(SIGQUIT, &ignore, &oldquit_);
        ::sigaction(SIGHUP, &ignore, &oldhup_);
    }
    ~DoorsSignals() {
        ::sigaction(SIGINT, &oldint_, nullptr);
        ::sigaction(SIGQUIT, &oldquit_, nullptr);
        ::sigaction(SIGHUP, &oldhup_, nullptr);
    }
    DoorsSignals(const DoorsSignals&) = delete;
    DoorsSignals& operator=(const DoorsSignals&) = delete;

  private:
    struct sigaction oldint_ {
    }, oldquit_{}, oldhup_{};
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
    pid_t pid = ::fork();
    if (pid == 0) {
        // The door sets its own handlers at once; until then the caller's
        // signals end it, whatever this process does with them.
        for (int sig : {SIGINT, SIGQUIT, SIGHUP})
            std::signal(sig, SIG_DFL);
        if (::chdir(node.dir.c_str()) != 0) ::_exit(126);
        // The lock's descriptor and the caller's socket are close-on-exec
        // everywhere else; these copies go to the door.
        if (::fcntl(node.lock.fd(), F_SETFD, 0) != 0) ::_exit(126);
        if (socket >= 0 && ::fcntl(socket, F_SETFD, 0) != 0) ::_exit(126);
        ::execv(program.c_str(), cargv.data());
        ::_exit(127);
    }
    int status = -1;
    if (pid > 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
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
    Date today = datefrom(std::time(nullptr));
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
    {
        DoorsSignals doors;
        // The door runs on this process's terminal.
        // The sysop's own terminal: its locale says the charset, no probe asks.
        status = rundoor(program, dir, dropfile, node, args,
                         utf8terminal(1) ? DoorCharset::utf8 : DoorCharset::cp437);
    }

    // Log off: count the call in the record as the door left it.
    bool counted = ub.update(
        number, [&](User& r) { logoff(r, datefrom(std::time(nullptr))); }, &error);
    node.lock.release();
    if (!counted) return fail(error);
    why = doorfailure(status, program);
    return why.empty() ? 0 : fail(why);
}

} // namespace orvbbs

} // namespace host
