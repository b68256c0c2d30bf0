// The node lock: one run per node, taken the same way by orvbbs call and by
// the door, handed from the one to the other by its descriptor, and never
// opened through a symlink.
#include "nodelock.h"

#include "argv.h"
#include "bbsdir.h"
#include "childwait.h"
#include "filemode.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

using namespace host;

#if !defined(ORVANEL_BINARY) || !defined(ORVBBS_BINARY)
#error ORVANEL_BINARY and ORVBBS_BINARY name the programs under test
#endif

namespace {

namespace fs = std::filesystem;

// Whether another open of the file at path finds its lock taken.
bool lockedelsewhere(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

struct NodeDir : ::testing::Test {
    TempDir t;
    std::string node = t.path("node1");
    std::string lockfile = t.path("node1/node.lock");
    void SetUp() override { t.makedir("node1"); }
};

} // namespace

TEST_F(NodeDir, TheLockIsTakenOnceAndFreedWhenReleased) {
    NodeLock first;
    std::string error;
    ASSERT_EQ(first.take(node, &error), NodeLock::Result::Held) << error;
    EXPECT_TRUE(first.held());
    EXPECT_EQ(NodeLock::path(node), lockfile);
    EXPECT_EQ(modeof(lockfile), 0600u);
    EXPECT_TRUE(lockedelsewhere(lockfile));

    NodeLock second;
    EXPECT_EQ(second.take(node, &error), NodeLock::Result::Busy);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.fd(), -1);
    EXPECT_EQ(error, lockfile + " is held by another run");

    first.release();
    EXPECT_FALSE(first.held());
    EXPECT_FALSE(lockedelsewhere(lockfile));
    EXPECT_EQ(second.take(node), NodeLock::Result::Held);
}

TEST_F(NodeDir, TheDescriptorHandedOverIsTakenAtOnceAndOthersStayOut) {
    NodeLock orvbbs;
    ASSERT_EQ(orvbbs.take(node), NodeLock::Result::Held);
    const int handed = orvbbs.fd();
    // The door's process: it inherits the locked descriptor and takes the
    // lock on it at once; a door without it is refused.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int copy = ::dup(handed); // as exec leaves it, not close-on-exec
        NodeLock door;
        if (door.adopt(copy, node) != NodeLock::Result::Held) ::_exit(3);
        if ((::fcntl(copy, F_GETFD) & FD_CLOEXEC) == 0) ::_exit(4);
        NodeLock second;
        if (second.take(node) != NodeLock::Result::Busy) ::_exit(5);
        ::_exit(0);
    }
    EXPECT_EQ(childwait::waitexit(pid, std::chrono::seconds(10)), 0);
    // The door's end changes nothing for the one who handed it over.
    EXPECT_TRUE(lockedelsewhere(lockfile));
}

TEST_F(NodeDir, AnotherOpenOfTheLockFileDoesNotPassTheLockBy) {
    NodeLock orvbbs;
    ASSERT_EQ(orvbbs.take(node), NodeLock::Result::Held);
    const int other = ::open(lockfile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    NodeLock door;
    std::string error;
    EXPECT_EQ(door.adopt(other, node, &error), NodeLock::Result::Busy);
    EXPECT_FALSE(door.held());
    EXPECT_EQ(error, lockfile + " is held by another run");
    ::close(other);
    // Once the node is free, that open takes it.
    orvbbs.release();
    const int again = ::open(lockfile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(again, 0);
    EXPECT_EQ(door.adopt(again, node), NodeLock::Result::Held);
    EXPECT_EQ(door.fd(), again);
}

TEST_F(NodeDir, ADescriptorThatIsNotTheNodesLockIsRefused) {
    t.makedir("node2");
    NodeLock two;
    ASSERT_EQ(two.take(t.path("node2")), NodeLock::Result::Held);
    t.write("node1/node.lock", "");
    t.write("other", "");
    const int other = ::open(t.path("other").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    const int closed = ::open(t.path("other").c_str(), O_RDONLY | O_CLOEXEC);
    ::close(closed);
    struct Case {
        const char* what;
        int fd;
        std::string says;
    } cases[] = {
        {"another file", other,
         "the node lock descriptor " + std::to_string(other) + " is not " + lockfile},
        {"another node's lock", two.fd(),
         "the node lock descriptor " + std::to_string(two.fd()) + " is not " + lockfile},
        {"a closed descriptor", closed,
         "the node lock descriptor " + std::to_string(closed) + ": "},
        {"no descriptor", -1, "the node lock descriptor -1: "},
    };
    for (const auto& c : cases) {
        NodeLock door;
        std::string error;
        EXPECT_EQ(door.adopt(c.fd, node, &error), NodeLock::Result::Failed) << c.what;
        EXPECT_FALSE(door.held()) << c.what;
        EXPECT_EQ(error.substr(0, c.says.size()), c.says) << c.what << ": " << error;
    }
    // A refused descriptor is not locked, nor taken from its owner.
    EXPECT_FALSE(lockedelsewhere(t.path("other")));
    EXPECT_FALSE(lockedelsewhere(lockfile));
    EXPECT_GE(::fcntl(other, F_GETFD), 0);
    ::close(other);
}

TEST_F(NodeDir, ASymlinkPlantedAtTheLockIsRefused) {
    t.write("victim", "precious");
    fs::create_symlink(t.path("victim"), lockfile);
    NodeLock door;
    std::string error;
    EXPECT_EQ(door.take(node, &error), NodeLock::Result::Failed);
    EXPECT_NE(error.find("cannot open the node lock " + lockfile), std::string::npos) << error;
    // Nor can a descriptor of the link's target stand for the lock.
    const int victim = ::open(t.path("victim").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(victim, 0);
    EXPECT_EQ(door.adopt(victim, node, &error), NodeLock::Result::Failed);
    EXPECT_NE(error.find("cannot open the node lock " + lockfile), std::string::npos) << error;
    EXPECT_FALSE(lockedelsewhere(t.path("victim")));
    ::close(victim);
    EXPECT_EQ(t.read("victim"), "precious");
    EXPECT_TRUE(fs::is_symlink(lockfile));
}

namespace {

// A program run with its standard input, output and error on pipes. It
// inherits every other descriptor the test opened without O_CLOEXEC.
class Child {
  public:
    Child(const std::string& program, std::vector<std::string> args) {
        int in[2], out[2], err[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        args.insert(args.begin(), program);
        Argv argv(std::move(args));
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execv(program.c_str(), argv.argv());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Child() {
        if (pid_ > 0) end();
    }

    // Waits (at most 30 s) for the first bytes on its output: the door is
    // on the caller's screen, past its node lock.
    bool started() {
        pollfd p{out_, POLLIN, 0};
        char buf[4096];
        if (::poll(&p, 1, 30000) != 1) return false;
        const ssize_t n = ::read(out_, buf, sizeof buf);
        return n > 0;
    }
    // Types keys, hangs up and waits for the end (at most the wait's
    // limit); its exit status, and what it said on stderr in said.
    int end(const std::string& keys = "") {
        if (!keys.empty()) {
            EXPECT_EQ(::write(in_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        }
        ::close(in_);
        childwait::drain(out_);
        said = childwait::drain(err_);
        const int status = childwait::waitexit(pid_);
        pid_ = -1;
        return status;
    }
    std::string said;

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
};

struct NodeRun : ::testing::Test {
    TempDir t;
    std::string bbs = t.path("bbs");
    std::string lockfile = t.path("bbs/node1/node.lock");
    void SetUp() override {
        // A door that has gone does not end the test through a write to it.
        ::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(makebbsdir(t, makeuser("Sysop")));
    }
    std::uint32_t users() {
        UserBase base;
        EXPECT_TRUE(base.open(t.path("bbs/users.dat")));
        return base.count();
    }
    // A door on node 1 for name, handed the descriptor fd.
    int doorwith(int fd, const std::string& name, std::string& said) {
        Child door(ORVANEL_BINARY,
                   {"-d", bbs, "-u", name, "-n", "1", "--node-lock-fd", std::to_string(fd), "I"});
        const int status = door.end();
        said = door.said;
        return status;
    }
};

} // namespace

TEST_F(NodeRun, OrvbbsCallAndItsDoorShareTheNodeLock) {
    Child call(ORVBBS_BINARY, {"call", bbs, "Anna Smith", "I"});
    ASSERT_TRUE(call.started());
    // Held for the run, by orvbbs and the door together: no second door on
    // the node, and the next call goes to node 2.
    EXPECT_TRUE(lockedelsewhere(lockfile));
    Child second(ORVANEL_BINARY, {"-d", bbs, "-u", "Bert Jones", "-n", "1", "I"});
    EXPECT_EQ(second.end(), 1);
    EXPECT_NE(second.said.find("node 1 is in use by another run of the door"), std::string::npos)
        << second.said;
    Child next(ORVBBS_BINARY, {"call", bbs, "Carl Ash", "I"});
    EXPECT_EQ(next.end(), 0) << next.said;
    EXPECT_TRUE(fs::exists(t.path("bbs/node2/DOOR32.SYS")));
    // The caller leaves: the door ends, orvbbs logs off and frees the node.
    EXPECT_EQ(call.end("\r"), 0) << call.said;
    EXPECT_TRUE(call.said.empty()) << call.said;
    EXPECT_FALSE(lockedelsewhere(lockfile));
    UserBase base;
    ASSERT_TRUE(base.open(t.path("bbs/users.dat")));
    const std::int64_t anna = base.findbyname("Anna Smith");
    ASSERT_GE(anna, 0);
    User u;
    ASSERT_TRUE(base.read(static_cast<std::uint32_t>(anna), u));
    EXPECT_EQ(u.timescalled, 1u);
}

TEST_F(NodeRun, TheDoorTakesTheLockOnTheDescriptorItIsGiven) {
    // Open, not locked: the door must take the lock itself.
    t.makedir("bbs/node1");
    const int fd = ::open(lockfile.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    Child door(ORVANEL_BINARY, {"-d", bbs, "-u", "Anna Smith", "-n", "1", "--node-lock-fd",
                                std::to_string(fd), "I"});
    ::close(fd); // only the door has the file open now
    ASSERT_TRUE(door.started());
    EXPECT_TRUE(lockedelsewhere(lockfile));
    EXPECT_EQ(door.end("\r"), 0) << door.said;
    EXPECT_FALSE(lockedelsewhere(lockfile));
    EXPECT_EQ(users(), 2u);
}

TEST_F(NodeRun, ADoorGivenAWrongDescriptorIsRefused) {
    t.makedir("bbs/node1");
    std::string said;
    // Another file.
    t.write("other", "");
    const int other = ::open(t.path("other").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_EQ(doorwith(other, "Anna Smith", said), 1);
    EXPECT_NE(said.find("orvanel: the node lock descriptor " + std::to_string(other) + " is not " +
                        lockfile),
              std::string::npos)
        << said;
    ::close(other);
    // A descriptor that is not open.
    EXPECT_EQ(doorwith(200, "Anna Smith", said), 1);
    EXPECT_NE(said.find("the node lock descriptor 200: "), std::string::npos) << said;
    // The node's lock file, but not the open that holds the lock.
    NodeLock holder;
    ASSERT_EQ(holder.take(t.path("bbs/node1")), NodeLock::Result::Held);
    const int again = ::open(lockfile.c_str(), O_RDWR);
    ASSERT_GE(again, 0);
    EXPECT_EQ(doorwith(again, "Anna Smith", said), 1);
    EXPECT_NE(said.find("node 1 is in use by another run of the door"), std::string::npos) << said;
    ::close(again);
    holder.release();
    // A symlink planted at the lock, and a descriptor of its target.
    t.write("victim", "precious");
    fs::remove(lockfile);
    fs::create_symlink(t.path("victim"), lockfile);
    const int victim = ::open(t.path("victim").c_str(), O_RDWR);
    ASSERT_GE(victim, 0);
    EXPECT_EQ(doorwith(victim, "Anna Smith", said), 1);
    EXPECT_NE(said.find("cannot open the node lock " + lockfile), std::string::npos) << said;
    ::close(victim);
    EXPECT_EQ(t.read("victim"), "precious");
    // Refused every time before anything was done for the caller.
    EXPECT_EQ(users(), 1u);
}
