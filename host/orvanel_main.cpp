// orvanel: the door for one caller, on this machine's stand-in for the BBS.
//
// Reads the options, finds the BBS directory, its bbs.ini and users.dat, the
// caller (from -u or a DOOR32.SYS drop file) and the connection (stdio or the
// socket the drop file names), then runs the door on the terminal session in
// the node's own work directory and writes the caller's record back. The door
// always gives 0; only the host's own failures (bad options, no users.dat,
// an unreadable drop file, a record that cannot be written back) give a
// one-line error and a non-zero status, never while the caller is on.
#include "bbs_store.h"
#include "bbsini.h"
#include "caller.h"
#include "door.h"
#include "dropfile.h"
#include "fd_link.h"
#include "hangup.h"
#include "options.h"
#include "rawtty.h"
#include "terminal_session.h"
#include "userbase.h"
#include "utf8tty.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* version = "orvanel 1.0.0";

int fail(const std::string& what) {
    std::fprintf(stderr, "orvanel: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    std::string error;
    if (!parseoptions(argc, argv, opt, error)) {
        std::fprintf(stderr, "orvanel: %s\n", error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(usagetext().c_str(), stdout);
        return 0;
    }
    if (opt.version) {
        std::puts(version);
        return 0;
    }

    // The door runs in the node's directory, so the BBS directory must not
    // depend on the current one.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dirpath = fs::absolute(opt.bbsdir, ec);
    if (ec || !fs::is_directory(dirpath, ec)) return fail("no BBS directory " + opt.bbsdir);
    dirpath = fs::canonical(dirpath, ec);
    if (ec) return fail("cannot resolve the BBS directory " + opt.bbsdir);
    const std::string dir = dirpath.string();

    BbsIni ini;
    if (fs::exists(joinpath(dir, "bbs.ini"), ec) && !ini.load(dir, &error))
        return fail("bbs.ini: " + error);

    UserBase users;
    if (!users.open(joinpath(dir, "users.dat")))
        return fail("no users.dat in " + dir + (users.error().empty() ? "" : ": " + users.error()));

    DropFile drop;
    CallerName who;
    if (!opt.dropfile.empty()) {
        if (opt.dropfileimplied && finddropfile(opt.dropfile).empty())
            return fail("no caller: give -u NAME or -D DROPFILE, or start where DOOR32.SYS is");
        if (!readdropfile(opt.dropfile, drop, error)) return fail(error);
        if (drop.commtype == 1) return fail("serial connections are not supported");
        who = CallerName{drop.realname, drop.alias, drop.recordnumber, drop.ansi()};
    } else {
        who.realname = opt.user;
    }

    const bool socket = !opt.dropfile.empty() && drop.socket();
    int infd = 0, outfd = 1;
    if (socket) {
        struct stat st {};
        if (drop.handle > 0x7fffffff || ::fstat(static_cast<int>(drop.handle), &st) != 0 ||
            !S_ISSOCK(st.st_mode))
            return fail("drop file handle " + std::to_string(drop.handle) + " is no open socket");
        infd = outfd = static_cast<int>(drop.handle);
    }

    // The node's own work directory, for msgtmp.
    const int node =
        opt.node > 0 ? opt.node : (!opt.dropfile.empty() && drop.node > 0 ? drop.node : 1);
    const std::string nodedir = joinpath(dir, "node" + std::to_string(node));
    fs::create_directories(nodedir, ec);
    if (ec || ::chdir(nodedir.c_str()) != 0) return fail("cannot work in " + nodedir);
    // One door run per node: a second one would share msgtmp. The lock is
    // held until the process ends.
    const int nodelock = ::open("door.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (nodelock < 0 || ::flock(nodelock, LOCK_EX | LOCK_NB) != 0)
        return fail("node " + std::to_string(node) + " is in use by another run of the door");

    User caller;
    const std::int64_t record = findcaller(users, who, ini, localtoday(), caller, error);
    if (record < 0) return fail(error);

    TerminalOptions term;
    const bool viadropfile = !opt.dropfile.empty();
    term.charset = sendsutf8(opt.charset, viadropfile, !viadropfile && utf8terminal(outfd))
                       ? Charset::utf8
                       : Charset::cp437;
    term.telnet = opt.telnet == Options::Telnet::Auto ? socket : opt.telnet == Options::Telnet::On;
    term.idlems = ini.idletimeout * 1000u;
    if (!opt.dropfile.empty()) term.timeleftms = drop.timeleftms();

    // The host data items.
    static BbsConfig config{};
    config.dateorder = static_cast<std::int16_t>(ini.dateorder);
    curuser = &caller;
    usercount = doorusercount(users.count());
    bbsdir = dir.c_str();
    bbsconfig = &config;

    installhangupsignals();
    {
        RawTty raw(infd);
        // Output that nobody takes for the idle limit ends the run as a hang-up.
        FdLink link(infd, outfd, socket, term.idlems);
        BbsStore store(users, ini);
        TerminalSession session(link, store, term);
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
    // back is the host's own failure, said once the caller's screen is
    // handed back.
    if (!users.write(static_cast<std::uint32_t>(record), caller))
        return fail("cannot write the caller's record back: " + users.error());
    return 0;
}
