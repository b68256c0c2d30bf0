#include "field.h"
#include "filemode.h"
#include "otherlock.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace host;

namespace {

struct UserBaseTest : ::testing::Test {
    TempDir tmp;
    std::string file = tmp.path("users.dat");
    UserBase ub;
    void SetUp() override {
        ASSERT_TRUE(UserBase::create(file));
        std::string error;
        ASSERT_TRUE(ub.open(file, &error)) << error;
    }
    std::uint32_t le32(const std::string& bytes, std::size_t at) {
        return std::uint32_t{static_cast<unsigned char>(bytes[at])} |
               std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 8 |
               std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 16 |
               std::uint32_t{static_cast<unsigned char>(bytes[at + 3])} << 24;
    }
};

// Whether some process or thread waits for a lock on the file at path.
bool lockwaiter(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    std::ostringstream inode;
    inode << ' ' << std::hex << std::setfill('0') << std::setw(2) << major(st.st_dev) << ':'
          << std::setw(2) << minor(st.st_dev) << ':' << std::dec << st.st_ino << ' ';
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line))
        if (line.find("->") != std::string::npos && line.find(inode.str()) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(UserBaseOpen, MissingFileFailsWithItsName) {
    TempDir tmp;
    UserBase ub;
    std::string error;
    EXPECT_FALSE(ub.open(tmp.path("users.dat"), &error));
    EXPECT_FALSE(ub.isopen());
    EXPECT_NE(error.find("users.dat"), std::string::npos) << error;
}

TEST(UserBaseOpen, CreatedFileIsEmptyWithMode0600AndOpenNarrowsAWiderMode) {
    TempDir tmp;
    std::string file = tmp.path("users.dat");
    ASSERT_TRUE(UserBase::create(file));
    EXPECT_EQ(modeof(file), 0600u);
    ::chmod(file.c_str(), 0644);
    UserBase ub;
    ASSERT_TRUE(ub.open(file));
    EXPECT_EQ(ub.count(), 0u);
    EXPECT_EQ(modeof(file), 0600u);
}

TEST(UserBaseOpen, CreateKeepsAnExistingFile) {
    TempDir tmp;
    tmp.write("users.dat", std::string(2048, 'x'));
    ASSERT_TRUE(UserBase::create(tmp.path("users.dat")));
    EXPECT_EQ(tmp.read("users.dat").size(), 2048u);
}

TEST_F(UserBaseTest, AppendNumbersRecordsAndStoresFieldsAtTheirOffsets) {
    User a = makeuser("Anna Smith");
    a.level = 0x1234;
    text::setfield(a.voicephone, "555-1234");
    a.timescalled = 0x01020304;
    a.birthdate = {17, 4, 81};
    User b = makeuser("Bert Jones");
    EXPECT_EQ(ub.append(a), 0);
    EXPECT_EQ(ub.append(b), 1);
    EXPECT_EQ(ub.count(), 2u);

    std::string raw = tmp.read("users.dat");
    ASSERT_EQ(raw.size(), 2048u);
    EXPECT_EQ(raw.substr(0x004, 11), std::string("Anna Smith\0", 11));
    EXPECT_EQ(static_cast<unsigned char>(raw[0x060]), 0x34);
    EXPECT_EQ(static_cast<unsigned char>(raw[0x061]), 0x12);
    EXPECT_EQ(raw.substr(0x1f4, 9), std::string("555-1234\0", 9));
    EXPECT_EQ(le32(raw, 0x238), 0x01020304u);
    EXPECT_EQ(raw.substr(0x1f1, 3), std::string("\x11\x04\x51", 3));
    EXPECT_EQ(raw.substr(1024 + 0x004, 10), "Bert Jones");

    User back;
    ASSERT_TRUE(ub.read(0, back));
    EXPECT_EQ(std::memcmp(&back, &a, sizeof(User)), 0);
}

TEST_F(UserBaseTest, WriteChangesOnlyThatRecordInPlace) {
    for (const char* n : {"One", "Two", "Three"})
        ASSERT_GE(ub.append(makeuser(n)), 0);
    std::string before = tmp.read("users.dat");
    User two = makeuser("Two");
    text::setfield(two.city, "Utrecht");
    std::string error;
    ASSERT_TRUE(ub.write(1, two, &error)) << error;
    std::string after = tmp.read("users.dat");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 1024), before.substr(0, 1024));
    EXPECT_EQ(after.substr(2048), before.substr(2048));
    EXPECT_EQ(after.substr(1024 + 0x096, 8), std::string("Utrecht\0", 8));
}

TEST_F(UserBaseTest, RecordsThatDoNotExistAreNeitherReadNorWritten) {
    ASSERT_EQ(ub.append(makeuser("Only")), 0);
    User u;
    EXPECT_FALSE(ub.read(1, u));
    EXPECT_FALSE(ub.fetch(1, u));
    EXPECT_FALSE(ub.write(1, u));
    EXPECT_FALSE(ub.write(5, u));
    EXPECT_EQ(tmp.read("users.dat").size(), 1024u);
}

TEST_F(UserBaseTest, AFailureSaysWhatFailed) {
    ASSERT_EQ(ub.append(makeuser("Only")), 0);
    User u;
    std::string error;
    EXPECT_FALSE(ub.read(1, u, &error));
    EXPECT_EQ(error, "no user record 1");
    error.clear();
    EXPECT_FALSE(ub.fetch(3, u, &error));
    EXPECT_EQ(error, "no user record 3");
    error.clear();
    EXPECT_FALSE(ub.update(
        2, [](User&) {}, &error));
    EXPECT_EQ(error, "no user record 2");
    // A name no record has is no failure of the base.
    EXPECT_EQ(ub.findbyname("Nobody"), -1);
    ub.close();
    for (auto attempt : std::initializer_list<std::function<bool(std::string*)>>{
             [&](std::string* e) { return ub.read(0, u, e); },
             [&](std::string* e) { return ub.write(0, u, e); },
             [&](std::string* e) { return ub.append(u, e) >= 0; },
             [&](std::string* e) { return ub.findorappend("Only", u, nullptr, e) >= 0; }}) {
        error.clear();
        EXPECT_FALSE(attempt(&error));
        EXPECT_EQ(error, "the user base is not open");
        EXPECT_FALSE(attempt(nullptr)); // nobody asked why
    }
}

TEST_F(UserBaseTest, TornLastRecordIsNotCountedAndTheNextAppendReplacesIt) {
    ASSERT_EQ(ub.append(makeuser("Whole")), 0);
    {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << std::string(100, 'x');
    }
    EXPECT_EQ(ub.count(), 1u);
    User u;
    EXPECT_FALSE(ub.read(1, u));
    EXPECT_EQ(ub.append(makeuser("Next")), 1);
    EXPECT_EQ(tmp.read("users.dat").size(), 2048u);
    ASSERT_TRUE(ub.read(1, u));
    EXPECT_STREQ(u.name, "Next");
}

TEST_F(UserBaseTest, FindByNameIgnoresCaseOfLettersOnly) {
    for (const char* n : {"Anna Smith", "BERT JONES", "Cees-1"})
        ASSERT_GE(ub.append(makeuser(n)), 0);
    struct Case {
        const char* name;
        std::int64_t want;
    } cases[] = {{"anna smith", 0}, {"Bert Jones", 1},   {"CEES-1", 2},
                 {"Anna", -1},      {"Anna Smith ", -1}, {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ub.findbyname(c.name), c.want) << c.name;
}

TEST_F(UserBaseTest, FindByNameStopsAtTheFieldWhenTheNameFillsIt) {
    User u{};
    std::memset(u.name, 'z', sizeof u.name); // no terminator in the field
    u.password[0] = 'p';
    ASSERT_EQ(ub.append(u), 0);
    EXPECT_EQ(ub.findbyname(std::string(sizeof u.name, 'Z')), 0);
    EXPECT_EQ(ub.findbyname(std::string(sizeof u.name, 'z') + "p"), -1);
}

TEST_F(UserBaseTest, FetchScansInOrderAndSeesLaterChangesWhenGoingBack) {
    const std::uint32_t n = UserBase::chunkrecords * 2 + 5;
    for (std::uint32_t i = 0; i < n; ++i) {
        User u = makeuser("User " + std::to_string(i));
        ASSERT_EQ(ub.append(u), static_cast<std::int64_t>(i));
    }
    User u;
    for (std::uint32_t i = 0; i < n; ++i) {
        ASSERT_TRUE(ub.fetch(i, u)) << i;
        EXPECT_EQ(std::string(u.name), "User " + std::to_string(i));
    }
    EXPECT_FALSE(ub.fetch(n, u));

    // Another node changes record 3 and appends one: a new scan sees both.
    UserBase other;
    ASSERT_TRUE(other.open(file));
    User changed = makeuser("Changed");
    ASSERT_TRUE(other.write(3, changed));
    ASSERT_EQ(other.append(makeuser("Newest")), static_cast<std::int64_t>(n));
    ASSERT_TRUE(ub.fetch(3, u));
    EXPECT_STREQ(u.name, "Changed");
    ASSERT_TRUE(ub.fetch(n, u));
    EXPECT_STREQ(u.name, "Newest");
}

TEST_F(UserBaseTest, WriteWaitsForALockHeldOnTheRecord) {
    ASSERT_EQ(ub.append(makeuser("First")), 0);
    ASSERT_EQ(ub.append(makeuser("Second")), 1);

    // Another node holds the lock on record 1.
    int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(otherlock(fd, F_WRLCK, 1024, 1024));

    std::atomic<bool> done{false};
    std::thread writer([&] {
        ub.write(1, makeuser("Rewritten"));
        done = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!lockwaiter(file) && !done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(done) << "the write did not wait for the lock";
    EXPECT_EQ(tmp.read("users.dat").substr(1024 + 4, 7), std::string("Second\0", 7));

    otherlock(fd, F_UNLCK, 1024, 1024);
    writer.join();
    ::close(fd);
    User u;
    ASSERT_TRUE(ub.read(1, u));
    EXPECT_STREQ(u.name, "Rewritten");
}

TEST_F(UserBaseTest, UpdateChangesTheStoredCopyAndKeepsOtherChanges) {
    ASSERT_EQ(ub.append(makeuser("Caller")), 0);
    UserBase door;
    ASSERT_TRUE(door.open(file));
    User changed = makeuser("Caller");
    text::setfield(changed.city, "Leiden");
    ASSERT_TRUE(door.write(0, changed));
    ASSERT_TRUE(ub.update(0, [](User& u) { u.timescalled += 1; }));
    ASSERT_TRUE(ub.update(0, [](User& u) { u.timescalled += 1; }));
    User u;
    ASSERT_TRUE(ub.read(0, u));
    EXPECT_STREQ(u.city, "Leiden");
    EXPECT_EQ(u.timescalled, 2u);
    bool called = false;
    EXPECT_FALSE(ub.update(1, [&](User&) { called = true; }));
    EXPECT_FALSE(called);
}

TEST_F(UserBaseTest, FindOrAppendFindsAnExistingCallerOrAddsOne) {
    ASSERT_EQ(ub.append(makeuser("Anna Smith")), 0);
    bool created = true;
    EXPECT_EQ(ub.findorappend("ANNA SMITH", makeuser("ANNA SMITH"), &created), 0);
    EXPECT_FALSE(created);
    EXPECT_EQ(ub.findorappend("Bert", makeuser("Bert"), &created), 1);
    EXPECT_TRUE(created);
    EXPECT_EQ(ub.count(), 2u);
    // A record another node appended meanwhile is found, not doubled.
    UserBase other;
    ASSERT_TRUE(other.open(file));
    ASSERT_EQ(other.append(makeuser("Cees")), 2);
    EXPECT_EQ(ub.findorappend("Cees", makeuser("Cees"), &created), 2);
    EXPECT_FALSE(created);
    EXPECT_EQ(ub.count(), 3u);
}

TEST_F(UserBaseTest, FindOrAppendFromAPassReadsOnlyTheRecordsAfterIt) {
    for (const char* n : {"Anna", "Bert", "Cees"})
        ASSERT_GE(ub.append(makeuser(n)), 0);
    std::vector<std::string> seen;
    auto note = [&](const User& u) { seen.emplace_back(u.name); };
    bool created = false;
    // The pass read records 0 to 2: none of them is read again, so a name
    // among them is not looked at (the pass would have found it).
    EXPECT_EQ(ub.findorappend("Anna", makeuser("Anna"), &created, nullptr, 3, note), 3);
    EXPECT_TRUE(created);
    EXPECT_TRUE(seen.empty());
    // Another node's record after the pass is read, and found.
    UserBase other;
    ASSERT_TRUE(other.open(file));
    ASSERT_EQ(other.append(makeuser("Dirk")), 4);
    ASSERT_EQ(other.append(makeuser("Eva")), 5);
    EXPECT_EQ(ub.findorappend("dirk", makeuser("dirk"), &created, nullptr, 4, note), 4);
    EXPECT_FALSE(created);
    EXPECT_EQ(seen, std::vector<std::string>{"Dirk"});
    seen.clear();
    EXPECT_EQ(ub.findorappend("Fred", makeuser("Fred"), &created, nullptr, 4, note), 6);
    EXPECT_TRUE(created);
    EXPECT_EQ(seen, (std::vector<std::string>{"Dirk", "Eva"}));
    EXPECT_EQ(ub.count(), 7u);
}
