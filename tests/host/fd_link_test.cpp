#include "fd_link.h"

#include "hangup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A read that should return at once is still given a bound, so a link that
// wrongly waits fails the test instead of holding the run.
constexpr int bound = 10000;

struct Pair {
    int fd[2];
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~Pair() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void closepeer() {
        ::close(fd[1]);
        fd[1] = -1;
    }
};
} // namespace

TEST(FdLink, ReadsWhatArrivesAndWritesAll) {
    Pair p;
    FdLink link(p.fd[0], p.fd[0], true);
    ASSERT_EQ(::write(p.fd[1], "abc", 3), 3);
    std::string in;
    EXPECT_EQ(link.read(in, bound), Link::Read::Data);
    EXPECT_EQ(in, "abc");
    EXPECT_EQ(link.read(in, 0), Link::Read::Timeout); // nothing more: no wait
    EXPECT_TRUE(link.write("hello"));
    char buf[8] = {};
    ASSERT_EQ(::read(p.fd[1], buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "hello");
}

TEST(FdLink, EndOfInputIsAHangup) {
    Pair p;
    FdLink link(p.fd[0], p.fd[0], true);
    ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
    p.closepeer();
    std::string in;
    EXPECT_EQ(link.read(in, bound), Link::Read::Data); // what came before still counts
    EXPECT_EQ(link.read(in, bound), Link::Read::Hangup);
    EXPECT_FALSE(link.write("gone")); // no SIGPIPE, just a failure
}

TEST(FdLink, PipesWork) {
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    FdLink link(in[0], out[1], false);
    EXPECT_TRUE(link.write("z"));
    char c = 0;
    EXPECT_EQ(::read(out[0], &c, 1), 1);
    EXPECT_EQ(c, 'z');
    ASSERT_EQ(::write(in[1], "k", 1), 1);
    ::close(in[1]);
    std::string got;
    EXPECT_EQ(link.read(got, bound), Link::Read::Data);
    EXPECT_EQ(got, "k");
    EXPECT_EQ(link.read(got, bound), Link::Read::Hangup);
    EXPECT_FALSE(link.write("after")); // the caller is gone for good
    for (int f : {in[0], out[0], out[1]})
        ::close(f);
}

// Last in this file: a hang-up is for good.
TEST(FdLink, SighupWakesAWaitForInputAndEndsPauses) {
    Pair p;
    ASSERT_GE(installhangupsignals(), 0);
    FdLink link(p.fd[0], p.fd[0], true);
    EXPECT_TRUE(link.pause(0));
    ASSERT_EQ(::raise(SIGHUP), 0); // the handler only takes note
    std::string in;
    // Without the hang-up this would time out.
    EXPECT_EQ(link.read(in, bound), Link::Read::Hangup);
    EXPECT_FALSE(link.pause(60000));
    EXPECT_FALSE(link.write("nobody reads this")); // not sent, nor waited for
    EXPECT_TRUE(hangupseen());
}
