// What ORVCFG finds out about its file and directory before it edits.
#include "startchecks.h"

#include "filemode.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class StartChecks : public ::testing::Test {
  protected:
    void SetUp() override {
        // A plain user may look into the directory, but not write there.
        ::chmod(tmp.root().c_str(), 0755);
        fs::create_directory(tmp.root() / "open");
        ::chmod((tmp.root() / "open").c_str(), 0777);
        std::ofstream(tmp.root() / "readable") << "x";
        ::chmod((tmp.root() / "readable").c_str(), 0644);
        std::ofstream(tmp.root() / "secret") << "x";
        ::chmod((tmp.root() / "secret").c_str(), 0600);
        fs::create_directory(tmp.root() / "dir");
        fs::create_symlink(tmp.root() / "gone", tmp.root() / "dangling");
        fs::create_symlink(tmp.root() / "open" / "target", tmp.root() / "linked");
        std::ofstream(tmp.root() / "open" / "target") << "x";
    }
    std::string path(const char* name) const { return (tmp.root() / name).string(); }
    TempDir tmp;
};

TEST_F(StartChecks, OnlyAFileThatIsThereAndRefusesToBeReadIsUnreadable) {
    struct Case {
        const char* name;
        std::string why;
    };
    const Case cases[] = {
        {"missing", ""},
        {"dangling", ""},
        {"dir", ""},
        {"readable", ""},
        {"secret", "Permission denied"},
    };
    AsPlainUser plain;
    for (const Case& c : cases)
        EXPECT_EQ(orvcfg::unreadable(path(c.name)), c.why) << c.name;
}

TEST_F(StartChecks, ASaveNeedsTheDirectoryWhereTheFileReallyIs) {
    struct Case {
        const char* name;
        fs::path dir; // where the save would go
        std::string why;
    };
    const Case cases[] = {
        {"readable", tmp.root(), "Permission denied"},
        {"missing", tmp.root(), "Permission denied"},
        {"open/new", tmp.root() / "open", ""},
        {"linked", tmp.root() / "open", ""},
    };
    const std::string realroot = fs::canonical(tmp.root()).string();
    AsPlainUser plain;
    for (const Case& c : cases) {
        const orvcfg::Unwritable u = orvcfg::unwritable(path(c.name));
        EXPECT_EQ(u.dir, fs::weakly_canonical(c.dir).string()) << c.name;
        EXPECT_EQ(u.why, c.why) << c.name;
    }
    // Relative to the current directory, as the program names its file.
    CurrentDir here{tmp.root()};
    EXPECT_EQ(orvcfg::unwritable("orvanel.lng").dir, realroot);
}

TEST(ReadOnlyLine, SaysWhereAndWhyWithinTheWidth) {
    struct Case {
        std::string dir;
        std::size_t width;
        std::string line;
    };
    const Case cases[] = {
        {"/srv/bbs", 76, "Read-only: cannot save in /srv/bbs (Permission denied)"},
        {"/" + std::string(70, 'd'), 60,
         "Read-only: cannot save in ..." + std::string(11, 'd') + " (Permission denied)"},
        {"/srv/bbs", 20, "Read-only: cannot sa"},
    };
    for (const Case& c : cases) {
        const std::string line = orvcfg::readonlyline({c.dir, "Permission denied"}, c.width);
        EXPECT_EQ(line, c.line);
    }
}

} // namespace
