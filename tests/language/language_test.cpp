#include "functies.h"

#include "field.h"
#include "fileio.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Field {
    std::size_t offset;
    std::size_t width;
    const char* text;
    bool flag;
};

// The file layout with its defaults, written out independently of the class.
const Field layout[] = {
    {0, 35, "What is your address?", false},                               // zin0
    {35, 35, "Address:", false},                                           // zin1
    {70, 35, "What is your zipcode?", false},                              // zin2
    {105, 35, "Zipcode:", false},                                          // zin3
    {140, 35, "In which city do you live?", false},                        // zin4
    {175, 35, "City:", false},                                             // zin5
    {210, 35, "In which country do you live?", false},                     // zin6
    {245, 35, "Country:", false},                                          // zin7
    {280, 35, "What is your password?", false},                            // zin8
    {315, 35, "Please enter again:", false},                               // zin9
    {350, 65, "Passwords do not match!", false},                           // zin10
    {415, 35, "Are you male or female?", false},                           // zin11
    {450, 35, "Sex:", false},                                              // zin12
    {485, 35, "Birthday:", false},                                         // zin13
    {520, 35, "Give your (voice)phonenumber:", false},                     // zin14
    {555, 65, "That number already exists", false},                        // zin15
    {620, 35, "Phonenumber:", false},                                      // zin16
    {655, 65, "Have you got a BBS yourself?", false},                      // zin17
    {720, 35, "BBS name:", false},                                         // zin18
    {755, 35, "BBS phonenumber:", false},                                  // zin19
    {790, 35, "Online hours:", false},                                     // zin20
    {825, 35, "Your Nodenumber:", false},                                  // zin21
    {860, 65, "It's time to check your birthday.", false},                 // zin22
    {925, 65, "Are you sure?", false},                                     // zin23
    {990, 65, "Your date didn't match your record!", false},               // zin24
    {1055, 65, "The sysop will be warned...", false},                      // zin25
    {1120, 65, "OK, you remembered!", false},                              // zin26
    {1185, 65, "Press ENTER...", false},                                   // zin27
    {1250, 65, "Let ORVANEL change your settings?", false},                // zin28
    {1315, 65, "Let ORVANEL change your settings back?", false},           // zin29
    {1380, 35, "Again please:", false},                                    // zin30
    {1415, 65, "Asking the to change your password:", false},              // zin31
    {1480, 35, "(Data)Phonenumber:", false},                               // zin32
    {1515, 80, "Hello!", false},                                           // zin33
    {1595, 80, "Lets check if there is any missing info", false},          // zin34
    {1675, 80, "in your record...please wait a moment!", false},           // zin35
    {1755, 80, "No missing information found returning to BBS...", false}, // zin36
    {1835, 11, "Man", false},                                              // zin37
    {1846, 11, "Female", false},                                           // zin38
    {1857, 80, "Thank you for answering! Back to the BBS now...", false},  // zin39
    {1937, 26, "Name:", false},                                            // zin40
    {1963, 26, "Address:", false},                                         // zin41
    {1989, 26, "ZipCode:", false},                                         // zin42
    {2015, 26, "City:", false},                                            // zin43
    {2041, 26, "Password:", false},                                        // zin44
    {2067, 26, "VoicePhone:", false},                                      // zin45
    {2093, 26, "DataPhone:", false},                                       // zin46
    {2119, 26, "BBS:", false},                                             // zin47
    {2145, 26, "BirthDate:", false},                                       // zin48
    {2171, 26, "Times Called:", false},                                    // zin49
    {2197, 26, "First Login:", false},                                     // zin50
    {2223, 26, "Last Called:", false},                                     // zin51
    {2249, 26, "kb Downloaded:", false},                                   // zin52
    {2275, 26, "kb Uploaded:", false},                                     // zin53
    {2301, 26, "#Msg. Posted:", false},                                    // zin54
    {2327, 26, "Time Used:", false},                                       // zin55
    {2353, 31, "What do you hope to find here?", false},                   // question1
    {2384, 31, "Where did you get this number?", false},                   // question2
    {2415, 5, "100", false},                                               // upgradelevel
    {2420, 1, "Y", true},                                                  // message
    {2421, 5, "1", false},                                                 // msgarea
    {2426, 20, "Sysop", false},                                            // receiver
    {2446, 1, "Y", true},                                                  // dobcheck
    {2447, 5, "5", false},                                                 // calls
    {2452, 5, "10", false},                                                // downgrade
    {2457, 1, "Y", true},                                                  // txtfile
    {2458, 1, "Y", true},                                                  // passwmsg
};

class LanguageFile : public ::testing::Test {
  protected:
    TempDir tmp;
    fs::path dir = tmp.root();
    std::vector<unsigned char> bytes(const fs::path& p) {
        const std::string b = readfile(p);
        return {b.begin(), b.end()};
    }
    void put(const fs::path& p, const std::vector<unsigned char>& b) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::string d() const { return dir.string(); }
};

std::vector<unsigned char> defaultimage() {
    std::vector<unsigned char> img(2459, 0);
    for (const Field& f : layout)
        for (std::size_t i = 0; f.text[i]; ++i)
            img[f.offset + i] = static_cast<unsigned char>(f.text[i]);
    return img;
}

} // namespace

TEST(LanguageLayout, FieldsAreBackToBackAndEndAt2459) {
    std::size_t next = 0;
    for (const Field& f : layout) {
        EXPECT_EQ(f.offset, next);
        EXPECT_LT(std::string(f.text).size(), f.flag ? 2u : f.width);
        next = f.offset + f.width;
    }
    EXPECT_EQ(next, 2459u);
}

TEST_F(LanguageFile, MissingFileLeavesRecordUnloadedAndWritesNothing) {
    {
        Language l(d().c_str());
        EXPECT_EQ(l.ok, False);
        EXPECT_EQ(!l, 1);
        EXPECT_EQ(std::string(l.langPath), d() + "/orvanel.lng");
    }
    EXPECT_FALSE(fs::exists(dir / "orvanel.lng"));
}

TEST_F(LanguageFile, DefaultsWrittenOnDestructionByteForByte) {
    {
        Language l(d().c_str());
        l.setToDefaults();
        EXPECT_EQ(l.ok, True);
        EXPECT_EQ(!l, 0);
    }
    auto b = bytes(dir / "orvanel.lng");
    ASSERT_EQ(b.size(), 2459u);
    EXPECT_EQ(b, defaultimage());
    EXPECT_EQ(b[2420], 'Y');
    EXPECT_EQ(b[2446], 'Y');
    EXPECT_EQ(b[2457], 'Y');
    EXPECT_EQ(b[2458], 'Y');
}

TEST_F(LanguageFile, MembersSitAtTheirFileOffsets) {
    Language l(d().c_str());
    l.setToDefaults();
    const char* base = l.data;
    EXPECT_EQ(l.zin0 - base, 0);
    EXPECT_EQ(l.zin33 - base, 1515);
    EXPECT_EQ(l.question1 - base, 2353);
    EXPECT_EQ(l.message - base, 2420);
    EXPECT_EQ(l.receiver - base, 2426);
    EXPECT_EQ(l.passwmsg - base, 2458);
    EXPECT_EQ(text::fieldtext(l.receiver), "Sysop");
    EXPECT_EQ(text::fieldnumber(l.upgradelevel), 100);
    EXPECT_EQ(text::fieldnumber(l.downgrade), 10);
}

TEST_F(LanguageFile, TrailingSeparatorAndEmptyDirectoryNameTheSameFile) {
    Language a(d().c_str());
    Language b((d() + "/").c_str());
    EXPECT_STREQ(a.langPath, b.langPath);
    Language c("");
    EXPECT_STREQ(c.langPath, "orvanel.lng");
}

TEST_F(LanguageFile, NullDirectoryUnloadsAndKeepsPath) {
    Language l(d().c_str());
    l.setToDefaults();
    std::string path = l.langPath;
    EXPECT_EQ(l.init(nullptr), False);
    EXPECT_EQ(l.ok, False);
    EXPECT_EQ(std::string(l.langPath), path);
    EXPECT_FALSE(fs::exists(dir / "orvanel.lng")); // nothing written
}

TEST_F(LanguageFile, ReinitSavesToOldPathFirstEvenWhenNewPathFails) {
    fs::create_directories(dir / "old");
    {
        Language l((dir / "old").c_str());
        l.setToDefaults();
        l.zin0[0] = 'X';
        EXPECT_EQ(l.init((dir / "nonexistent").c_str()), False);
        EXPECT_EQ(l.zin0[0], 'X'); // data part kept
    }
    auto b = bytes(dir / "old" / "orvanel.lng");
    ASSERT_EQ(b.size(), 2459u);
    EXPECT_EQ(b[0], 'X');
    EXPECT_FALSE(fs::exists(dir / "nonexistent" / "orvanel.lng"));
}

TEST_F(LanguageFile, ShortFileFillsOnlyTheStartAndIsMadeWhole) {
    std::vector<unsigned char> hundred(100, 'a');
    put(dir / "orvanel.lng", hundred);
    fs::create_directories(dir / "old");
    {
        Language l((dir / "old").c_str()); // missing: stays all zero
        l.setToDefaults();                 // but make its data part the defaults
        l.ok = False;                      // without writing them to old/
        EXPECT_EQ(l.init(d().c_str()), True);
        EXPECT_EQ(l.zin0[0], 'a');
        EXPECT_EQ(l.zin2[29], 'a'); // byte 99
        EXPECT_EQ(text::fieldtext(l.zin2).substr(0, 30), std::string(30, 'a').substr(0, 30));
        EXPECT_EQ(text::fieldtext(l.zin3), "Zipcode:"); // byte 105 on: as before
    }
    auto b = bytes(dir / "orvanel.lng");
    ASSERT_EQ(b.size(), 2459u);
    auto img = defaultimage();
    std::fill(img.begin(), img.begin() + 100, 'a');
    EXPECT_EQ(b, img);
}

TEST_F(LanguageFile, LongFileIsCutTo2459OnWriteBack) {
    auto img = defaultimage();
    img.resize(3000, 'z');
    put(dir / "orvanel.lng", img);
    {
        Language l(d().c_str());
        EXPECT_EQ(l.ok, True);
    }
    EXPECT_EQ(bytes(dir / "orvanel.lng"), defaultimage());
}

TEST_F(LanguageFile, UnwritableDirectoryIsSilent) {
    Language l((dir / "no" / "such").c_str());
    l.setToDefaults();
    l.write(); // must not crash or create anything
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// ---- What lies under the file's name.

namespace {

// Loads the record from dir on another thread, so that a load that waits
// (a FIFO opened for reading waits for a writer) fails the test instead of
// holding it: the FIFO is then given a writer and the load ends.
bool1 loadwithin(Language& l, const fs::path& dir, const fs::path& fifo = {}) {
    auto loading = std::async(std::launch::async, [&] { return l.init(dir.c_str()); });
    if (loading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the load waits";
        if (!fifo.empty()) {
            const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
        }
    }
    return loading.get();
}

} // namespace

TEST_F(LanguageFile, WhatIsNotARegularFileCountsAsMissing) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"directory", [](const fs::path& p) { fs::create_directory(p); }},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
        {"dangling symlink", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / "orvanel.lng";
        fs::remove_all(p);
        c.make(p);
        const auto type = fs::symlink_status(p).type();
        for (auto how : {Language::Access::ReadWrite, Language::Access::ReadOnly}) {
            Language l(nullptr, how);
            l.setToDefaults();
            l.ok = False; // a record that held data before, and is not saved
            l.zin0[0] = 'K';
            EXPECT_EQ(loadwithin(l, dir, p), False);
            EXPECT_EQ(!l, 1);
            EXPECT_EQ(l.zin0[0], 'K') << "the data part keeps what it held";
            EXPECT_EQ(text::fieldtext(l.receiver), "Sysop");
        }
        // Destroying the records wrote nothing over it.
        EXPECT_EQ(fs::symlink_status(p).type(), type);
    }
}

TEST_F(LanguageFile, DefaultsCannotBeSavedOverADirectoryAndSaySo) {
    fs::create_directory(dir / "orvanel.lng");
    Language l(d().c_str());
    ASSERT_EQ(l.ok, False);
    l.setToDefaults();
    EXPECT_EQ(l.save(), False);
    EXPECT_NE(l.failure.find("not a regular file"), std::string::npos) << l.failure;
    EXPECT_TRUE(fs::is_directory(dir / "orvanel.lng"));
    EXPECT_TRUE(fs::is_empty(dir / "orvanel.lng"));
    l.ok = False;
    EXPECT_EQ(l.save(), True) << "nothing due";
    EXPECT_TRUE(l.failure.empty());
}

// ---- Writing the file whole.

namespace {

std::vector<unsigned char> oldimage() {
    auto img = defaultimage();
    std::memcpy(img.data(), "The old text", 13);
    return img;
}

// The record of the new image: the defaults with another first question.
void makenew(Language& l) {
    l.setToDefaults();
    std::strcpy(l.zin0, "The new text");
}

std::vector<unsigned char> newimage() {
    auto img = defaultimage();
    std::memcpy(img.data(), "The new text", 13);
    return img;
}

// The temporary files of writes in directory d.
std::vector<std::string> temporaries(const fs::path& d) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(d))
        if (e.path().extension() == ".tmp") found.push_back(e.path().filename().string());
    return found;
}

} // namespace

// A save that fails (a full disk, an I/O error) at any of its seam calls
// leaves the old file whole, or, when only the directory's sync failed, the
// new one whole; never a part of either, never a temporary file.
TEST_F(LanguageFile, AFailureAtEverySeamCallOfASaveLeavesOneWholeFile) {
    put(dir / "orvanel.lng", oldimage());
    Language l(d().c_str());
    ASSERT_EQ(l.ok, True);
    makenew(l);
    fileio::resetseamcalls();
    ASSERT_EQ(l.save(), True);
    const std::uint64_t calls = fileio::seamcalls();
    ASSERT_GE(calls, 4u) << "write, sync, close and rename go through the seam";
    ASSERT_EQ(bytes(dir / "orvanel.lng"), newimage());

    for (std::uint64_t n = 1; n <= calls; ++n) {
        for (int error : {ENOSPC, EIO}) {
            SCOPED_TRACE("seam call " + std::to_string(n) + ", " + std::strerror(error));
            put(dir / "orvanel.lng", oldimage());
            fileio::planfault(n, fileio::Fault::Fail, error);
            const bool1 saved = l.save();
            fileio::clearfault();
            const auto now = bytes(dir / "orvanel.lng");
            if (saved == False) {
                EXPECT_EQ(now, oldimage());
                EXPECT_NE(l.failure.find(std::strerror(error)), std::string::npos) << l.failure;
            } else {
                // Only the directory's sync (its fsync and close) follows the
                // rename, and the new file stands without it.
                EXPECT_GT(n, calls - 2);
                EXPECT_EQ(now, newimage());
                EXPECT_TRUE(l.failure.empty()) << l.failure;
            }
            EXPECT_TRUE(temporaries(dir).empty());
        }
    }
    l.ok = False;
}

// A run killed at any seam call of its save leaves the old file whole or the
// new one; the next run removes the dead run's temporary file when it starts.
TEST_F(LanguageFile, AKillAtEverySeamCallOfASaveLeavesOneWholeFile) {
    put(dir / "orvanel.lng", oldimage());
    std::uint64_t calls = 0;
    {
        Language probe(d().c_str());
        makenew(probe);
        fileio::resetseamcalls();
        ASSERT_EQ(probe.save(), True);
        calls = fileio::seamcalls();
        probe.ok = False;
    }
    ASSERT_GE(calls, 4u);
    for (std::uint64_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE("seam call " + std::to_string(n));
        put(dir / "orvanel.lng", oldimage());
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The record saves itself when destroyed, as ORVCFG's does at exit.
            Language l(d().c_str());
            makenew(l);
            fileio::planfault(n, fileio::Fault::Stop);
            l.write();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const auto now = bytes(dir / "orvanel.lng");
        EXPECT_TRUE(now == oldimage() || now == newimage()) << now.size() << " bytes";
        // The next start takes the whole file and clears the dead run's leavings.
        Language next(d().c_str());
        EXPECT_EQ(next.ok, True);
        EXPECT_TRUE(temporaries(dir).empty());
        next.ok = False;
    }
}

TEST_F(LanguageFile, ASymlinkedFileIsReplacedWhereItLiesAndKeepsItsMode) {
    fs::create_directories(dir / "bbs");
    fs::create_directories(dir / "real");
    put(dir / "real" / "orvanel.lng", oldimage());
    ASSERT_EQ(::chmod((dir / "real" / "orvanel.lng").c_str(), 0604), 0);
    fs::create_symlink("../real/orvanel.lng", dir / "bbs" / "orvanel.lng");
    {
        Language l((dir / "bbs").c_str());
        ASSERT_EQ(l.ok, True);
        EXPECT_EQ(text::fieldtext(l.zin0), "The old text");
        makenew(l);
    }
    EXPECT_TRUE(fs::is_symlink(dir / "bbs" / "orvanel.lng"));
    EXPECT_EQ(fs::read_symlink(dir / "bbs" / "orvanel.lng"), "../real/orvanel.lng");
    EXPECT_EQ(bytes(dir / "real" / "orvanel.lng"), newimage());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "real" / "orvanel.lng").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_TRUE(temporaries(dir / "bbs").empty());
    EXPECT_TRUE(temporaries(dir / "real").empty());
}

TEST_F(LanguageFile, AFileKeepsItsModeWhenSaved) {
    for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
        put(dir / "orvanel.lng", oldimage());
        ASSERT_EQ(::chmod((dir / "orvanel.lng").c_str(), mode), 0);
        {
            Language l(d().c_str());
            makenew(l);
        }
        struct stat st {};
        ASSERT_EQ(::stat((dir / "orvanel.lng").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(bytes(dir / "orvanel.lng"), newimage());
    }
}

TEST_F(LanguageFile, StaleTemporaryFilesGoAtStartOnlyForAWritableRecord) {
    // A run that is gone (no process has so high a number) and one that is
    // still going (the process that started the tests).
    fs::create_directories(dir / "real");
    put(dir / "real" / "orvanel.lng", oldimage());
    fs::create_symlink(dir / "real" / "orvanel.lng", dir / "orvanel.lng");
    const std::string live = "orvanel.lng." + std::to_string(::getppid()) + ".tmp";
    const std::string dead = "orvanel.lng.999999999.tmp";
    for (const fs::path& d : {dir, dir / "real"}) {
        std::ofstream(d / live) << "in progress";
        std::ofstream(d / dead) << "left by a killed run";
    }
    {
        Language reader(d().c_str(), Language::Access::ReadOnly);
        EXPECT_EQ(reader.ok, True);
    }
    EXPECT_TRUE(fs::exists(dir / dead)) << "a read-only record leaves the directory alone";
    EXPECT_TRUE(fs::exists(dir / "real" / dead));
    {
        Language l(d().c_str());
        EXPECT_EQ(l.ok, True);
        l.ok = False;
    }
    for (const fs::path& d : {dir, dir / "real"}) {
        EXPECT_FALSE(fs::exists(d / dead)) << d;
        EXPECT_TRUE(fs::exists(d / live)) << d;
    }
}

// ---- The door's record: read, never written.

TEST_F(LanguageFile, AReadOnlyRecordNeverWritesItsFile) {
    // A longer file, which a write would cut, in two directories.
    auto img = oldimage();
    img.resize(3000, 'z');
    fs::create_directories(dir / "bbs");
    put(dir / "orvanel.lng", img);
    put(dir / "bbs" / "orvanel.lng", img);
    {
        Language l(d().c_str(), Language::Access::ReadOnly);
        ASSERT_EQ(l.ok, True);
        EXPECT_EQ(text::fieldtext(l.zin0), "The old text");
        // Re-bound: the first file is not written back.
        EXPECT_EQ(l.init((dir / "bbs").c_str()), True);
        EXPECT_EQ(bytes(dir / "orvanel.lng"), img);
        makenew(l);
        l.write();
        EXPECT_EQ(l.save(), True) << "nothing was due";
        EXPECT_TRUE(l.failure.empty());
        EXPECT_EQ(l.init((dir / "missing").c_str()), False);
        l.setToDefaults();
    }
    EXPECT_EQ(bytes(dir / "orvanel.lng"), img);
    EXPECT_EQ(bytes(dir / "bbs" / "orvanel.lng"), img);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(temporaries(dir).empty());
}

// ---- Telling a lost save.

namespace {

int lostcalls = 0;
std::string lostwhy;
void lost(const Language& l) {
    ++lostcalls;
    lostwhy = l.failure;
}

} // namespace

TEST_F(LanguageFile, TheDestructorTellsASaveThatFailedOrOneThatWasMade) {
    fs::create_directories(dir / "bbs");
    put(dir / "orvanel.lng", oldimage());
    fs::create_directory(dir / "bbs" / "orvanel.lng");
    struct Case {
        const char* name;
        fs::path where;
        Language::Access how;
        bool loaded;
        int told;
        int saved; // calls of onsaved
    } cases[] = {
        {"saved", dir, Language::Access::ReadWrite, true, 0, 1},
        {"not loaded", dir, Language::Access::ReadWrite, false, 0, 0},
        {"read-only", dir / "bbs", Language::Access::ReadOnly, true, 0, 0},
        {"failed", dir / "bbs", Language::Access::ReadWrite, true, 1, 0},
    };
    static int savedcalls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lostcalls = 0;
        savedcalls = 0;
        lostwhy.clear();
        {
            Language l(c.where.c_str(), c.how);
            l.onlost = lost;
            l.onsaved = [](const Language&) { ++savedcalls; };
            makenew(l);
            if (!c.loaded) l.ok = False;
        }
        EXPECT_EQ(lostcalls, c.told);
        EXPECT_EQ(savedcalls, c.saved);
        if (c.told) {
            EXPECT_NE(lostwhy.find("not a regular file"), std::string::npos) << lostwhy;
        }
    }
    EXPECT_EQ(bytes(dir / "orvanel.lng"), newimage());
    EXPECT_TRUE(fs::is_directory(dir / "bbs" / "orvanel.lng"));
}

TEST(LanguageFields, UnterminatedFieldIsReadOnlyToItsWidth) {
    Language l(nullptr);
    std::memset(l.data, 'x', sizeof l.data);
    EXPECT_EQ(text::fieldtext(l.zin37).size(), 11u);
    EXPECT_EQ(text::fieldtext(l.receiver).size(), 20u);
    std::memset(l.calls, '9', sizeof l.calls);
    EXPECT_EQ(text::fieldnumber(l.calls), 99999);
}

TEST(LanguageFields, FlagIsOnOnlyForCapitalY) {
    EXPECT_TRUE(flagon('Y'));
    for (char c : {'N', '\0', 'y', ' '})
        EXPECT_FALSE(flagon(c)) << int(c);
}
