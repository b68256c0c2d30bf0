// Whole door runs against a real BBS directory, with a failure or a kill at
// every write, fsync, close and rename the host and the door make (the
// fileio seam): users.dat, the JAM base and ORVANEL.NEW come out
// consistent after each, a report never speaks of answers users.dat does
// not hold, and what could not be written is kept and logged. The runs use
// a scripted link on a virtual clock, in a forked child each, so a kill
// kills only the child.
#include "bbsdir.h"
#include "bbsstore.h"
#include "caller.h"
#include "childwait.h"
#include "droptexts.h"
#include "field.h"
#include "fileio.h"
#include "hangup.h"
#include "jambase.h"
#include "kept.h"
#include "orvanelrun.h"
#include "otherlock.h"
#include "otheruser.h"
#include "ownership.h"
#include "scriptlink.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace host;

namespace {

namespace fs = std::filesystem;

// A new caller's whole interview, typed ahead: yes to ANSI, every answer,
// no to switching back.
struct Answers {
    std::string address = "Street 7", zipcode = "1234 AB", city = "Utrecht", country = "Holland",
                password = "secret7", phone = "030-1234567";
    std::string keys() const {
        return "Y" + address + "\r" + zipcode + "\r" + city + "\r" + country + "\r" + password +
               "\r" + password + "\r" + "1" + "07/04/81\r" + phone + "\r" + "N" + "Hope\r" +
               "Friend\r" + "N";
    }
};

// What a run left, read back.
struct State {
    bool recordwhole = false; // users.dat holds whole records only
    bool hasanswers = false;  // the caller's record holds the answers
    int callers = 0;          // records named name
    bool jamread = false;
    jam::BaseHeader header;
    std::vector<jam::Message> messages;
    std::string reportfile; // ORVANEL.NEW
    std::vector<kept::Unsent> unsent;
    std::string log;
    bool pending = false;
};

class NothingLost : public ::testing::Test {
  protected:
    TempDir t;
    std::string bbs;
    Answers a;

    // orvanel's options for a run of name on node with the door's arg, as
    // a BBS would give them with a CP437 caller on plain standard I/O.
    Options options(const std::string& dir, const std::string& name, int node,
                    const char* arg = "N") const {
        Options opt;
        opt.bbsdir = dir;
        opt.user = name;
        opt.node = node;
        opt.charset = Options::CharsetChoice::Cp437;
        opt.telnet = Options::Telnet::Off;
        opt.doorargs = {arg};
        return opt;
    }

    void SetUp() override {
        bbs = t.path("bbs");
        ASSERT_TRUE(makebbsdir(t, makeuser("Sysop")));
    }

    // Runs the door for name on node with the interview typed ahead, in a
    // child; fault set up there first. Returns the child's exit status, or
    // -1 when it was killed.
    int run(const std::string& name, int node, const std::function<void()>& fault = {}) {
        return inchild([&] {
            const Options opt = options(bbs, name, node);
            ScriptLink link;
            link.data(a.keys());
            if (fault) fault();
            return runorvanel(opt, &link);
        });
    }

    // The run as a BBS starts it: a DOOR32.SYS names name, who is on the
    // door's standard I/O (here /dev/null); no link is given. The exit
    // status as run's.
    int rununderbbs(const std::string& name, int node) {
        t.write("door32.sys", droptext(door32lines(DropCaller{.name = name, .node = node})));
        return inchild([&] {
            Options opt = options(bbs, "", node);
            opt.dropfile = t.path("door32.sys");
            const int none = ::open("/dev/null", O_RDWR);
            ::dup2(none, 0);
            ::dup2(none, 1);
            return runorvanel(opt, nullptr);
        });
    }

    // Runs body in a child with its standard error in t's "stderr" and
    // exits with what it returns. Returns the child's exit status, or -1
    // when it was killed.
    int inchild(const std::function<int()>& body) {
        const std::string errfile = t.path("stderr");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int err = ::open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            ::_exit(body());
        }
        return childwait::waitexit(pid, std::chrono::seconds(30));
    }

    State state(const std::string& name) {
        State s;
        const std::string users = bbs + "/users.dat";
        s.recordwhole = fs::file_size(users) % sizeof(User) == 0;
        UserBase ub;
        EXPECT_TRUE(ub.open(users));
        User u;
        for (std::uint32_t i = 0; ub.read(i, u); ++i) {
            if (text::fieldtext(u.name) != name) continue;
            ++s.callers;
            s.hasanswers = text::fieldtext(u.address) == a.address &&
                           text::fieldtext(u.city) == a.city &&
                           text::fieldtext(u.password) == a.password &&
                           text::fieldtext(u.voicephone) == a.phone && u.birthdate.day == 7;
        }
        std::string error;
        // No base yet is an empty one: nothing was ever posted. What a
        // crash left unreadable is not counted as a message.
        s.jamread = !fs::exists(bbs + "/msgbase/area1.jhr") ||
                    jam::read(bbs + "/msgbase/area1", s.header, s.messages, &error);
        if (!s.jamread) {
            std::vector<jam::Damage> damaged;
            jam::readall(bbs + "/msgbase/area1", s.header, s.messages, damaged, &error);
        }
        s.reportfile = t.read("bbs/ORVANEL.NEW");
        for (const auto& path : kept::listunsent(bbs)) {
            kept::Unsent k;
            if (kept::read(path, k)) s.unsent.push_back(k);
        }
        s.log = t.read("bbs/orvanel.log");
        s.pending = fs::exists(bbs + "/node1/orvanel.pending");
        return s;
    }

    std::uint64_t seamcallsofacleanrun() {
        // The same run without a fault, counted in a child, on a copy.
        TempDir other;
        fs::copy(bbs, other.path("bbs"), fs::copy_options::recursive);
        int pipefd[2];
        EXPECT_EQ(::pipe(pipefd), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const Options opt = options(other.path("bbs"), "Probe Caller", 1);
            ScriptLink link;
            link.data(a.keys());
            fileio::resetseamcalls();
            runorvanel(opt, &link);
            const std::uint64_t n = fileio::seamcalls();
            [[maybe_unused]] ssize_t w = ::write(pipefd[1], &n, sizeof n);
            ::_exit(0);
        }
        ::close(pipefd[1]);
        std::uint64_t n = 0;
        EXPECT_EQ(::read(pipefd[0], &n, sizeof n), static_cast<ssize_t>(sizeof n));
        ::close(pipefd[0]);
        childwait::waitexit(pid);
        return n;
    }
};

// A report in the message base or in ORVANEL.NEW speaks of answers: they
// must be in users.dat. Right after a crash the message base may be left
// for the next post to put right (a count one short, a base whose creation
// was cut short); after the next post (settled) it must read back whole.
void expectconsistent(const State& s, const std::string& where, bool settled = true) {
    EXPECT_TRUE(s.recordwhole) << where;
    EXPECT_LE(s.callers, 1) << where << ": the caller has two records";
    if (settled) {
        ASSERT_TRUE(s.jamread) << where;
        EXPECT_EQ(s.header.activemsgs, s.messages.size()) << where << ": ActiveMsgs is off";
    }
    for (const auto& m : s.messages) {
        if (m.subject == "New-User Answers") {
            EXPECT_TRUE(s.hasanswers) << where << ": a message without its answers in users.dat";
        }
    }
    if (s.reportfile.find("User entered the following answers:") != std::string::npos) {
        EXPECT_TRUE(s.hasanswers) << where << ": a report block without its answers";
    }
}

bool posted(const State& s) {
    for (const auto& m : s.messages)
        if (m.subject == "New-User Answers") return true;
    return false;
}

bool keptas(const State& s, bool message) {
    for (const auto& k : s.unsent)
        if (k.message == message) return true;
    return false;
}

TEST_F(NothingLost, ACleanRunStoresBeforeItReports) {
    ASSERT_EQ(run("New Caller", 1), 0);
    const State s = state("New Caller");
    expectconsistent(s, "clean run");
    EXPECT_TRUE(s.hasanswers);
    EXPECT_TRUE(posted(s));
    EXPECT_NE(s.reportfile.find("Street 7"), std::string::npos);
    EXPECT_TRUE(s.unsent.empty());
    // Nothing was kept: the log holds only the run's own line.
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), '\n'), 1) << s.log;
    EXPECT_NE(s.log.find(": mode N: interview completed, asked birth date, address,"),
              std::string::npos)
        << s.log;
    EXPECT_FALSE(s.pending);
}

// A kill at the Nth seam call: the answers may be lost with the report, but
// a report is never there without them, and the next run on the node (which
// posts into the same base) leaves everything consistent.
TEST_F(NothingLost, AKillAtEveryWriteNeverLeavesAReportWithoutItsAnswers) {
    const std::uint64_t calls = seamcallsofacleanrun();
    ASSERT_GE(calls, 10u);
    for (std::uint64_t n = 1; n <= calls; ++n) {
        fs::remove_all(bbs);
        ASSERT_TRUE(makebbsdir(t, makeuser("Sysop")));
        const int status = run("New Caller", 1, [n] { fileio::planfault(n, fileio::Fault::Stop); });
        EXPECT_EQ(status, childwait::killedbysignal) << "call " << n;
        expectconsistent(state("New Caller"), "after a kill at call " + std::to_string(n), false);
        // The next caller on the node, and the one killed calling again.
        EXPECT_EQ(run("Next Caller", 1), 0) << "call " << n;
        const State after = state("Next Caller");
        expectconsistent(after, "the run after a kill at call " + std::to_string(n));
        EXPECT_TRUE(after.hasanswers) << "call " << n;
        EXPECT_FALSE(after.pending) << "call " << n;
    }
}

// A failure (full disk, I/O error) at the Nth seam call: the run ends as
// usual, and whatever did not reach its place is kept and logged: the
// answers in users.dat or the node's pending record, each report where it
// belongs or in an unsent file.
TEST_F(NothingLost, AFailureAtEveryWriteLosesNothingAndIsLogged) {
    const std::uint64_t calls = seamcallsofacleanrun();
    for (std::uint64_t n = 1; n <= calls; ++n) {
        for (int err : {ENOSPC, EIO}) {
            const std::string where =
                "a failure (" + std::to_string(err) + ") at call " + std::to_string(n);
            fs::remove_all(bbs);
            ASSERT_TRUE(makebbsdir(t, makeuser("Sysop")));
            const int status =
                run("New Caller", 1, [n, err] { fileio::planfault(n, fileio::Fault::Fail, err); });
            const State s = state("New Caller");
            expectconsistent(s, where, false);
            if (t.read("stderr").find("cannot add the caller") != std::string::npos) {
                // The caller could not even be added: said, and the door
                // never ran.
                EXPECT_EQ(status, 1) << where;
                EXPECT_FALSE(posted(s)) << where;
                continue;
            }
            EXPECT_TRUE(status == 0 || status == 1) << where;
            EXPECT_TRUE(s.hasanswers || s.pending) << where << ": the answers are lost";
            EXPECT_TRUE(posted(s) || keptas(s, true)) << where << ": the message is lost";
            const bool appended =
                s.reportfile.find("User entered the following answers:") != std::string::npos;
            EXPECT_TRUE(appended || keptas(s, false)) << where << ": the report block is lost";
            if (!s.unsent.empty() || s.pending) {
                EXPECT_NE(s.log, "") << where << ": kept without a word in the log";
            }
            // The next caller's post puts the message base right.
            EXPECT_EQ(run("Next Caller", 1), 0) << where;
            expectconsistent(state("Next Caller"), "the run after " + where);
        }
    }
}

// Every line of orvanel.log is whole: a date, the node and the caller, and
// its line end.
void expectwholelines(const std::string& log, const std::string& where) {
    if (log.empty()) return;
    EXPECT_EQ(log.back(), '\n') << where << ": a torn line ends the log";
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t nl = log.find('\n', at);
        if (nl == std::string::npos) nl = log.size();
        const std::string line = log.substr(at, nl - at);
        EXPECT_EQ(line.rfind("20", 0), 0u) << where << ": " << line;
        EXPECT_NE(line.find(" node 1 caller \""), std::string::npos) << where << ": " << line;
        at = nl + 1;
    }
}

// A disk that fills up half way through any write: an append that cannot
// be written whole leaves no fragment in ORVANEL.NEW or orvanel.log (the
// block is kept as unsent instead), and the next caller's block follows the
// last whole one.
TEST_F(NothingLost, ADiskFullHalfWayThroughAnAppendLeavesNoFragment) {
    const std::uint64_t calls = seamcallsofacleanrun();
    ASSERT_EQ(run("New Caller", 1), 0);
    const std::string block = state("New Caller").reportfile;
    ASSERT_NE(block.find("User entered the following answers:"), std::string::npos);
    std::size_t cutshort = 0;
    for (std::uint64_t n = 1; n <= calls; ++n) {
        const std::string where = "a disk full half way at call " + std::to_string(n);
        fs::remove_all(bbs);
        ASSERT_TRUE(makebbsdir(t, makeuser("Sysop")));
        run("New Caller", 1, [n] { fileio::planfault(n, fileio::Fault::Short, ENOSPC); });
        const State s = state("New Caller");
        expectconsistent(s, where, false);
        expectwholelines(s.log, where);
        if (s.reportfile != block) {
            EXPECT_EQ(s.reportfile, "") << where << ": a fragment in ORVANEL.NEW";
            if (s.hasanswers) {
                ASSERT_TRUE(keptas(s, false)) << where << ": the report block is lost";
                for (const auto& k : s.unsent) {
                    if (!k.message) {
                        EXPECT_EQ(k.bytes, block) << where;
                    }
                }
                ++cutshort;
            }
        }
        ASSERT_EQ(run("Next Caller", 1), 0) << where;
        const State after = state("Next Caller");
        expectwholelines(after.log, "the run after " + where);
        // Whole blocks only: this caller's (when it was written) and the next.
        const std::string next = after.reportfile.substr(s.reportfile.size());
        EXPECT_EQ(after.reportfile.substr(0, s.reportfile.size()), s.reportfile) << where;
        EXPECT_EQ(next.rfind("\r\n\r\n* ", 0), 0u) << where << ": " << next;
        EXPECT_EQ(next.find("User entered the following answers:"),
                  next.rfind("User entered the following answers:"))
            << where;
    }
    // The fault did reach the report's own append.
    EXPECT_GE(cutshort, 1u);
}

// The sysop's program holding ORVANEL.NEW's lock: the door waits its limit
// (on a virtual clock here), keeps the block and logs where.
TEST_F(NothingLost, AReportFileLockedTooLongIsKeptAndLogged) {
    const int holder = ::open((bbs + "/ORVANEL.NEW").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    static HeldTooLong waiter;
    EXPECT_EQ(run("New Caller", 1, [] { fileio::setlockwaiter(&waiter); }), 0);
    ::close(holder);
    const State s = state("New Caller");
    EXPECT_TRUE(s.hasanswers);
    EXPECT_TRUE(posted(s));
    EXPECT_EQ(s.reportfile, "");
    ASSERT_TRUE(keptas(s, false));
    EXPECT_NE(s.unsent[0].bytes.find("Street 7"), std::string::npos);
    EXPECT_EQ(s.unsent[0].appendto, bbs + "/ORVANEL.NEW");
    EXPECT_NE(s.log.find("node 1 caller \"New Caller\": report block for"), std::string::npos)
        << s.log;
    EXPECT_NE(s.log.find("kept in orvanel-unsent-"), std::string::npos) << s.log;
}

// A users.dat that cannot be written at the end: the run's changes wait in
// the node's pending record, and the next run on the node applies them.
TEST_F(NothingLost, ChangesThatCannotBeWrittenBackAreAppliedByTheNextRunOnTheNode) {
    ASSERT_EQ(run("New Caller", 1), 0);
    // The caller calls again and changes the city; users.dat is read-only
    // for this run (as on a full or failing disk).
    const pid_t pid = ::fork();
    if (pid == 0) {
        const Options opt = options(bbs, "New Caller", 1, "I");
        ScriptLink link;
        link.data("3Amersfoort\r\r");
        // The first write of the run is the record's: it fails.
        fileio::planfault(1, fileio::Fault::Fail, EIO);
        ::_exit(runorvanel(opt, &link));
    }
    EXPECT_EQ(childwait::waitexit(pid), 1);
    State s = state("New Caller");
    EXPECT_TRUE(s.pending);
    EXPECT_NE(s.log.find("not written to users.dat"), std::string::npos) << s.log;
    EXPECT_NE(s.log.find("kept in node1/orvanel.pending"), std::string::npos) << s.log;
    struct stat st {};
    ASSERT_EQ(::stat((bbs + "/node1/orvanel.pending").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Another caller on the node: the pending change is applied first.
    ASSERT_EQ(run("Next Caller", 1), 0);
    UserBase ub;
    ASSERT_TRUE(ub.open(bbs + "/users.dat"));
    User u;
    ASSERT_TRUE(ub.read(1, u));
    EXPECT_EQ(text::fieldtext(u.name), "New Caller");
    EXPECT_EQ(text::fieldtext(u.city), "Amersfoort");
    s = state("New Caller");
    EXPECT_FALSE(s.pending);
    EXPECT_NE(s.log.find("applied"), std::string::npos) << s.log;
}

// Another program holds the caller's record in users.dat (a read lock on
// its range) for longer than the limit during a whole run: the door's save
// and the host's write-back at the end cost one wait (a virtual clock
// here), and the log says it once; the changes wait in the pending record.
TEST_F(NothingLost, AHeldRecordLockCostsOneWaitAndOneLogLine) {
    {
        // A caller who has logged on before but not been through the
        // interview: it saves the record before the reports, and the host
        // writes it back at the end.
        UserBase ub;
        ASSERT_TRUE(ub.open(bbs + "/users.dat"));
        BbsIni ini;
        ASSERT_TRUE(ini.load(bbs));
        ASSERT_EQ(ub.append(newcaller("New Caller", ini, localtoday(), false)), 1);
    }
    const int other = ::open((bbs + "/users.dat").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(otherlock(other, F_RDLCK, sizeof(User), sizeof(User)));
    const std::string waitsfile = t.path("waits");
    const pid_t pid = ::fork();
    if (pid == 0) {
        struct Counting : fileio::LockWaiter {
            int waits = 0;
            fileio::LockResult wait(int (*)(void*), void*, std::uint32_t) override {
                ++waits;
                return fileio::LockResult::TimedOut;
            }
        } waiter;
        fileio::setlockwaiter(&waiter);
        const Options opt = options(bbs, "New Caller", 1);
        ScriptLink link;
        link.data(a.keys());
        const int status = runorvanel(opt, &link);
        const std::string n = std::to_string(waiter.waits);
        const int fd = ::open(waitsfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        [[maybe_unused]] ssize_t w = ::write(fd, n.data(), n.size());
        ::close(fd);
        ::_exit(status);
    }
    EXPECT_EQ(childwait::waitexit(pid), 1);
    ::close(other);
    EXPECT_EQ(t.read("waits"), "1");
    const State s = state("New Caller");
    EXPECT_TRUE(s.pending);
    std::size_t lines = 0;
    for (std::size_t at = s.log.find("not written to users.dat"); at != std::string::npos;
         at = s.log.find("not written to users.dat", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << s.log;
    // The reports were kept, not sent: the answers are not in users.dat.
    EXPECT_FALSE(posted(s));
    EXPECT_TRUE(keptas(s, true));
    // The next run on the node, with the lock gone, applies the answers.
    ASSERT_EQ(run("Next Caller", 1), 0);
    EXPECT_TRUE(state("New Caller").hasanswers) << t.read("bbs/orvanel.log");
}

// Whatever the umask, what holds callers' data is the BBS's mode.
TEST_F(NothingLost, FilesGetTheDataModeWhateverTheUmask) {
    struct Case {
        mode_t umask;
        const char* setting; // [files] mode, or none
        mode_t file, dir;
    };
    for (const Case c : {Case{0, nullptr, 0600, 0700}, Case{022, nullptr, 0600, 0700},
                         Case{0, "0640", 0640, 0750}, Case{077, "0640", 0640, 0750}}) {
        fs::remove_all(bbs);
        ASSERT_TRUE(makebbsdir(t, makeuser("Sysop")));
        if (c.setting) {
            std::string ini = t.read("bbs/bbs.ini");
            const auto at = ini.find("mode = 0600");
            ASSERT_NE(at, std::string::npos);
            ini.replace(at, 11, std::string("mode = ") + c.setting);
            t.write("bbs/bbs.ini", ini);
        }
        const mode_t old = ::umask(c.umask);
        EXPECT_EQ(run("New Caller", 1), 0);
        ::umask(old);
        const std::string what = "umask " + std::to_string(c.umask);
        for (const char* f : {"ORVANEL.NEW", "node1/msgtmp", "node1/node.lock", "users.dat"}) {
            struct stat st {};
            ASSERT_EQ(::stat((bbs + "/" + f).c_str(), &st), 0) << f;
            EXPECT_EQ(st.st_mode & 0777, c.file) << f << ", " << what;
        }
        struct stat st {};
        ASSERT_EQ(::stat((bbs + "/node1").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.dir) << what;
    }
}

// A local user plants symlinks where the door writes its work files.
TEST_F(NothingLost, APlantedSymlinkIsNeverWrittenThrough) {
    t.write("victim", "precious");
    t.makedir("bbs/node1");
    fs::create_symlink(t.path("victim"), bbs + "/node1/msgtmp");
    EXPECT_EQ(run("New Caller", 1), 0);
    EXPECT_EQ(t.read("victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(bbs + "/node1/msgtmp"));
    EXPECT_TRUE(posted(state("New Caller")));

    fs::create_symlink(t.path("victim"), bbs + "/node2");
    fs::remove(bbs + "/node2");
    t.makedir("bbs/node2");
    fs::create_symlink(t.path("victim"), bbs + "/node2/node.lock");
    EXPECT_EQ(run("Other Caller", 2), 1);
    EXPECT_EQ(t.read("victim"), "precious");
}

// A node whose lock cannot be opened is said to be that, not "in use".
TEST_F(NothingLost, ANodeThatCannotBeUsedSaysWhatFailed) {
    t.makedir("bbs/node1/node.lock");
    EXPECT_EQ(run("New Caller", 1), 1);
    const std::string said = t.read("stderr");
    EXPECT_NE(said.find("cannot open the node lock"), std::string::npos) << said;
    EXPECT_EQ(said.find("in use"), std::string::npos) << said;

    // And one that is in use says so.
    fs::remove(bbs + "/node1/node.lock");
    const int held = ::open((bbs + "/node1/node.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(run("New Caller", 1), 1);
    EXPECT_NE(t.read("stderr").find("node 1 is in use by another run of the door"),
              std::string::npos);
    ::close(held);
}

// The attack on a BBS directory another user made with mode 0777: a
// planted ORVANEL.NEW pointing at the sysop's shell start-up file. The door
// refuses the directory in one line before anything is read or written,
// the log included: with -u, and under a BBS, where a failure to start is
// logged in the directory given once it is found trusted.
TEST_F(NothingLost, ADirectoryGroupOrOthersMayWriteIsRefusedBeforeAnythingIsWritten) {
    t.write("bashrc", "precious\n");
    fs::create_symlink(t.path("bashrc"), bbs + "/ORVANEL.NEW");
    fs::create_symlink(t.path("bashrc"), bbs + "/orvanel.log");
    const std::string users = t.read("bbs/users.dat");
    const std::string me = fileio::username(::geteuid());
    for (const bool underbbs : {false, true}) {
        for (const auto& [mode, says] : std::vector<std::pair<mode_t, std::string>>{
                 {0777, "is writable by group and others"}, {0770, "is writable by group"}}) {
            const std::string how = underbbs ? "under a BBS" : "with -u";
            ASSERT_EQ(::chmod(bbs.c_str(), mode), 0);
            EXPECT_EQ(underbbs ? rununderbbs("New Caller", 1) : run("New Caller", 1), 1) << how;
            char octal[8];
            std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
            EXPECT_EQ(t.read("stderr"), "orvanel: the BBS directory " + bbs + " (owner " + me +
                                            ", mode " + octal + ") " + says +
                                            "; to use it: chmod 700 " + bbs + "\n")
                << how;
            EXPECT_EQ(t.read("bashrc"), "precious\n") << how;
            EXPECT_EQ(t.read("bbs/users.dat"), users) << how;
            EXPECT_FALSE(fs::exists(bbs + "/node1")) << how;
        }
    }
    fs::remove(bbs + "/orvanel.log");
    // A node directory linked to one that others may write is refused too.
    ASSERT_EQ(::chmod(bbs.c_str(), 0700), 0);
    fs::remove(bbs + "/ORVANEL.NEW");
    t.makedir("open");
    ASSERT_EQ(::chmod(t.path("open").c_str(), 0777), 0);
    fs::create_directory_symlink(t.path("open"), bbs + "/node1");
    EXPECT_EQ(run("New Caller", 1), 1);
    EXPECT_NE(t.read("stderr").find("orvanel: the node directory " + bbs + "/node1 (owner " + me +
                                    ", mode 0777) is writable by group and others"),
              std::string::npos)
        << t.read("stderr");
    EXPECT_EQ(t.read("bbs/users.dat"), users);
}

// In a directory of the sysop's, ORVANEL.NEW as a symlink to another
// user's file: nothing is appended to it; the report is kept and logged,
// as for any report that cannot be written, and the answers are stored.
TEST_F(NothingLost, AReportSymlinkToAnotherUsersFileIsNotWrittenThrough) {
    if (!otheruser::available()) GTEST_SKIP() << otheruser::skipreason;
    t.write("bashrc", "precious\n");
    ASSERT_EQ(::chown(t.path("bashrc").c_str(), otheruser::nobody, otheruser::nogroup), 0);
    fs::create_symlink(t.path("bashrc"), bbs + "/ORVANEL.NEW");
    EXPECT_EQ(run("New Caller", 1), 0);
    EXPECT_EQ(t.read("bashrc"), "precious\n");
    const State s = state("New Caller");
    EXPECT_TRUE(s.hasanswers);
    ASSERT_TRUE(keptas(s, false));
    EXPECT_NE(s.unsent[0].bytes.find("Street 7"), std::string::npos);
    EXPECT_NE(s.log.find("is owned by another user than root"), std::string::npos) << s.log;
}

// Run by another user than the BBS directory's, the door refuses it.
TEST_F(NothingLost, AnotherUsersBbsDirectoryIsRefused) {
    if (!otheruser::available()) GTEST_SKIP() << otheruser::skipreason;
    ASSERT_EQ(::chmod(bbs.c_str(), 0755), 0);
    otheruser::letnobodyreach(bbs, t.root().string());
    const auto out = otheruser::asnobody([&] {
        int said[2];
        if (::pipe(said) != 0) return std::string("no pipe");
        ::dup2(said[1], 2);
        ::close(said[1]);
        ScriptLink link;
        const int status = runorvanel(options(bbs, "New Caller", 1), &link);
        ::close(2);
        return std::to_string(status) + " " + childwait::drain(said[0]);
    });
    EXPECT_EQ(out.text, "1 orvanel: the BBS directory " + bbs +
                            " (owner root, mode 0755) is owned by another user than nobody; to "
                            "use it: chown nobody " +
                            bbs + " (as root)\n");
    EXPECT_FALSE(fs::exists(bbs + "/node1"));
}

// A sysop's own symlinked ORVANEL.NEW and node directory keep working.
TEST_F(NothingLost, ASysopsSymlinksKeepWorking) {
    t.makedir("reports");
    t.makedir("nodes1");
    fs::create_symlink(t.path("reports/new.txt"), bbs + "/ORVANEL.NEW");
    t.write("reports/new.txt", "");
    fs::create_directory_symlink(t.path("nodes1"), bbs + "/node1");
    EXPECT_EQ(run("New Caller", 1), 0);
    EXPECT_NE(t.read("reports/new.txt").find("Street 7"), std::string::npos);
    EXPECT_TRUE(fs::exists(t.path("nodes1/msgtmp")));
}

// SIGTERM (a BBS ending the door) while the door waits for a lock ends the
// wait at once, not at its limit.
TEST(LockWaitSignal, SigtermEndsALockWaitInARealProcess) {
    TempDir t;
    const std::string path = t.path("ORVANEL.NEW");
    const int holder = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(holder);
        installhangupsignals();
        fileio::setlocklimit(60000);
        const int fd = ::open(path.c_str(), O_RDWR);
        [[maybe_unused]] ssize_t w = ::write(ready[1], "x", 1);
        ::_exit(fileio::lockfile(fd, LOCK_EX) == fileio::LockResult::Stopped ? 3 : 4);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // The child is about to block; a signal sent before it does is seen by
    // the wait's first check, one sent after ends the blocking call.
    ::kill(pid, SIGTERM);
    EXPECT_EQ(childwait::waitexit(pid, std::chrono::seconds(5)), 3);
    ::close(holder);
}

} // namespace
