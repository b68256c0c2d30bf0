// The safe-file layer: replacement that a crash or a full disk cannot cut,
// file modes whatever the umask, no planted symlink followed, lock waits
// that end.
#include "fileio.h"
#include "filemode.h"

#include "casetable.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::size_t tempfiles(const TempDir& t) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(t.path()))
        if (e.path().extension() == ".tmp") ++n;
    return n;
}

TEST(Replace, DataFilesGetTheDataModeWhateverTheUmask) {
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        for (auto m : {fileio::Modes{0600, 0700}, fileio::Modes{0640, 0750}}) {
            TempDir t;
            Umask u(mask);
            fileio::setmodes(m);
            ASSERT_TRUE(fileio::replace(t.path("msgtmp"), "body", fileio::ReplaceMode::Data));
            EXPECT_EQ(t.read("msgtmp"), "body");
            EXPECT_EQ(modeof(t.path("msgtmp")), m.file) << "umask " << mask;
            ASSERT_TRUE(fileio::makedirs(t.path("a/b")));
            EXPECT_EQ(modeof(t.path("a")), m.dir) << "umask " << mask;
            EXPECT_EQ(modeof(t.path("a/b")), m.dir) << "umask " << mask;
        }
    }
    fileio::setmodes({});
}

TEST(Replace, APlantedSymlinkIsReplacedNotFollowed) {
    TempDir t;
    t.write("victim", "precious");
    fs::create_symlink(t.path("victim"), t.path("msgtmp"));
    ASSERT_TRUE(fileio::replace(t.path("msgtmp"), "body", fileio::ReplaceMode::Data));
    EXPECT_EQ(t.read("victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(t.path("msgtmp")));
    EXPECT_EQ(t.read("msgtmp"), "body");
}

TEST(Replace, KeepOldKeepsTheModeAndReplacesASymlinksTarget) {
    TempDir t;
    fs::create_directory(t.path("real"));
    t.write("real/orvanel.lng", "old");
    ::chmod(t.path("real/orvanel.lng").c_str(), 0640);
    fs::create_symlink(t.path("real/orvanel.lng"), t.path("orvanel.lng"));
    ASSERT_TRUE(fileio::replace(t.path("orvanel.lng"), "new", fileio::ReplaceMode::KeepOld));
    EXPECT_TRUE(fs::is_symlink(t.path("orvanel.lng")));
    EXPECT_EQ(t.read("real/orvanel.lng"), "new");
    EXPECT_EQ(modeof(t.path("real/orvanel.lng")), 0640u);
}

TEST(Replace, KeepOldWritesWhereADanglingSymlinkPoints) {
    TempDir t;
    fs::create_directory(t.path("real"));
    fs::create_symlink("real/orvanel.lng", t.path("orvanel.lng")); // relative, not there yet
    ASSERT_TRUE(fileio::replace(t.path("orvanel.lng"), "new", fileio::ReplaceMode::KeepOld));
    EXPECT_TRUE(fs::is_symlink(t.path("orvanel.lng")));
    EXPECT_EQ(t.read("real/orvanel.lng"), "new");
}

TEST(Replace, ANonRegularFileIsNotReplaced) {
    TempDir t;
    fs::create_directory(t.path("orvanel.lng"));
    std::string error;
    EXPECT_FALSE(fileio::replace(t.path("orvanel.lng"), "x", fileio::ReplaceMode::KeepOld, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(t.path("orvanel.lng")));
}

// A failure at any seam call of a replacement leaves the old file whole and
// no temporary file behind; the next call after it succeeds.
TEST(Replace, AFailureAtEveryStepLeavesTheOldFileWhole) {
    TempDir t;
    t.write("f", "old contents");
    fileio::resetseamcalls();
    ASSERT_TRUE(fileio::replace(t.path("f"), "probe", fileio::ReplaceMode::KeepOld));
    const std::uint64_t steps = fileio::seamcalls();
    ASSERT_GE(steps, 4u); // write, fsync, close, rename (and the directory's sync)
    t.write("f", "old contents");
    for (std::uint64_t n = 1; n <= steps; ++n) {
        for (int err : {ENOSPC, EIO}) {
            fileio::planfault(n, fileio::Fault::Fail, err);
            std::string error;
            const bool ok = fileio::replace(t.path("f"), "new contents that are longer",
                                            fileio::ReplaceMode::KeepOld, &error);
            fileio::clearfault();
            const std::string now = t.read("f");
            if (ok) {
                // Only the directory's sync comes after the rename, and the
                // new file stands without it.
                EXPECT_GT(n, steps - 2) << "step " << n;
                EXPECT_EQ(now, "new contents that are longer") << "step " << n;
            } else {
                EXPECT_EQ(now, "old contents") << "step " << n << ": " << error;
                EXPECT_FALSE(error.empty());
            }
            EXPECT_EQ(tempfiles(t), 0u) << "step " << n;
            t.write("f", "old contents");
        }
    }
}

TEST(Replace, AKillAtAnyStepLeavesTheOldFileOrTheNew) {
    TempDir t;
    t.write("f", "old contents");
    fileio::resetseamcalls();
    ASSERT_TRUE(fileio::replace(t.path("f"), "probe", fileio::ReplaceMode::KeepOld));
    const std::uint64_t steps = fileio::seamcalls();
    for (std::uint64_t n = 1; n <= steps; ++n) {
        t.write("f", "old contents");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            fileio::planfault(n, fileio::Fault::Stop);
            fileio::replace(t.path("f"), "new contents", fileio::ReplaceMode::KeepOld);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << "step " << n;
        const std::string now = t.read("f");
        EXPECT_TRUE(now == "old contents" || now == "new contents") << "step " << n << ": " << now;
        // The dead run's temporary file goes at the next start.
        fileio::removestaletemps(t.path("f"));
        EXPECT_EQ(tempfiles(t), 0u) << "step " << n;
    }
}

// An append that cannot be written whole (a disk full half way, or any
// other failure at any of its steps) leaves the file as it was before it;
// one that is written and synced stands, whatever the close says.
TEST(Append, AnAppendCutShortAtAnyStepIsCutBackToTheLengthBefore) {
    TempDir t;
    const std::string block = "\r\n\r\n* a report block of some length, " + std::string(300, 'x');
    t.write("ORVANEL.NEW", "earlier block");
    fileio::resetseamcalls();
    ASSERT_TRUE(fileio::appendlocked(t.path("ORVANEL.NEW"), block));
    const std::uint64_t steps = fileio::seamcalls();
    ASSERT_GE(steps, 3u); // write, fsync, close
    for (std::uint64_t n = 1; n <= steps; ++n) {
        for (const auto fault : {fileio::Fault::Short, fileio::Fault::Fail}) {
            const std::string what = "step " + std::to_string(n) +
                                     (fault == fileio::Fault::Short ? ", short" : ", failed");
            t.write("ORVANEL.NEW", "earlier block");
            fileio::planfault(n, fault, ENOSPC);
            std::string error;
            const bool ok = fileio::appendlocked(t.path("ORVANEL.NEW"), block, &error);
            fileio::clearfault();
            const std::string now = t.read("ORVANEL.NEW");
            if (ok) {
                // Only the close comes after the sync.
                EXPECT_EQ(n, steps) << what;
                EXPECT_EQ(now, "earlier block" + block) << what;
            } else {
                EXPECT_EQ(now, "earlier block") << what << ": " << error;
                EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
            }
            // The next append follows the last whole block.
            ASSERT_TRUE(fileio::appendlocked(t.path("ORVANEL.NEW"), "next")) << what;
            EXPECT_EQ(t.read("ORVANEL.NEW"), now + "next") << what;
        }
    }
}

// The planned short write is what a filling disk does: half of the bytes,
// then no space.
TEST(Append, AShortFaultWritesHalfAndThenFails) {
    TempDir t;
    const int fd = ::open(t.path("f").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    fileio::planfault(1, fileio::Fault::Short, ENOSPC);
    EXPECT_EQ(fileio::write(fd, "abcdefgh", 8), 4);
    EXPECT_EQ(fileio::write(fd, "efgh", 4), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(fileio::write(fd, "efgh", 4), 4);
    ::close(fd);
    EXPECT_EQ(t.read("f"), "abcdefgh");
}

TEST(Replace, StaleTemporaryFilesOfLiveRunsStay) {
    TempDir t;
    t.write("orvanel.lng", "x");
    const pid_t parent = ::getppid(); // alive for the whole test
    t.write("orvanel.lng." + std::to_string(parent) + ".tmp", "in progress");
    t.write("orvanel.lng.999999999.tmp", "stale");
    t.write("orvanel.lng.notapid.tmp", "someone else's");
    fileio::removestaletemps(t.path("orvanel.lng"));
    EXPECT_TRUE(fs::exists(t.path("orvanel.lng." + std::to_string(parent) + ".tmp")));
    EXPECT_FALSE(fs::exists(t.path("orvanel.lng.999999999.tmp")));
    EXPECT_TRUE(fs::exists(t.path("orvanel.lng.notapid.tmp")));
    EXPECT_TRUE(fs::exists(t.path("orvanel.lng")));
}

TEST(WorkFiles, ASymlinkOrFifoUnderAWorkFilesNameIsRefused) {
    TempDir t;
    t.write("victim", "precious");
    fs::create_symlink(t.path("victim"), t.path("node.lock"));
    EXPECT_LT(fileio::openwork(t.path("node.lock")), 0);
    EXPECT_EQ(errno, ELOOP);
    ASSERT_EQ(::mkfifo(t.path("fifo").c_str(), 0600), 0);
    EXPECT_LT(fileio::openwork(t.path("fifo")), 0);
    EXPECT_EQ(t.read("victim"), "precious");
}

TEST(WorkFiles, AnOldLooseFileIsTightenedWhenOpened) {
    TempDir t;
    t.write("ORVANEL.NEW", "old report");
    ::chmod(t.path("ORVANEL.NEW").c_str(), 0644);
    ASSERT_TRUE(fileio::appendlocked(t.path("ORVANEL.NEW"), " and more"));
    EXPECT_EQ(modeof(t.path("ORVANEL.NEW")), 0600u);
    EXPECT_EQ(t.read("ORVANEL.NEW"), "old report and more");
}

TEST(WorkFiles, ASysopsSymlinkedReportFileIsFollowed) {
    TempDir t;
    fs::create_directory(t.path("elsewhere"));
    t.write("elsewhere/new.txt", "A");
    fs::create_symlink(t.path("elsewhere/new.txt"), t.path("ORVANEL.NEW"));
    ASSERT_TRUE(fileio::appendlocked(t.path("ORVANEL.NEW"), "B"));
    EXPECT_EQ(t.read("elsewhere/new.txt"), "AB");
    EXPECT_TRUE(fs::is_symlink(t.path("ORVANEL.NEW")));
}

TEST(ReadSmall, RefusesWhatIsNotASmallRegularFile) {
    TempDir t;
    t.write("ok", "11 lines");
    std::string out, error;
    EXPECT_TRUE(fileio::readsmall(t.path("ok"), 64, out, &error));
    EXPECT_EQ(out, "11 lines");
    t.write("full", std::string(64, 'x'));
    EXPECT_TRUE(fileio::readsmall(t.path("full"), 64, out, &error)) << error;
    EXPECT_EQ(out, std::string(64, 'x'));
    t.write("big", std::string(65, 'x'));
    EXPECT_FALSE(fileio::readsmall(t.path("big"), 64, out, &error));
    EXPECT_EQ(error, t.path("big") + " is larger than 64 bytes");
    EXPECT_FALSE(fileio::readsmall("/dev/zero", 64, out, &error));
    ASSERT_EQ(::mkfifo(t.path("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(fileio::readsmall(t.path("fifo"), 64, out, &error)); // and does not block
    EXPECT_FALSE(fileio::readsmall(t.path("missing"), 64, out, &error));
}

// A lock another process holds, for the lock-wait tests.
class HeldElsewhere {
  public:
    explicit HeldElsewhere(const std::string& path) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
            ::flock(fd, LOCK_EX);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_len = 1;
            ::fcntl(fd, F_SETLK, &fl);
            [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        char c;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~HeldElsewhere() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
};

// A waiter on a virtual clock: the limit passes at once.
class VirtualWaiter : public fileio::LockWaiter {
  public:
    std::uint64_t now = 0;
    std::uint32_t asked = 0;
    fileio::LockResult wait(int (*)(void*), void*, std::uint32_t ms) override {
        asked = ms;
        now += ms;
        return fileio::LockResult::TimedOut;
    }
};

TEST(LockWait, AHeldLockIsWaitedForUpToTheLimitOnly) {
    TempDir t;
    HeldElsewhere held(t.path("ORVANEL.NEW"));
    VirtualWaiter w;
    fileio::setlockwaiter(&w);
    std::string error;
    EXPECT_FALSE(fileio::appendlocked(t.path("ORVANEL.NEW"), "block", &error));
    fileio::setlockwaiter(nullptr);
    EXPECT_EQ(w.asked, 10000u);
    EXPECT_EQ(w.now, 10000u);
    EXPECT_NE(error.find("held the lock for 10 s"), std::string::npos) << error;
    EXPECT_EQ(t.read("ORVANEL.NEW"), "");
}

TEST(LockWait, AFreeLockIsTakenWithoutWaiting) {
    TempDir t;
    VirtualWaiter w;
    fileio::setlockwaiter(&w);
    EXPECT_TRUE(fileio::appendlocked(t.path("ORVANEL.NEW"), "block"));
    fileio::setlockwaiter(nullptr);
    EXPECT_EQ(w.asked, 0u);
}

// The real wait: a timer signal ends the blocking call at the limit.
TEST(LockWait, TheRealTimerEndsABlockingWait) {
    TempDir t;
    HeldElsewhere held(t.path("lock"));
    fileio::setlocklimit(50);
    const int fd = ::open(t.path("lock").c_str(), O_RDWR);
    EXPECT_EQ(fileio::lockfile(fd, LOCK_EX), fileio::LockResult::TimedOut);
    EXPECT_EQ(fileio::lockrange(fd, F_WRLCK, 0, 1), fileio::LockResult::TimedOut);
    fileio::setlocklimit(10000);
    ::close(fd);
}

TEST(Errors, TheReasonGoesWhereTheCallerAskedForIt) {
    std::string error;
    EXPECT_FALSE(fileio::seterror(&error, "not a JAM base"));
    EXPECT_EQ(error, "not a JAM base");
    EXPECT_FALSE(fileio::seterror(nullptr, "nobody asked"));
    errno = ENOENT;
    EXPECT_FALSE(fileio::setsyserror(&error, "cannot open users.dat"));
    EXPECT_EQ(error, "cannot open users.dat: " + std::string(std::strerror(ENOENT)));
    EXPECT_EQ(errno, ENOENT); // still there for the caller
    EXPECT_FALSE(fileio::setsyserror(nullptr, "nobody asked"));
    EXPECT_EQ(errno, ENOENT);
}

TEST(Paths, TheDirectoryAndTheNameOfAPath) {
    // The directory a replacement is synced in and a file set aside is
    // moved to: a file in the root directory stays there.
    const TestCase<std::string, std::pair<std::string, std::string>> cases[] = {
        {"users.dat", {".", "users.dat"}},
        {"/srv/bbs/users.dat", {"/srv/bbs", "users.dat"}},
        {"/orvanel.pending", {"/", "orvanel.pending"}},
        {"node1/", {"node1", ""}},
        {"", {".", ""}},
    };
    for (const auto& c : cases)
        expectcase(std::make_pair(fileio::dirof(c.input), fileio::baseof(c.input)), c);
}

TEST(RecordIo, AShortReadAtTheEndOfTheFileIsTheCountRead) {
    TempDir t;
    t.write("data", "abcdef");
    const int fd = ::open(t.path("data").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    std::size_t got = 99;
    EXPECT_TRUE(fileio::preadall(fd, buf, 3, 1, got));
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buf, 3), "bcd");
    EXPECT_TRUE(fileio::preadall(fd, buf, sizeof buf, 2, got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_TRUE(fileio::preadall(fd, buf, sizeof buf, 100, got));
    EXPECT_EQ(got, 0u);
    ::close(fd);
    // A read error is the one failure.
    const int dir = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    EXPECT_FALSE(fileio::preadall(dir, buf, sizeof buf, 0, got));
    EXPECT_EQ(errno, EISDIR);
    ::close(dir);
}

TEST(RecordIo, ARangeLockIsHeldForItsScope) {
    TempDir t;
    t.write("users.dat", std::string(2048, '\0'));
    // Two open file descriptions of one file, as two nodes have.
    const int mine = ::open(t.path("users.dat").c_str(), O_RDWR);
    const int other = ::open(t.path("users.dat").c_str(), O_RDWR);
    ASSERT_GE(mine, 0);
    ASSERT_GE(other, 0);
    VirtualWaiter w;
    fileio::setlockwaiter(&w);
    {
        fileio::RangeLock lock;
        EXPECT_FALSE(lock.held());
        ASSERT_TRUE(lock.take(mine, F_WRLCK, 1024, 1024, "cannot lock the user base"));
        EXPECT_TRUE(lock.held());
        // The other waits for the range (to the limit, here at once) ...
        EXPECT_EQ(fileio::lockrange(other, F_RDLCK, 1024, 1), fileio::LockResult::TimedOut);
        // ... and finds the record before it free.
        EXPECT_EQ(fileio::lockrange(other, F_WRLCK, 0, 1024), fileio::LockResult::Locked);
        fileio::unlockrange(other, 0, 1024);
        fileio::RangeLock second;
        std::string error;
        EXPECT_FALSE(second.take(other, F_RDLCK, 1024, 1024, "cannot lock the user base", &error));
        EXPECT_FALSE(second.held());
        EXPECT_EQ(error, "cannot lock the user base: another program held the lock for 10 s");
    }
    EXPECT_EQ(fileio::lockrange(other, F_WRLCK, 1024, 1024), fileio::LockResult::Locked);
    fileio::unlockrange(other, 1024, 1024);
    {
        fileio::RangeLock lock;
        ASSERT_TRUE(lock.take(mine, F_RDLCK, 0, 1, "x"));
        lock.release();
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(fileio::lockrange(other, F_WRLCK, 0, 1), fileio::LockResult::Locked);
    }
    fileio::setlockwaiter(nullptr);
    ::close(mine);
    ::close(other);
}

} // namespace

TEST(Rewrite, TheEditGetsTheWholeFileAndItsResultReplacesIt) {
    TempDir t;
    const std::string path = t.path("ORVANEL.DOB");
    std::vector<std::string> seen;
    auto append = [&](const std::string& line) {
        return fileio::rewritelocked(path, [&](std::string_view old) {
            seen.emplace_back(old);
            return std::string(old) + line;
        });
    };
    ASSERT_TRUE(append("due Ann\r\n")); // no file yet: the edit gets nothing
    ASSERT_TRUE(append("due Bob\r\n"));
    EXPECT_EQ(seen, (std::vector<std::string>{"", "due Ann\r\n"}));
    EXPECT_EQ(t.read("ORVANEL.DOB"), "due Ann\r\ndue Bob\r\n");
    EXPECT_EQ(modeof(path), 0600u);

    // The same bytes back: the file is not written at all.
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(fileio::rewritelocked(path, [](std::string_view old) { return std::string(old); }));
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(Rewrite, AListOfAnySizeIsReadWhole) {
    TempDir t;
    std::string list;
    for (int i = 0; list.size() < (1u << 20); ++i)
        list += "due caller " + std::to_string(i) + "\r\n";
    t.write("ORVANEL.DOB", list);
    std::string seen;
    ASSERT_TRUE(fileio::rewritelocked(t.path("ORVANEL.DOB"), [&](std::string_view old) {
        seen = old;
        return std::string(old) + "due Ann\r\n";
    }));
    EXPECT_EQ(seen, list);
    EXPECT_EQ(t.read("ORVANEL.DOB"), list + "due Ann\r\n");
}

TEST(Rewrite, APlantedSymlinkIsNotReadAndAHeldLockIsWaitedForUpToTheLimit) {
    TempDir t;
    t.write("secret", "not the door's");
    std::filesystem::create_symlink(t.path("secret"), t.path("ORVANEL.DOB"));
    std::string error;
    bool edited = false;
    EXPECT_FALSE(fileio::rewritelocked(
        t.path("ORVANEL.DOB"),
        [&](std::string_view) {
            edited = true;
            return std::string();
        },
        &error));
    EXPECT_FALSE(edited);
    EXPECT_EQ(t.read("secret"), "not the door's");

    HeldElsewhere held(t.path("list.lock"));
    VirtualWaiter w;
    fileio::setlockwaiter(&w);
    EXPECT_FALSE(fileio::rewritelocked(
        t.path("list"), [](std::string_view) { return std::string("x"); }, &error));
    fileio::setlockwaiter(nullptr);
    EXPECT_EQ(w.asked, 10000u);
    EXPECT_FALSE(std::filesystem::exists(t.path("list")));
}
