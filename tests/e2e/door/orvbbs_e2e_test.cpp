// orvbbs as the sysop uses it: init, a call with keys typed ahead, and the
// users, user and mail views; its refusals.
#include "bbsfiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace e2e;

namespace {

const std::string orvbbs = ORVBBS_BINARY;

struct Outcome {
    int status;
    std::string out; // stdout and stderr
};

Outcome run(const std::string& args, const std::string& input = "/dev/null") {
    std::string cmd = bounded + shquote(orvbbs) + " " + args + " <" + shquote(input) + " 2>&1";
    Outcome r{-1, ""};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

unsigned modeof(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

struct Orvbbs : ::testing::Test {
    TempDir tmp;
    std::string bbs = tmp.path("bbs");
    void SetUp() override { ASSERT_EQ(run("init " + shquote(bbs)).status, 0); }
    void interview(const std::string& name) {
        std::string input = tmp.path("keys");
        {
            std::ofstream out(input, std::ios::binary | std::ios::trunc);
            out << "Main Street 1\r1234 AB\rUtrecht\rNetherlands\rsecret99\rsecret99\r2"
                   "17/04/81\r030-1234567\rNGood files\rA friend\r";
        }
        Outcome r = run("call " + shquote(bbs) + " " + shquote(name) + " N", input);
        ASSERT_EQ(r.status, 0) << r.out;
    }
};

} // namespace

TEST_F(Orvbbs, InitMakesAWorkingDirectoryAndKeepsWhatIsThere) {
    EXPECT_EQ(readfile(bbs + "/users.dat"), "");
    EXPECT_EQ(modeof(bbs + "/users.dat"), 0600u);
    EXPECT_EQ(readfile(bbs + "/orvanel.lng").size(), 2459u);
    EXPECT_NE(readfile(bbs + "/bbs.ini").find("1 = msgbase/area1"), std::string::npos);
    EXPECT_EQ(readfile(bbs + "/msgbase/area1.jhr").size(), 1024u);

    interview("Anna Smith");
    std::string users = readfile(bbs + "/users.dat");
    std::string ini = readfile(bbs + "/bbs.ini") + "; edited by the sysop\n";
    {
        std::ofstream out(bbs + "/bbs.ini", std::ios::binary | std::ios::trunc);
        out << ini;
    }
    ASSERT_EQ(run("init " + shquote(bbs)).status, 0);
    EXPECT_EQ(readfile(bbs + "/users.dat"), users);
    EXPECT_EQ(readfile(bbs + "/bbs.ini"), ini);
    EXPECT_NE(readfile(bbs + "/msgbase/area1.jdx"), "");
}

TEST_F(Orvbbs, TheSysopSeesRecordsAndMessagesButNoPassword) {
    interview("Anna Smith");
    Outcome users = run("users " + shquote(bbs));
    ASSERT_EQ(users.status, 0) << users.out;
    EXPECT_NE(users.out.find("Anna Smith"), std::string::npos) << users.out;
    EXPECT_NE(users.out.find("1 user\n"), std::string::npos) << users.out;

    Outcome user = run("user " + shquote(bbs) + " 'anna smith'");
    ASSERT_EQ(user.status, 0) << user.out;
    for (const char* line :
         {"name: Anna Smith\n", "address: Main Street 1\n", "birthdate: 17-04-81\n",
          "password: (set)\n", "timescalled: 1\n", "level: 100\n"})
        EXPECT_NE(user.out.find(line), std::string::npos) << line << " in\n" << user.out;
    EXPECT_EQ(user.out.find("secret99"), std::string::npos);

    Outcome mail = run("mail " + shquote(bbs) + " 1");
    ASSERT_EQ(mail.status, 0) << mail.out;
    for (const char* line :
         {"1 message\n", "#1  From: ORVANEL  To: Sysop\n", "Subject: New-User Answers\n",
          "Attributes: LOCAL PRIVATE TYPELOCAL\n", "Name         : Anna Smith\n",
          "ORVANEL 1.59\xC3\x9Fg"}) // the CP437 sharp s of the door's name, as its glyph
        EXPECT_NE(mail.out.find(line), std::string::npos) << line << " in\n" << mail.out;
    EXPECT_EQ(mail.out.find("\\x"), std::string::npos) << mail.out;
}

TEST_F(Orvbbs, RefusalsSayWhyAndChangeNothing) {
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"", 2, "usage"},
        {"call " + shquote(bbs), 2, "usage"},
        {"call " + shquote(bbs) + " ''", 1, "empty"},
        {"call " + shquote(bbs) + " " + shquote(std::string(80, 'a')), 1, "longer"},
        {"call " + shquote(bbs) + " " + shquote("Evil\x1b[2J"), 1, "control"},
        {"call " + shquote(tmp.path("nobbs")) + " Anna N", 1, "bbs.ini"},
        {"user " + shquote(bbs) + " Nobody", 1, "no user named"},
        {"mail " + shquote(bbs) + " 7", 1, "not configured"},
        {"mail " + shquote(bbs) + " x", 2, "usage"},
        {"frobnicate " + shquote(bbs), 2, "usage"},
    };
    for (const auto& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
    EXPECT_EQ(readfile(bbs + "/users.dat"), "");
}
