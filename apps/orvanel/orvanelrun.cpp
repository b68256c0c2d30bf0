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
#include "startfailure.h"
#include "terminalsession.h"
#include "userbase.h"
#include "userpass.h"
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

// The interview run (N), as the door tells its runs apart.
bool interview(const Options& opt) {
    return opt.doorargs.size() == 1 && !opt.doorargs[0].empty() && opt.doorargs[0][0] == 'N';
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
BbsLink openhostbbs(const BbsIni& ini, const DropFile* drop, int node, const kept::Context& where,
                    User& caller) {
    BbsLink link;
    if (!ini.underhost()) return link;
    passwordbybbs = true;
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
    link.caller = HostCaller{drop->recordnumber, drop->realname, drop->alias, node, drop};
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

} // namespace

int runorvanel(const Options& opt, Link* givenlink) {
    // Lock waits from here on end on a hang-up too.
    installhangupsignals();
    // A local terminal's window change wakes the wait at the too-small message.
    installresizesignal();

    // The caller and how they are connected come first: from -u, or from
    // the drop file of -D, whose link is where a failure to start is shown.
    // Whatever port a drop file names, the door talks on its standard I/O,
    // or on the socket a DOOR32.SYS hands over.
    const bool viadropfile = !opt.dropfile.empty();
    StartFailure fail(viadropfile && givenlink == nullptr, opt.bbsdir);
    std::string error;
    DropFile drop;
    CallerName who;
    if (viadropfile) {
        if (opt.dropfileimplied && finddropfile(opt.dropfile, opt.node).empty())
            return fail("no caller: give -u NAME or -D DROPFILE, or start where the BBS left "
                        "a drop file");
        if (!readdropfile(opt.dropfile, opt.node, drop, &error)) return fail(error);
        who = CallerName{drop.realname, drop.alias, drop.recordnumber, drop.ansi()};
        fail.node(doornode(opt.node, drop));
        fail.caller(who.realname.empty() ? who.alias : who.realname);
    } else {
        who.realname = opt.user;
    }

    // The caller is on the port the BBS opened (--connect), on the socket
    // the drop file names, or on standard I/O.
    const bool connectback = givenlink == nullptr && opt.connect.has_value();
    bool socket = connectback;
    bool localsocket = false; // a comm type 0 whose handle is a socket
    int infd = 0, outfd = 1;
    // The connection --connect makes, closed when the run ends.
    struct Connection {
        int fd = -1;
        ~Connection() {
            if (fd >= 0) ::close(fd);
        }
    } connection;
    if (connectback) {
        // Before anything is shown: a BBS that is not there is a one-line
        // failure.
        connection.fd = connectwithin(*opt.connect, connectlimitms, &error);
        if (connection.fd < 0) {
            fail.nolink();
            return fail(error);
        }
        infd = outfd = connection.fd;
    } else if (givenlink == nullptr && viadropfile && drop.socket()) {
        const bool open = opensocket(drop.handle);
        // Mystic for Linux writes comm type 2 with handle 0 and runs the
        // door on its own terminal: a standard descriptor that is no socket
        // is the standard I/O.
        if (!open && drop.handle > 1)
            return fail("drop file handle " + std::to_string(drop.handle) + " is no open socket");
        socket = open;
        if (socket) infd = outfd = static_cast<int>(drop.handle);
    } else if (givenlink == nullptr && viadropfile && drop.localwithhandle() &&
               opensocket(drop.handle) && !onaterminalofitsown()) {
        // WWIV on Linux writes comm type 0 with its caller's socket in
        // every exec mode; in its STDIO mode it relays a terminal it made
        // for the door and reads the socket itself, so there the terminal
        // is the caller's.
        socket = true;
        localsocket = true;
        infd = outfd = static_cast<int>(drop.handle);
    }
    if (givenlink == nullptr) fail.link(infd, outfd);

    // The door runs in the node's directory, so the BBS directory must not
    // depend on the current one.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dirpath = fs::absolute(opt.bbsdir, ec);
    if (ec || !fs::is_directory(dirpath, ec)) return fail("no BBS directory " + opt.bbsdir);
    dirpath = fs::canonical(dirpath, ec);
    if (ec) return fail("cannot resolve the BBS directory " + opt.bbsdir);
    const std::string dir = dirpath.string();
    // Another user who can change the directory could plant the files the
    // door writes callers' answers to: it is refused before anything is read
    // there, and the failure is not logged in it.
    if (!fileio::trusteddirectory("the BBS directory", dir, &error)) return fail(error);
    fail.bbsdir(dir);

    BbsIni ini;
    if (fs::exists(joinpath(dir, "bbs.ini"), ec) && !ini.load(dir, &error))
        return fail("bbs.ini: " + error);
    fileio::setmodes(ini.modes);
    // WWIV writes DOOR32.SYS line 9 in seconds.
    if (viadropfile && ini.hostkind == "wwiv") drop.timeleftinseconds();

    UserBase users;
    if (!users.open(joinpath(dir, "users.dat"), &error))
        return fail("no users.dat in " + dir + ": " + error);

    // The node's own work directory, for msgtmp.
    const int node = doornode(opt.node, drop);
    const std::string nodedir = joinpath(dir, "node" + std::to_string(node));
    if (!fileio::makedirs(nodedir, &error)) return fail(error);
    if (!fileio::trusteddirectory("the node directory", nodedir, &error)) return fail(error);
    if (::chdir(nodedir.c_str()) != 0)
        return fail("cannot work in " + nodedir + ": " + fileio::errnotext());
    // One door run per node: a second one would share msgtmp. The lock is
    // held until the run ends: the one orvbbs call hands over, or else one
    // the door takes itself.
    NodeLock nodelock;
    const NodeLock::Result locked = opt.nodelockfd >= 0
                                        ? nodelock.adopt(opt.nodelockfd, nodedir, &error)
                                        : nodelock.take(nodedir, &error);
    if (locked == NodeLock::Result::Busy)
        return fail("node " + std::to_string(node) + " is in use by another run of the door");
    if (locked != NodeLock::Result::Held) return fail(error);

    // Changes an earlier run on this node could not write back come first,
    // so this run starts from them.
    kept::Context where{dir, node, who.realname.empty() ? who.alias : who.realname};
    applypending(users, nodedir, where);

    // The pass that finds the caller keeps every record's voice phone: the
    // duplicate-phone check is answered from it (BbsStore::usepass).
    User caller;
    UserPass pass;
    const std::int64_t number = findcaller(users, who, ini, localtoday(), caller, &error, &pass);
    if (number < 0) return fail(error);
    where.caller = std::string(text::fieldtext(caller.name));
    if (viadropfile)
        kept::log(where, "drop file " + drop.path + ", read as " + dropkindname(drop.kind) +
                             (localsocket ? ", comm type 0 with the caller's socket on handle " +
                                                std::to_string(drop.handle)
                                          : std::string()));

    TerminalOptions term;
    // A caller without ANSI is not sent the probe, an escape sequence; with
    // a drop file, that is the graphics mode it gives for this call.
    const std::uint32_t flagsnow = viadropfile ? drop.terminalflags(caller.flags) : caller.flags;
    const CharsetPlan plan = sendcharset(
        opt.charset, viadropfile, givenlink == nullptr && !viadropfile && utf8terminal(outfd),
        (flagsnow & userflags_ansiscreen) != 0);
    term.charset = plan.charset;
    term.probecharset = plan.probe;
    term.telnet = opt.telnet == Options::Telnet::Auto ? socket : opt.telnet == Options::Telnet::On;
    term.idlems = ini.idletimeout * 1000u;
    if (viadropfile) term.timeleftms = drop.timeleftms;
    // The sysop's own terminal: the door on a terminal with -u, or started
    // by orvbbs call (which hands over the node's lock). There Ctrl-C ends
    // the run as a hang-up; a caller a BBS relays keeps it as a key.
    term.localbreak = givenlink == nullptr && !socket && ::isatty(infd) == 1 &&
                      (!viadropfile || opt.nodelockfd >= 0);

    // The host data items.
    static BbsConfig config{};
    config.dateorder = static_cast<std::int16_t>(ini.dateorder);
    curuser = &caller;
    usercount = doorusercount(users.count());
    bbsdir = dir.c_str();
    bbsconfig = &config;

    CallerRecord record(users, static_cast<std::uint32_t>(number), caller);
    // The BBS knows how the caller is connected this time: the record's
    // graphics mode follows the drop file, as a change of this run (the
    // record above is the copy it is told from), so it is written back.
    if (viadropfile) caller.flags = drop.terminalflags(caller.flags);
    // So do the caller's level and calls, where the drop file has them.
    if (viadropfile) seedfromdrop(drop, caller);
    // Under another BBS its own record of the caller seeds the door's (as
    // a change of this run, so users.dat gets it too), and what the run
    // changes of those fields goes back to it at the end. It keeps the
    // password.
    BbsLink outer = openhostbbs(ini, viadropfile ? &drop : nullptr, node, where, caller);
    const User seeded = caller;
    BbsStore store(users, ini);
    store.attach(record, where, nodedir);
    store.usepass(&pass);
    if (outer.bbs) store.usehost(outer.bbs.get(), &outer.caller);
    {
        std::unique_ptr<RawTty> raw;
        std::unique_ptr<FdLink> fdlink;
        Link* link = givenlink;
        if (link == nullptr) {
            raw = std::make_unique<RawTty>(infd);
            // Output that nobody takes for the idle limit ends the run as a
            // hang-up.
            fdlink = std::make_unique<FdLink>(infd, outfd, socket, term.idlems);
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
        try {
            door::main(static_cast<int>(args.size()), cargs.data());
        } catch (...) {
            // The caller's record is written back whatever happened.
        }
        session.finish();
        setsession(nullptr);
    }
    curuser = nullptr;
    // The door's paths all end here with 0; a record that cannot be written
    // back is the host's own failure, kept in the node's pending record and
    // said once the caller's screen is handed back.
    if (doorcountscall(viadropfile, drop, interview(opt), opt.nodelockfd >= 0))
        countcall(caller, localtoday());
    const bool written = store.writeback(caller, &error);
    writehostbbs(outer, seeded, caller, where);
    passwordbybbs = false;
    if (!written)
        return failafter("cannot write the caller's record back (kept for the next run on node " +
                         std::to_string(node) + "): " + error);
    return 0;
}

} // namespace host
