// orvbbs serve: the demo BBS callers telnet to.
//
// The listening process only accepts: each caller gets a process of their
// own (in a process group of its own, with the door it starts), which takes
// a node, holds the logon dialogue and runs the door on the caller's socket
// as a BBS does (DOOR32.SYS comm type 2 with the socket's descriptor), then
// offers the door's I. The listening process waits in poll on the listener
// and a signalfd: a caller who leaves, Ctrl+C, SIGTERM and SIGHUP all wake
// it, and nothing is polled for. On Ctrl+C it stops listening, hangs up the
// callers on line (SIGHUP to each caller's group: the door writes the
// caller's record back, as on any hang-up), waits for them a bounded time
// and ends with 0.
#include "bbsstore.h"
#include "callsteps.h"
#include "dropseed.h"
#include "fdlink.h"
#include "field.h"
#include "fileio.h"
#include "hangup.h"
#include "orvbbs.h"
#include "orvbbslogin.h"
#include "ownership.h"
#include "recordtext.h"
#include "servegate.h"
#include "terminalsession.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <poll.h>
#include <set>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

namespace host {

namespace orvbbs {

namespace {

// How long the callers on line get to leave when the BBS stops: the door's
// lock waits give up after 10 seconds.
constexpr auto stoplimit = std::chrono::seconds(15);

// Callers' processes beyond the nodes: see listenloop.
constexpr unsigned spareprocesses = 8;

// The time a caller has from the connect to the end of the logon.
constexpr auto logonlimit = std::chrono::milliseconds(90000);
// Connections still at the logon: so many per node, and per source address.
constexpr unsigned logonspernode = 2;
constexpr unsigned logonsperaddress = 3;

// A caller's process tells the listening one with this that the logon is
// done (a queued signal: several at once are all counted).
const int loggedonsignal = SIGRTMIN + 1;

const char* const busytext = "All nodes are busy. Please call again later.\r\n";
const char* const refusedtext =
    "Too many wrong passwords from your address. Please call again later.\r\n";
const char* const crowdedtext = "Too many connections. Please call again later.\r\n";
const char* const troubletext = "The BBS cannot take your call now. Please call again later.\r\n";

// Where the log lines go: a descriptor, or syslog when there is none to
// write to (--inetd with every standard descriptor on the caller's socket).
struct Log {
    int fd = 1;
    void line(const std::string& what) const {
        if (fd < 0) {
            ::syslog(LOG_INFO, "%s", what.c_str());
            return;
        }
        std::time_t now = std::time(nullptr);
        struct tm tm {};
        ::localtime_r(&now, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
        // One write per line: the callers' processes share the descriptor.
        const std::string whole = stamp + what + "\n";
        fileio::writeall(fd, whole.data(), whole.size());
    }
};

// What the listening process and the callers' processes know.
struct Context {
    std::string dir;
    BbsIni ini;
    std::string program;
    DoorCharset charset = DoorCharset::probe; // what the door sends callers
    Glyphs glyphs = Glyphs::shown;            // how the log shows a caller's name
    Log log;
    LogonTexts texts;
    pid_t listener = 0; // the listening process; 0 under --inetd
};

// The start of a log line: the node (or "-") and where the caller is.
std::string who(unsigned node, const std::string& peer) {
    return "node " + (node > 0 ? std::to_string(node) : std::string("-")) + " " +
           (peer.empty() ? std::string("?") : peer);
}

// A line for a caller the BBS turns away; nobody waits for it to go.
void tell(int fd, const char* text) {
    [[maybe_unused]] ssize_t n =
        ::send(fd, text, std::char_traits<char>::length(text), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// True when the caller has hung up: the other end shut or closed.
bool peergone(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// The store behind the logon's session: the dialogue reads and writes the
// user base itself and posts nothing; the date is today's.
class LogonStore : public HostStore {
  public:
    int fetchuser(User*, std::int32_t) override { return 0; }
    void postmsgfile(const char*, const char*, const char*, int, int) override {}
    Date today() override { return localtoday(); }
    TimeOfDay timeofday() override { return localtimeofday(); }
    int saveuser(const User&) override { return 0; }
    void keepmessage(const char*, const char*, const char*, int, std::string_view,
                     std::string_view) override {}
    void keepreport(const char*, std::string_view, std::string_view) override {}
    void log(std::string_view) override {}
};

// The call of the caller on socket fd, from the first byte to the hang-up:
// the logon, then a node (taken only once the caller is known) and the
// door: the log line that says how it ended. Hang-up signals (the BBS
// stopping) end it early.
std::string oncall(const Context& c, int fd, const std::string& peer, Node& node) {
    std::string error;
    const std::string at = who(0, peer);
    LogonState state(c.dir, servelimits(c.ini.newcallers));
    ServeGate gate(c.dir, peer, state, c.glyphs,
                   [&](const std::string& l) { c.log.line(at + " " + l); });
    if (const std::int64_t left = gate.refused(); left > 0) {
        tell(fd, refusedtext);
        return at + " refused: too many wrong passwords from " + gate.address() + ", " +
               std::to_string(left) + " s to go";
    }
    c.log.line(at + " connected");
    UserBase users;
    if (!users.open(joinpath(c.dir, "users.dat"), &error)) {
        tell(fd, troubletext);
        return at + " " + error;
    }

    FdLink link(fd, fd, true, c.ini.idletimeout * 1000u);
    LogonStore store;
    TerminalOptions term;
    // The logon's own texts are ASCII but for what the caller types.
    term.charset = c.charset == DoorCharset::utf8 ? Charset::utf8 : Charset::cp437;
    term.telnet = true;
    term.idlems = c.ini.idletimeout * 1000u;
    // The whole logon has a limit of its own, from the connect on.
    TerminalOptions logonterm = term;
    logonterm.timeleftms = logonlimit.count();
    Login in;
    TerminalSession::End ended = TerminalSession::End::None;
    {
        // The session offers the telnet options, once for the connection.
        TerminalSession s(link, store, logonterm);
        in = login(s, users, c.ini, localtoday(), gate, c.texts);
        ended = s.ended();
        if (ended == TerminalSession::End::TimeUp) {
            s.text("\nThe logon took too long. Goodbye.\n");
            s.flush();
        }
        s.finish();
    }
    const std::string name = " \"" + escaped(text::fieldtext(in.record.name), c.glyphs) + "\"";
    switch (in.end) {
    case Login::End::LoggedOn: break;
    case Login::End::WrongPassword: return at + name + " three wrong passwords, hung up";
    case Login::End::NoName: return at + " gave no name, hung up";
    case Login::End::NoPassword: return at + name + " has no password: refused, hung up";
    case Login::End::NoNewPassword: return at + " a new caller set no password, hung up";
    case Login::End::NoNewCallers: return at + " refused a new caller, hung up";
    case Login::End::OnLine: return at + name + " is already on line: refused, hung up";
    case Login::End::Failed: tell(fd, troubletext); return at + " " + in.why;
    case Login::End::Gone:
        return at + (hangupseen()                            ? " stopped by the sysop"
                     : ended == TerminalSession::End::TimeUp ? " took too long to log on, hung up"
                     : ended == TerminalSession::End::Idle   ? " idle at the logon"
                                                             : " hung up at the logon");
    }
    bool busy = false;
    if (!takenode(c.dir, c.ini.nodes, node, &busy, &error)) {
        tell(fd, busy ? busytext : troubletext);
        return at + name + (busy ? " all nodes are busy" : " no node: " + error);
    }
    const std::string where = who(node.number, peer);
    c.log.line(where + name + (in.newcaller ? " logged on, a new caller" : " logged on"));
    // The listening process counts this caller among those on line now.
    if (c.listener > 0) ::kill(c.listener, loggedonsignal);

    DropInfo drop;
    drop.usernumber = in.number;
    drop.name = text::fieldtext(in.record.name);
    drop.level = in.record.level;
    drop.ansi = (in.record.flags & (userflag_ansi | userflag_graphics)) != 0;
    drop.node = node.number;
    drop.socket = fd;
    std::string ending;
    const std::string dropfile = writedropfile(node, drop, &error);
    if (dropfile.empty()) {
        tell(fd, troubletext);
        ending = error;
    } else {
        ending =
            doorfailure(rundoor(c.program, c.dir, dropfile, node, {"N"}, c.charset, fd), c.program);
        if (ending.empty() && !hangupseen() && !peergone(fd)) {
            bool again = false;
            {
                // The connection's telnet options were offered at the logon.
                TerminalOptions offerterm = term;
                offerterm.telnetoffered = true;
                TerminalSession s(link, store, offerterm);
                again = offerinfo(s);
                s.finish();
            }
            if (again)
                ending = doorfailure(
                    rundoor(c.program, c.dir, dropfile, node, {"I"}, c.charset, fd), c.program);
        }
    }
    // The call counts however it ended, as for orvbbs call.
    std::string uncounted;
    if (!users.update(
            in.number, [&](User& r) { countcall(r, localtoday()); }, &error))
        uncounted = "; the call is not counted: " + error;
    if (!ending.empty()) {
        ending = "the door failed: " + ending;
    } else if (hangupseen()) {
        tell(fd, "\r\nThe BBS is going down. Goodbye.\r\n");
        ending = "hung up: the BBS stopped";
    } else if (peergone(fd)) {
        ending = "hung up";
    } else {
        tell(fd, "\r\nGoodbye. Thank you for calling.\r\n");
        ending = "logged off";
    }
    return where + name + " " + ending + uncounted;
}

// One caller on socket fd; the log says how the call ended once its node
// is free again.
void servecaller(const Context& c, int fd, const std::string& peer) {
    installhangupsignals();
    std::string ended;
    {
        Node node;
        ended = oncall(c, fd, peer, node);
    }
    c.log.line(ended);
}

// The callers' processes of the listening process: those still at the
// logon, with their source address, and those logged on.
struct Callers {
    std::map<pid_t, std::string> atlogon;
    std::set<pid_t> online;

    std::size_t size() const { return atlogon.size() + online.size(); }
    unsigned from(const std::string& address) const {
        unsigned n = 0;
        for (const auto& [pid, a] : atlogon)
            n += a == address ? 1 : 0;
        return n;
    }
    void ended(pid_t pid) {
        atlogon.erase(pid);
        online.erase(pid);
    }
    void loggedon(pid_t pid) {
        if (atlogon.erase(pid) > 0) online.insert(pid);
    }
    std::vector<pid_t> all() const {
        std::vector<pid_t> out(online.begin(), online.end());
        for (const auto& [pid, a] : atlogon)
            out.push_back(pid);
        return out;
    }
};

// Every caller's process that has ended, taken out of callers.
void reap(Callers& callers) {
    pid_t pid;
    int status;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0)
        callers.ended(pid);
}

// The signals that end serve or say a caller logged on or left, read from
// the signalfd: the signal that stops serve, or 0 while none has come.
int readsignals(int sfd, Callers& callers) {
    int stop = 0;
    signalfd_siginfo si{};
    while (::read(sfd, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
        if (static_cast<int>(si.ssi_signo) == loggedonsignal)
            callers.loggedon(static_cast<pid_t>(si.ssi_pid));
        else if (si.ssi_signo == SIGCHLD)
            reap(callers);
        else if (stop == 0)
            stop = static_cast<int>(si.ssi_signo);
    }
    return stop;
}

// Hangs up every caller on line and waits for them, at most stoplimit;
// those still there then are killed.
void hangupall(const Context& c, int sfd, Callers& callers) {
    reap(callers);
    if (callers.size() > 0)
        c.log.line("stopping: hanging up " + std::to_string(callers.size()) + " caller" +
                   (callers.size() == 1 ? "" : "s"));
    for (pid_t pid : callers.all())
        ::kill(-pid, SIGHUP);
    const auto end = std::chrono::steady_clock::now() + stoplimit;
    while (callers.size() > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{sfd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        readsignals(sfd, callers);
    }
    for (pid_t pid : callers.all()) {
        c.log.line("killing a caller's process that did not end");
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    callers = Callers{};
}

// Why a caller who just connected from address is turned away at once, or
// nullptr: the bounds on callers' processes. Connections still at the logon
// have bounds of their own, in all and per address, so silent ones cannot
// keep the logged-on callers out, nor one address everybody else.
const char* turnaway(const Context& c, const Callers& callers, const std::string& address,
                     std::string& why) {
    if (callers.atlogon.size() >= logonspernode * c.ini.nodes) {
        why = " too many connections at the logon, hung up";
        return crowdedtext;
    }
    if (callers.from(address) >= logonsperaddress) {
        why = " too many connections at the logon from " + address + ", hung up";
        return crowdedtext;
    }
    // Which nodes are free the callers' processes find out by their locks
    // (a local orvbbs call may hold one too). This bound only keeps a flood
    // of callers from making processes without end; its room over the
    // nodes is for callers who are just leaving.
    if (callers.online.size() >= c.ini.nodes + spareprocesses) {
        why = " all nodes are busy";
        return busytext;
    }
    return nullptr;
}

// The accept loop; 0 once stopped as asked.
int listenloop(Context& c, int listener) {
    sigset_t mask, old;
    ::sigemptyset(&mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, loggedonsignal})
        ::sigaddset(&mask, sig);
    ::sigprocmask(SIG_BLOCK, &mask, &old);
    const int sfd = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    if (sfd < 0) {
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        return fail("no signalfd: " + fileio::errnotext());
    }
    c.listener = ::getpid();
    c.log.line("listening on " + socketaddress(listener, false) + " for " +
               std::to_string(c.ini.nodes) + " node" + (c.ini.nodes == 1 ? "" : "s") + " of " +
               c.dir + "; Ctrl+C stops");
    Callers callers;
    for (;;) {
        pollfd p[2] = {{listener, POLLIN, 0}, {sfd, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            c.log.line("stopping: " + fileio::errnotext());
            break;
        }
        if (p[1].revents & POLLIN) {
            if (const int sig = readsignals(sfd, callers); sig != 0) {
                // Ctrl+C on serve's terminal left the echoed ^C where the
                // cursor was: the stopping lines start on a line of their own.
                if (sig == SIGINT && c.log.fd >= 0 && ::isatty(c.log.fd))
                    fileio::writeall(c.log.fd, "\n", 1);
                break;
            }
        }
        if (!(p[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const std::string peer = socketaddress(fd, true);
        const std::string address = sourceaddress(peer);
        std::string why;
        if (const char* text = turnaway(c, callers, address, why)) {
            tell(fd, text);
            c.log.line(who(0, peer) + why);
            ::close(fd);
            continue;
        }
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(listener);
            ::close(sfd);
            // Its own process group, for it and its door: the terminal's
            // Ctrl+C is for serve, and a hang-up from serve reaches both.
            ::setpgid(0, 0);
            // The caller's process takes its hang-up signals as the door
            // does (installed before they are unblocked). Out of the
            // terminal's foreground group, it still writes its log lines
            // there when the terminal says stop to background writers.
            installhangupsignals();
            std::signal(SIGTTOU, SIG_IGN);
            ::sigprocmask(SIG_SETMASK, &old, nullptr);
            servecaller(c, fd, peer);
            ::_exit(0);
        }
        if (pid > 0) {
            ::setpgid(pid, pid);
            callers.atlogon.emplace(pid, address);
        } else {
            tell(fd, troubletext);
            c.log.line(who(0, peer) + " cannot start a caller's process: " + fileio::errnotext());
        }
        ::close(fd);
    }
    ::close(listener);
    hangupall(c, sfd, callers);
    ::close(sfd);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    c.log.line("stopped");
    return 0;
}

bool issocket(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

bool parseserve(const std::vector<std::string>& args, ServeOptions& out, std::string* error) {
    bool listengiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--listen") {
            if (listengiven || i + 1 >= args.size())
                return fileio::seterror(error, "--listen takes one ADDR:PORT");
            std::string why;
            if (!parsehostport(args[++i], out.listen, true, &why))
                return fileio::seterror(error, "--listen: " + why);
            listengiven = true;
        } else if (a == "--public") {
            out.publicaddress = true;
        } else if (a == "--inetd") {
            out.inetd = true;
        } else if (a == "--utf8" || a == "--cp437") {
            if (out.charset != DoorCharset::probe)
                return fileio::seterror(error, "give one of --cp437 and --utf8");
            out.charset = a == "--utf8" ? DoorCharset::utf8 : DoorCharset::cp437;
        } else if (!a.empty() && a[0] == '-') {
            return fileio::seterror(error, "unknown option " + a);
        } else if (out.dir.empty() && !a.empty()) {
            out.dir = a;
        } else {
            return fileio::seterror(error, "serve takes one BBS directory");
        }
    }
    if (out.dir.empty()) return fileio::seterror(error, "serve needs the BBS directory");
    if (out.inetd && (listengiven || out.publicaddress))
        return fileio::seterror(error, "--inetd serves the caller on standard input: it takes "
                                       "no --listen or --public");
    if (!out.inetd && !out.publicaddress && !isloopback(out.listen.host))
        return fileio::seterror(error, "listening on " + out.listen.host +
                                           " lets other machines call in: give --public too");
    return true;
}

int serve(const ServeOptions& o, Glyphs glyphs) {
    Context c;
    c.dir = absolutedir(o.dir);
    c.charset = o.charset;
    c.glyphs = glyphs;
    std::string error;
    if (!trustedbbsdir(c.dir, &error)) return fail(error);
    if (!c.ini.load(c.dir, &error)) return fail(error);
    fileio::setmodes(c.ini.modes);
    c.texts = LogonTexts::from(c.dir);
    c.program = doorprogram();
    if (c.program.empty() || ::access(c.program.c_str(), X_OK) != 0)
        return fail("cannot run the door " + c.program);
    {
        UserBase users;
        if (!users.open(joinpath(c.dir, "users.dat"), &error)) return fail(error);
    }
    // A socket written to after the caller left fails; it does not end serve.
    std::signal(SIGPIPE, SIG_IGN);

    if (o.inetd) {
        if (!issocket(0)) return fail("--inetd: standard input is no socket");
        // inetd and systemd hand the socket over as standard output (and
        // often standard error) too: the log goes where the caller is not.
        c.log.fd = issocket(2) ? -1 : 2;
        if (c.log.fd < 0) ::openlog("orvbbs", LOG_PID, LOG_DAEMON);
        servecaller(c, 0, socketaddress(0, true));
        return 0;
    }
    const int listener = listenon(o.listen, &error);
    if (listener < 0) return fail(error);
    return listenloop(c, listener);
}

} // namespace orvbbs

} // namespace host
