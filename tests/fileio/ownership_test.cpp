// Who may change the BBS directory and callers' data: the judging of stat
// results on a table of cases, the line that refuses, and real files and
// symlinks (those of another user made by root, checked as nobody).
#include "casetable.h"
#include "fileio.h"
#include "otheruser.h"
#include "ownership.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using fileio::Role;
using fileio::Untrusted;

namespace {

// One row's input: everything judge looks at, given as plain numbers. Rows such as root running,
// or a file of another user, need neither a real file nor a change of user.
struct Judged {
    Role role;
    uid_t owner;
    mode_t mode;
    uid_t running;
};

// std::oct stays in force on a stream until it is changed. Without the std::dec after the mode,
// the running uid and whatever is printed next would come out in octal: 1000 as 1750.
std::ostream& operator<<(std::ostream& os, const Judged& j) {
    return os << "role " << static_cast<int>(j.role) << " owner " << j.owner << " mode " << std::oct
              << j.mode << std::dec << " running " << j.running;
}

// These need only differ from each other and from 0, which is root; the rows never look them up as
// accounts on the system.
constexpr uid_t alice = 1000, bob = 1001;

} // namespace

namespace fileio {
// googletest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// Untrusted. In the unnamed namespace above it would not be picked up, and a failed row would not
// show its flags by name.
void PrintTo(const Untrusted& u, std::ostream* os) {
    *os << "{otherowner " << u.otherowner << ", group " << u.groupwritable << ", others "
        << u.otherwritable << "}";
}
} // namespace fileio

// The three flags are judged apart from each other, so one path can raise several at once. Which
// of them count depends on the role: the mode matters for a directory, while a data file, a link
// and a link's target are judged by owner alone.
TEST(Ownership, EachRoleIsJudgedByItsOwnerAndMode) {
    // The flags stand in the order owner, group, others. Mode 040770 has the group write bit 020
    // set but not the others' bit 002, so it gives {false, true, false}.
    const Untrusted fine{}, other{true, false, false}, group{false, true, false},
        others{false, false, true}, both{false, true, true}, all{true, true, true};
    // Modes are written as stat returns them, file type included: 040000 is a directory, 0100000 a
    // regular file and 0120000 a symlink. The links carry 0777 and still come out fine, since
    // their permission bits are not judged.
    const TestCase<Judged, Untrusted> cases[] = {
        // The BBS directory: the running user's, writable by nobody else.
        {{Role::Directory, alice, 040700, alice}, fine},
        {{Role::Directory, alice, 040750, alice}, fine}, // the group setting: read only
        {{Role::Directory, alice, 040755, alice}, fine},
        {{Role::Directory, alice, 040770, alice}, group},
        {{Role::Directory, alice, 040702, alice}, others},
        {{Role::Directory, alice, 040777, alice}, both},
        {{Role::Directory, alice, 041777, alice}, both}, // sticky changes nothing
        {{Role::Directory, bob, 040700, alice}, other},
        {{Role::Directory, bob, 040777, alice}, all},
        {{Role::Directory, 0, 040755, alice}, other}, // root's is another user's too
        // Root may run in another user's directory, never a writable one.
        {{Role::Directory, bob, 040700, 0}, fine},
        {{Role::Directory, bob, 040777, 0}, both},
        {{Role::Directory, 0, 040770, 0}, group},
        // Callers' data: the owner only, root excepted; the mode is tightened elsewhere.
        {{Role::DataFile, alice, 0100666, alice}, fine},
        {{Role::DataFile, bob, 0100600, alice}, other},
        {{Role::DataFile, bob, 0100600, 0}, fine},
        // A symlink in place of ORVANEL.NEW and its target: the running user's, root too.
        {{Role::Link, alice, 0120777, alice}, fine},
        {{Role::Link, bob, 0120777, alice}, other},
        {{Role::Link, bob, 0120777, 0}, other},
        {{Role::LinkTarget, alice, 0100600, alice}, fine},
        {{Role::LinkTarget, bob, 0100600, 0}, other},
        {{Role::LinkTarget, 0, 0100644, alice}, other},
    };
    // The running uid is an argument rather than asked of the system, which lets the rows for root
    // run under an ordinary account.
    for (const auto& c : cases)
        expectcase(fileio::judge(c.input.role, {c.input.owner, c.input.mode}, c.input.running), c);
}

// Each row gives the whole line, as a sysop would read it. When both owner and mode are wrong, the
// reasons are joined by "and", and so are the two commands that cure them, chown first.
TEST(Ownership, TheRefusalNamesThePathItsOwnerAndModeAndWhatToDo) {
    struct Case {
        // The role picks the remedy: chmod or chown for a directory, chown alone for a data file,
        // and removal for a link.
        Role role;
        // The line shows only the permission bits, as four octal digits: 040702 becomes 0702.
        mode_t mode;
        // Set by hand instead of taken from judge, so that the wording is checked apart from the
        // judging.
        Untrusted wrong;
        // The mode that the chmod advice names. It shows only in rows with a writable flag: 0750
        // in the second row gives "chmod 750", while the rows about the owner alone pass 0700 and
        // no chmod appears.
        mode_t dirmode;
        const char* line;
    } cases[] = {
        {Role::Directory,
         040777,
         {false, true, true},
         0700,
         "the BBS directory /srv/bbs (owner bob, mode 0777) is writable by group and others; "
         "to use it: chmod 700 /srv/bbs"},
        {Role::Directory,
         040770,
         {false, true, false},
         0750,
         "the BBS directory /srv/bbs (owner bob, mode 0770) is writable by group; "
         "to use it: chmod 750 /srv/bbs"},
        {Role::Directory,
         040702,
         {true, false, true},
         0700,
         "the BBS directory /srv/bbs (owner bob, mode 0702) is owned by another user than alice "
         "and writable by others; to use it: chown alice /srv/bbs (as root) and chmod 700 "
         "/srv/bbs"},
        {Role::DataFile,
         0100600,
         {true, false, false},
         0700,
         "the BBS directory /srv/bbs (owner bob, mode 0600) is owned by another user than alice; "
         "to use it: chown alice /srv/bbs (as root)"},
        {Role::Link,
         0120777,
         {true, false, false},
         0700,
         "the BBS directory /srv/bbs (owner bob, mode 0777) is owned by another user than alice; "
         "to use it: remove the link (rm /srv/bbs) and let alice make it again"},
    };
    // The same description and path go in for every role, which is why the data file and link rows
    // also begin with "the BBS directory": those words come from the caller, not from the role.
    for (const auto& c : cases)
        EXPECT_EQ(fileio::refusal("the BBS directory", "/srv/bbs", c.role, {bob, c.mode}, c.wrong,
                                  "bob", "alice", c.dirmode),
                  c.line);
}

// The directory belongs to the running user throughout, so the owner never counts here and the
// mode alone decides.
TEST(Ownership, ADirectoryGroupOrOthersMayWriteIsRefusedWithOneLine) {
    TempDir t;
    const std::string dir = t.makedir("bbs");
    // The name of the effective user, who owns what this process creates. Looking it up lets the
    // expected line hold under any account.
    const std::string me = fileio::username(::geteuid());
    struct Case {
        mode_t mode;
        // The middle part of the expected line, from the reason up to the chmod command; the
        // directory's path is added behind it when comparing.
        const char* says; // empty: used
    } cases[] = {
        {0700, ""},
        {0750, ""},
        {0755, ""},
        {0770, "is writable by group; to use it: chmod 700 "},
        {0777, "is writable by group and others; to use it: chmod 700 "},
        {01777, "is writable by group and others; to use it: chmod 700 "},
    };
    for (const auto& c : cases) {
        // chmod sets the mode exactly, whereas a mode given at creation would be cut down by the
        // umask. The cases share one directory, so each must set its own mode.
        ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
        std::string error;
        const bool used = fileio::trusteddirectory("the BBS directory", dir, &error);
        EXPECT_EQ(used, *c.says == 0) << std::oct << c.mode << ": " << error;
        // A directory that may be used has no line to compare.
        if (*c.says == 0) continue;
        // "%04o" pads to four digits, the form the refusal uses: 0770 prints as "0770" and 01777
        // as "1777".
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
        EXPECT_EQ(error, "the BBS directory " + dir + " (owner " + me + ", mode " + mode + ") " +
                             c.says + dir);
    }
    // A symlink to a directory is judged by the directory.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    fs::create_directory_symlink(dir, t.path("link"));
    // The error argument can be left out by a caller who needs only the verdict.
    EXPECT_FALSE(fileio::trusteddirectory("the node directory", t.path("link")));
    std::string error;
    // A path that cannot be looked at is refused too, with the system's reason instead of an
    // ownership line.
    EXPECT_FALSE(fileio::trusteddirectory("the BBS directory", t.path("missing"), &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Giving files to another user takes root, so the test is skipped where that is not possible.
TEST(Ownership, RootMayUseAnotherUsersDirectoryAndFilesButNoWritableDirectory) {
    if (!otheruser::available()) GTEST_SKIP() << otheruser::skipreason;
    TempDir t;
    const std::string dir = t.makedir("bbs");
    t.write("bbs/users.dat", "");
    ASSERT_EQ(::chown(dir.c_str(), otheruser::nobody, otheruser::nogroup), 0);
    ASSERT_EQ(::chown(t.path("bbs/users.dat").c_str(), otheruser::nobody, otheruser::nogroup), 0);
    std::string error;
    EXPECT_TRUE(fileio::trusteddirectory("the BBS directory", dir, &error)) << error;
    // The data file is handed over as an open descriptor together with its path. The descriptor
    // stays the caller's to close.
    const int fd = ::open(t.path("bbs/users.dat").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fileio::trusteddatafile(fd, t.path("bbs/users.dat"), &error)) << error;
    ::close(fd);
    // Only the mode changes between the accepted check and the refused one. Root is excused from
    // the owner rule but not from the rule about writable directories.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    EXPECT_FALSE(fileio::trusteddirectory("the BBS directory", dir, &error));
    EXPECT_NE(error.find("(owner nobody, mode 0777) is writable by group and others"),
              std::string::npos)
        << error;
}

// The opposite case to the one before: root owns the directory and the file, and the checks run as
// nobody.
TEST(Ownership, AnotherUsersDirectoryAndDataFilesAreRefused) {
    if (!otheruser::available()) GTEST_SKIP() << otheruser::skipreason;
    TempDir t;
    const std::string dir = t.makedir("bbs");
    // With 0755 and 0644 nobody may read but not write, which leaves the owner as the only reason
    // to refuse. A stricter file mode would make the open fail before trusteddatafile was reached.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    t.write("bbs/users.dat", "records");
    ASSERT_EQ(::chmod(t.path("bbs/users.dat").c_str(), 0644), 0);
    otheruser::letnobodyreach(dir, t.root().string());
    // The findings travel back as text, to be compared outside. The "used" lines are added only on
    // acceptance, so a wrongly accepted path would show up in the result.
    const auto out = otheruser::asnobody([&] {
        std::string said, error;
        if (fileio::trusteddirectory("the BBS directory", dir, &error)) said += "dir used\n";
        said += error + "\n";
        const int fd = ::open((dir + "/users.dat").c_str(), O_RDONLY);
        if (fd < 0) return said + "cannot open\n";
        if (fileio::trusteddatafile(fd, dir + "/users.dat", &error)) said += "file used\n";
        return said + error + "\n";
    });
    ASSERT_EQ(out.status, 0);
    // The expected text holds exactly the two refusals. Neither "dir used" nor "file used" may
    // occur, and the second line names the file alone, so the error string was replaced and not
    // added to.
    EXPECT_EQ(out.text, "the BBS directory " + dir +
                            " (owner root, mode 0755) is owned by another user than nobody; to "
                            "use it: chown nobody " +
                            dir + " (as root)\nthe file " + dir +
                            "/users.dat (owner root, mode 0644) is owned by another user than "
                            "nobody; to use it: chown nobody " +
                            dir + "/users.dat (as root)\n");
}

// The attack: ORVANEL.NEW made a symlink to another user's file (their
// shell start-up file), or a symlink another user made. Nothing is appended,
// root included.
TEST(Ownership, AReportSymlinkIsFollowedOnlyWhenItAndItsTargetAreTheRunningUsers) {
    if (!otheruser::available()) GTEST_SKIP() << otheruser::skipreason;
    TempDir t;
    t.write("bashrc", "precious\n");
    ASSERT_EQ(::chown(t.path("bashrc").c_str(), otheruser::nobody, otheruser::nogroup), 0);
    // Root makes the link and so owns it; only the target belongs to nobody. The refusal must
    // therefore come from the check of the target.
    fs::create_symlink(t.path("bashrc"), t.path("ORVANEL.NEW"));
    std::string error;
    EXPECT_FALSE(fileio::appendlocked(t.path("ORVANEL.NEW"), "a;id>/tmp/x;\n", &error));
    // errno is compared first, before later calls can change it. A refusal over ownership is
    // reported as EPERM.
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(error, "the symlink " + t.path("ORVANEL.NEW") + " points to " + t.path("bashrc") +
                         " (owner nobody, mode 0644) is owned by another user than root; to use "
                         "it: link to a file of root's instead");
    // The return value alone would not show that the target was left untouched, so its content is
    // compared as well.
    EXPECT_EQ(t.read("bashrc"), "precious\n");

    // A link another user planted, to a file of the running user's.
    t.write("mine", "mine\n");
    fs::create_symlink(t.path("mine"), t.path("orvanel.log"));
    // lchown changes the link itself. A plain chown would follow it and give "mine" away, and the
    // rule for targets would be tested a second time instead of the rule for links.
    ASSERT_EQ(::lchown(t.path("orvanel.log").c_str(), otheruser::nobody, otheruser::nogroup), 0);
    EXPECT_FALSE(fileio::appendlocked(t.path("orvanel.log"), "line\n", &error));
    EXPECT_NE(error.find("the symlink " + t.path("orvanel.log") +
                         " (owner nobody, mode 0777) is owned by another user than root; to use "
                         "it: remove the link"),
              std::string::npos)
        << error;
    EXPECT_EQ(t.read("mine"), "mine\n");

    // The running user's own link to their own file is followed.
    fs::remove(t.path("orvanel.log"));
    // fs::remove took away the link and not its target, so "mine" still holds its first line and
    // the append adds the second.
    fs::create_symlink(t.path("mine"), t.path("orvanel.log"));
    EXPECT_TRUE(fileio::appendlocked(t.path("orvanel.log"), "line\n", &error)) << error;
    EXPECT_EQ(t.read("mine"), "mine\nline\n");
}

// A report file that is no symlink follows the rule for data files: the running user must own it,
// unless root runs.
TEST(Ownership, AnotherUsersReportFileIsRefusedUnlessRootRuns) {
    if (!otheruser::available()) GTEST_SKIP() << otheruser::skipreason;
    TempDir t;
    t.write("ORVANEL.NEW", "theirs\n");
    ASSERT_EQ(::chown(t.path("ORVANEL.NEW").c_str(), otheruser::nobody, otheruser::nogroup), 0);
    // Root may append to it (a BBS directory of the BBS's own user).
    std::string error;
    EXPECT_TRUE(fileio::appendlocked(t.path("ORVANEL.NEW"), "root's\n", &error)) << error;
    // A user who is not its owner may not, even where the mode would let them.
    ASSERT_EQ(::chown(t.path("ORVANEL.NEW").c_str(), 0, 0), 0);
    // Mode 0666 would let nobody write, so the refusal must come from the ownership check and not
    // from the system's permissions.
    ASSERT_EQ(::chmod(t.path("ORVANEL.NEW").c_str(), 0666), 0);
    otheruser::letnobodyreach(t.root().string(), t.root().string());
    const auto out = otheruser::asnobody([&] {
        std::string why;
        const bool ok = fileio::appendlocked(t.path("ORVANEL.NEW"), "nobody's\n", &why);
        return std::string(ok ? "appended" : "refused") + ": " + why;
    });
    // "refused: " is nine characters long; the reason after it is searched separately.
    EXPECT_EQ(out.text.substr(0, 9), "refused: ") << out.text;
    EXPECT_NE(out.text.find("is owned by another user than nobody"), std::string::npos) << out.text;
    // Root's line is there from the first append, and nobody's line is not.
    EXPECT_EQ(t.read("ORVANEL.NEW"), "theirs\nroot's\n");
}
