#include "orvanelrun.h"

#include "bbsini.h"
#include "bbsstore.h"
#include "caller.h"
#include "callerrecord.h"
#include "door.h"
#include "dropfile.h"
#include "dropseed.h"
#include "fdlink.h"
#include "field.h"
#include "fileio.h"
#include "hangup.h"
#include "kept.h"
#include "makehostbbs.h"
#include "netaddress.h"
#include "nodelock.h"
#include "ownership.h"
#include "rawtty.h"
#include "runlog.h"
#include "session.h"
#include "startfailure.h"
#include "terminalsession.h"
#include "trustedbbsdir.h"
#include "userbase.h"
#include "userscan.h"
#include "utf8tty.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace {

// A failure after the caller's screen was handed back: one line on stderr.
int failafter(const std::string& what) {
    std::fprintf(stderr, "orvanel: %s\n", what.c_str());
    return 1;
}

// descriptor is an open socket.
bool opensocket(long descriptor) {
    struct stat st {};
    return descriptor >= 0 && descriptor <= 0x7fffffff &&
           ::fstat(static_cast<int>(descriptor), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Standard input is the controlling terminal of a session that the door or
// its parent (the shell a BBS runs the line with) leads: a terminal the BBS
// made for this door and passes to the caller, as WWIV's STDIO mode does.
bool onaterminalofitsown() {
    if (::isatty(0) != 1) return false;
    const pid_t session = ::getsid(0);
    return session > 0 && ::tcgetsid(0) == session &&
           (session == ::getpid() || session == ::getppid());
}

// How long --connect waits for the BBS's port to take the connection.
constexpr int connectlimitms = 5000;

// The BBS that runs the door, the caller as it named them, and its record
// of them as read at the start (record: read, so it may be written).
struct BbsLink {
    std::unique_ptr<HostBbs> bbs;
    HostCaller caller;
    BbsFields theirs;
    bool record = false;
};

std::string recordname(const BbsLink& link) {
    return std::string(link.bbs->name()) + " user " + std::to_string(link.caller.recordnumber);
}

// Opens the BBS of bbs.ini's [host] and seeds the caller's record from its
// record of them. A BBS that cannot be reached leaves the run as on the
// demo BBS, with a line in the log: the caller's run goes on.
BbsLink openhostbbs(const BbsIni& ini, const DropFile* drop, const kept::Context& where,
                    User& caller) {
    BbsLink link;
    if (!ini.underhost()) return link;
    std::string error;
    link.bbs = makehostbbs(ini, hangupfd(), &error);
    if (!link.bbs) {
        kept::log(where, "bbs.ini [host]: " + error + "; nothing goes to the BBS in this run");
        return link;
    }
    if (drop == nullptr) {
        kept::log(where, std::string("no drop file: the caller's record in ") + link.bbs->name() +
                             " is neither read nor written");
        return link;
    }
    link.caller = HostCaller{drop->recordnumber, drop->realname, drop->alias, drop};
    if (!link.bbs->read(link.caller, link.theirs, &error)) {
        kept::log(where, recordname(link) + " not read, and not written in this run: " + error);
        return link;
    }
    link.record = true;
    seedfrom(caller, link.theirs);
    return link;
}

// Writes the fields of the BBS's record this run changed, each old value
// in the log so that the sysop can undo it.
void writehostbbs(BbsLink& link, const User& seeded, const User& caller,
                  const kept::Context& where) {
    if (!link.bbs || !link.record) return;
    const BbsFields changed = changedfields(seeded, caller, link.theirs);
    if (changed.empty()) return;
    std::string error;
    const std::string what = describechanges(link.theirs, changed);
    if (link.bbs->write(link.caller, link.theirs, changed, &error))
        kept::log(where, recordname(link) + " changed: " + what);
    else
        kept::log(where, recordname(link) + " not changed (" + error + "): " + what);
}

// What the steps of one run hand on to each other.
struct Run {
    Run(const Options& o, Link* given)
        : opt(o), givenlink(given), viadropfile(!o.dropfile.empty()),
          fail(viadropfile && given == nullptr, o.bbsdir, mode) {}

    const Options& opt;
    Link* givenlink;
    const bool viadropfile;
    // The door's mode (runlog.h): "N" for the interview run.
    const std::string mode = runmode(opt.doorargs);
    StartFailure fail;
    std::string error;

    // identifycaller
    DropFile drop;
    CallerName who;
    // opencallerlink
    bool socket = false;
    bool localsocket = false; // a comm type 0 whose handle is a socket
    int infd = 0, outfd = 1;
    // The connection --connect makes, closed when the run ends.
    struct Connection {
        int fd = -1;
        ~Connection() {
            if (fd >= 0) ::close(fd);
        }
    } connection;
    // resolvebbsdir
    std::string dir;
    BbsIni ini;
    UserBase users;
    // takenode
    int node = 0;
    std::string nodedir;
    NodeLock nodelock;
    kept::Context where;
    // findrecord
    User caller{};
    UserScan scan;
    std::int64_t number = -1;
};

// The caller: from -u, or from the drop file of -D, whose link is where a
// failure to start is shown. False when the run cannot start (said).
bool identifycaller(Run& r) {
    if (!r.viadropfile) {
        r.who.realname = r.opt.user;
        r.fail.node(doornode(r.opt.node, r.drop));
        r.fail.caller(r.opt.user);
        return true;
    }
    if (r.opt.dropfileimplied && finddropfile(r.opt.dropfile, r.opt.node).empty())
        return r.fail(
            "no caller: give -u NAME or -D DROPFILE, or start where the BBS left a drop file");
    if (!readdropfile(r.opt.dropfile, r.opt.node, r.drop, &r.error)) return r.fail(r.error);
    r.who = CallerName{r.drop.realname, r.drop.alias, r.drop.recordnumber, r.drop.ansi()};
    r.fail.node(doornode(r.opt.node, r.drop));
    r.fail.caller(r.who.realname.empty() ? r.who.alias : r.who.realname);
    return true;
}

// The caller is on the port the BBS opened (--connect), on the socket the
// drop file names, or on standard I/O: whatever port a drop file names, the
// door talks on its standard I/O, or on the socket a DOOR32.SYS hands over.
bool opencallerlink(Run& r) {
    const Options& opt = r.opt;
    const DropFile& drop = r.drop;
    const bool connectback = r.givenlink == nullptr && opt.connect.has_value();
    r.socket = connectback;
    if (connectback) {
        // Before anything is shown: a BBS that is not there is a one-line
        // failure.
        r.connection.fd = connectwithin(*opt.connect, connectlimitms, &r.error);
        if (r.connection.fd < 0) {
            r.fail.nolink();
            return r.fail(r.error);
        }
        r.infd = r.outfd = r.connection.fd;
    } else if (r.givenlink == nullptr && r.viadropfile && drop.socket()) {
        const bool open = opensocket(drop.handle);
        // Mystic for Linux writes comm type 2 with handle 0 and runs the
        // door on its own terminal: a standard descriptor that is no socket
        // is the standard I/O.
        if (!open && drop.handle > 1)
            return r.fail("drop file handle " + std::to_string(drop.handle) + " is no open socket");
        r.socket = open;
        if (r.socket) r.infd = r.outfd = static_cast<int>(drop.handle);
    } else if (r.givenlink == nullptr && r.viadropfile && drop.localwithhandle() &&
               opensocket(drop.handle) && !onaterminalofitsown()) {
        // WWIV on Linux writes comm type 0 with its caller's socket in
        // every exec mode; in its STDIO mode it relays a terminal it made
        // for the door and reads the socket itself, so there the terminal
        // is the caller's.
        r.socket = true;
        r.localsocket = true;
        r.infd = r.outfd = static_cast<int>(drop.handle);
    }
    if (r.givenlink == nullptr) r.fail.link(r.infd, r.outfd);
    return true;
}

// The BBS directory, absolute and trusted (trustedbbsdir.h), with its
// bbs.ini and users.dat.
bool resolvebbsdir(Run& r) {
    namespace fs = std::filesystem;
    if (!trustedbbsdir(r.opt.bbsdir, &r.dir, &r.error)) return r.fail(r.error);
    r.fail.bbsdir(r.dir);

    std::error_code ec;
    if (fs::exists(joinpath(r.dir, "bbs.ini"), ec) && !r.ini.load(r.dir, &r.error))
        return r.fail("bbs.ini: " + r.error);
    fileio::setmodes(r.ini.modes);
    // WWIV writes DOOR32.SYS line 9 in seconds.
    if (r.viadropfile && r.ini.hostkind == "wwiv") r.drop.timeleftinseconds();

    const std::string usersdat = joinpath(r.dir, "users.dat");
    if (!r.users.open(usersdat, &r.error)) {
        // A users.dat that is there but cannot be opened says why itself.
        std::error_code there;
        return r.fail(fs::exists(usersdat, there) ? r.error : "no users.dat in " + r.dir);
    }
    return true;
}

// The node's own work directory (for msgtmp), made the current one, and
// the node's lock: one door run per node, since a second one would share
// msgtmp. The lock is held until the run ends: the one orvbbs call hands
// over, or else one the door takes itself. Changes an earlier run on this
// node could not write back come first, so this run starts from them.
bool takenode(Run& r) {
    r.node = doornode(r.opt.node, r.drop);
    r.fail.node(r.node);
    r.nodedir = joinpath(r.dir, "node" + std::to_string(r.node));
    if (!fileio::makedirs(r.nodedir, &r.error) ||
        !fileio::trusteddirectory("the node directory", r.nodedir, &r.error))
        return r.fail(r.error);
    if (::chdir(r.nodedir.c_str()) != 0)
        return r.fail("cannot work in " + r.nodedir + ": " + fileio::errnotext());
    const NodeLock::Result locked = r.opt.nodelockfd >= 0
                                        ? r.nodelock.adopt(r.opt.nodelockfd, r.nodedir, &r.error)
                                        : r.nodelock.take(r.nodedir, &r.error);
    if (locked == NodeLock::Result::Busy)
        return r.fail("node " + std::to_string(r.node) + " is in use by another run of the door");
    if (locked != NodeLock::Result::Held) return r.fail(r.error);
    r.where = kept::Context{r.dir, r.node, r.who.realname.empty() ? r.who.alias : r.who.realname};
    applypending(r.users, r.nodedir, r.where);
    return true;
}

// The caller's record in users.dat (a new caller gets one). The pass that
// finds it keeps every record's voice phone: the duplicate-phone check is
// answered from it (BbsStore::usescan).
bool findrecord(Run& r) {
    r.number = findcaller(r.users, r.who, r.ini, localtoday(), r.caller, &r.error, &r.scan);
    if (r.number < 0) return r.fail(r.error);
    r.where.caller = std::string(text::fieldtext(r.caller.name));
    r.fail.caller(r.where.caller);
    if (r.viadropfile)
        kept::log(r.where,
                  "drop file " + r.drop.path + ", read as " + dropkindname(r.drop.kind) +
                      (r.localsocket ? ", comm type 0 with the caller's socket on handle " +
                                           std::to_string(r.drop.handle)
                                     : std::string()));
    return true;
}

// How the caller's terminal is talked to.
TerminalOptions terminaloptions(const Run& r) {
    TerminalOptions term;
    // A caller without ANSI is not sent the probe, an escape sequence; with
    // a drop file, that is the graphics mode it gives for this call.
    const std::uint32_t flagsnow =
        r.viadropfile ? r.drop.terminalflags(r.caller.flags) : r.caller.flags;
    const CharsetPlan plan =
        sendcharset(r.opt.charset, r.viadropfile,
                    r.givenlink == nullptr && !r.viadropfile && utf8terminal(r.outfd),
                    (flagsnow & userflags_ansiscreen) != 0);
    term.charset = plan.charset;
    term.probecharset = plan.probe;
    term.telnet =
        r.opt.telnet == Options::Telnet::Auto ? r.socket : r.opt.telnet == Options::Telnet::On;
    term.idlems = r.ini.idletimeout * 1000u;
    if (r.viadropfile) term.timeleftms = r.drop.timeleftms;
    // The sysop's own terminal: the door on a terminal with -u, or started
    // by orvbbs call (which hands over the node's lock). There Ctrl-C ends
    // the run as a hang-up; a caller a BBS relays keeps it as a key.
    term.localbreak = r.givenlink == nullptr && !r.socket && ::isatty(r.infd) == 1 &&
                      (!r.viadropfile || r.opt.nodelockfd >= 0);
    return term;
}

RunEnd::How sessionend(TerminalSession::End end) {
    switch (end) {
    case TerminalSession::End::Hangup: return RunEnd::How::Hangup;
    case TerminalSession::End::Idle: return RunEnd::How::Idle;
    case TerminalSession::End::TimeUp: return RunEnd::How::TimeUp;
    case TerminalSession::End::Left: return RunEnd::How::Left;
    case TerminalSession::End::None: break;
    }
    return RunEnd::How::Ran;
}

// The door on the terminal session, with the caller's record written back
// whatever happened, and the run's line in the log. Returns orvanel's
// status.
int runsession(Run& r) {
    const Options& opt = r.opt;
    User& caller = r.caller;
    const TerminalOptions term = terminaloptions(r);

    // The host data items.
    static BbsConfig config{};
    config.dateorder = static_cast<std::int16_t>(r.ini.dateorder);
    curuser = &caller;
    usercount = doorusercount(r.users.count());
    bbsdir = r.dir.c_str();
    bbsconfig = &config;
    // Under another BBS it keeps the caller's password.
    passwordbybbs = r.ini.underhost();

    CallerRecord record(r.users, static_cast<std::uint32_t>(r.number), caller);
    // The BBS knows how the caller is connected this time: the record's
    // graphics mode follows the drop file, as a change of this run (the
    // record above is the copy it is told from), so it is written back.
    // So do the caller's level and calls, where the drop file has them.
    if (r.viadropfile) {
        caller.flags = r.drop.terminalflags(caller.flags);
        seedfromdrop(r.drop, caller);
    }
    // Under another BBS its own record of the caller seeds the door's (as
    // a change of this run, so users.dat gets it too), and what the run
    // changes of those fields goes back to it at the end. It keeps the
    // password.
    BbsLink outer = openhostbbs(r.ini, r.viadropfile ? &r.drop : nullptr, r.where, caller);
    const User seeded = caller;
    BbsStore store(r.users, r.ini);
    store.attach(record, r.where, r.nodedir);
    store.usescan(&r.scan);
    if (outer.bbs) store.usehost(outer.bbs.get(), &outer.caller);

    RunEnd end;
    end.mode = r.mode;
    clearrunnotes();
    {
        std::unique_ptr<RawTty> raw;
        std::unique_ptr<FdLink> fdlink;
        Link* link = r.givenlink;
        if (link == nullptr) {
            raw = std::make_unique<RawTty>(r.infd);
            // Output that nobody takes for the idle limit ends the run as a
            // hang-up.
            fdlink = std::make_unique<FdLink>(r.infd, r.outfd, r.socket, term.idlems);
            link = fdlink.get();
        }
        TerminalSession session(*link, store, term);
        setsession(&session);
        std::vector<std::string> args{"orvanel"};
        args.insert(args.end(), opt.doorargs.begin(), opt.doorargs.end());
        std::vector<char*> cargs;
        for (auto& a : args)
            cargs.push_back(a.data());
        cargs.push_back(nullptr);
        // A fault of the door (or of the host below it) ends the run; the
        // caller's record is still written back, and the log says what it was.
        try {
            door::main(static_cast<int>(args.size()), cargs.data());
        } catch (const std::exception& e) {
            end.how = RunEnd::How::Fault;
            end.why = e.what();
        } catch (...) {
            end.how = RunEnd::How::Fault;
            end.why = "an exception of unknown type";
        }
        session.finish();
        setsession(nullptr);
        if (end.how != RunEnd::How::Fault) end.how = sessionend(session.ended());
    }
    curuser = nullptr;
    end.notes = runnotes();
    end.changed = fieldschanged(seeded, caller);
    end.levelfrom = seeded.level;
    end.levelto = caller.level;

    // The door's paths all end here with 0; a record that cannot be written
    // back is the host's own failure, kept in the node's pending record and
    // said once the caller's screen is handed back.
    if (doorcountscall(r.viadropfile, r.drop, r.mode == "N", opt.nodelockfd >= 0))
        countcall(caller, localtoday());
    std::string error;
    const bool written = store.writeback(caller, &error);
    writehostbbs(outer, seeded, caller, r.where);
    passwordbybbs = false;
    end.ms = r.fail.elapsedms();
    kept::log(r.where, runline(end));
    if (end.how == RunEnd::How::Fault) return failafter("fault: " + end.why);
    if (!written)
        return failafter("cannot write the caller's record back (kept for the next run on node " +
                         std::to_string(r.node) + "): " + error);
    return 0;
}

} // namespace

int runorvanel(const Options& opt, Link* givenlink) {
    // Lock waits from here on end on a hang-up too.
    installhangupsignals();
    // A local terminal's window change wakes the wait at the too-small message.
    installresizesignal();

    Run run(opt, givenlink);
    if (!identifycaller(run) || !opencallerlink(run) || !resolvebbsdir(run) || !takenode(run) ||
        !findrecord(run))
        return 1;
    return runsession(run);
}

} // namespace host
