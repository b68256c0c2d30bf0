/*
 * Checks the store through which the door fetches user records and posts messages, on real files
 * in temporary directories. The fixture makes a user base of two records and a node directory, and
 * the tests follow two paths from there. A fetch is served from the file or, for records a
 * UserScan has read, from the phones it kept; a message goes from msgtmp into a configured area or
 * to an outer BBS's sysop. The last test runs the door's duplicate-phone check over the store,
 * which relies on globals that must be set before the call and cleared afterwards.
 */
#include "bbsstore.h"

#include "caller.h"
#include "casetable.h"
#include "field.h"
#include "flows.h"
#include "functies.h"
#include "jambase.h"
#include "scriptlink.h"
#include "tempdir.h"
#include "terminalsession.h"
#include "testsession.h"
#include "userscan.h"
#include "workstate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

using namespace host;

// The tests rely on the order of the appends: Sysop is record 0 and Jane Doe is record 1. Only
// area 3 is configured.
class BbsStoreTest : public ::testing::Test {
  protected:
    TempDir t;
    UserBase users;
    BbsIni ini;
    std::filesystem::path oldcwd;

    void SetUp() override {
        ASSERT_TRUE(UserBase::create(t.path("users.dat")));
        ASSERT_TRUE(users.open(t.path("users.dat")));
        ASSERT_EQ(users.append(makeuser("Sysop")), 0);
        ASSERT_EQ(users.append(makeuser("Jane Doe")), 1);
        ini.areas[3] = t.path("msgbase/area3");
        // msgtmp is read from the current directory, the node's.
        oldcwd = std::filesystem::current_path();
        std::filesystem::create_directory(t.path("node1"));
        std::filesystem::current_path(t.path("node1"));
    }
    // The working directory belongs to the whole process. Going back here leaves node1 before the
    // TempDir member is destroyed, and keeps later tests out of a directory that is gone.
    void TearDown() override { std::filesystem::current_path(oldcwd); }
};

// Records count from 0, so with two of them 2 is already past the end. The result is 1 for a
// record delivered and 0 for none.
TEST_F(BbsStoreTest, FetchesRecordsOfTheUserBase) {
    BbsStore store(users, ini);
    User u{};
    EXPECT_EQ(store.fetchuser(&u, 1), 1);
    EXPECT_STREQ(u.name, "Jane Doe");
    EXPECT_EQ(store.fetchuser(&u, 0), 1);
    EXPECT_STREQ(u.name, "Sysop");
    EXPECT_EQ(store.fetchuser(&u, 2), 0);
    EXPECT_EQ(store.fetchuser(&u, -1), 0);
}

TEST_F(BbsStoreTest, AFailedFetchLeavesTheBufferAlone) {
    BbsStore store(users, ini);
    User u = makeuser("Kept");
    EXPECT_EQ(store.fetchuser(&u, 5), 0);
    EXPECT_STREQ(u.name, "Kept");
    // Record 0 exists, so it is the null buffer that makes this fail.
    EXPECT_EQ(store.fetchuser(nullptr, 0), 0);
}

TEST_F(BbsStoreTest, ABaseBeyondSixteenBitsIsServedWholeAndCountedTo65535) {
    // 70000 records, sparse: only the last one has a name.
    constexpr std::uint32_t records = 70000;
    // Growing the file fills it with zeros, 70000 records of 1024 bytes, without writing them one
    // by one. The base opened in SetUp must notice the new size by itself.
    std::filesystem::resize_file(t.path("users.dat"), std::uint64_t{records} * 1024u);
    ASSERT_TRUE(users.write(records - 1, makeuser("Last One")));
    ASSERT_EQ(users.count(), records);
    BbsStore store(users, ini);
    User u{};
    // Record 69999 cut to sixteen bits would be 4463, which has no name, so the name proves that
    // the full number was used.
    ASSERT_EQ(store.fetchuser(&u, static_cast<std::int32_t>(records - 1)), 1);
    EXPECT_STREQ(u.name, "Last One");
    EXPECT_EQ(store.fetchuser(&u, 65535), 1);
    EXPECT_EQ(u.name[0], 0);
    EXPECT_EQ(store.fetchuser(&u, static_cast<std::int32_t>(records)), 0);

    // The count stops at 65535 instead of wrapping round: 65536 cut to sixteen bits would be 0,
    // and the base would look empty.
    const TestCase<std::uint32_t, std::uint16_t> cases[] = {
        {0, 0}, {2, 2}, {65535, 65535}, {65536, 65535}, {records, 65535}, {0xffffffffu, 65535}};
    for (const auto& c : cases)
        expectcase(doorusercount(c.input), c);
}

TEST_F(BbsStoreTest, PostsMsgtmpIntoTheConfiguredArea) {
    t.write("node1/msgtmp", "line one\nline two\n");
    BbsStore store(users, ini);
    store.postmsgfile("ORVANEL", "Sysop", "New-User Answers", 3, 1);
    store.postmsgfile("ORVANEL", "Sysop", "Nowhere", 9, 1); // no such area: nothing
    jam::BaseHeader h;
    std::vector<jam::Message> msgs;
    ASSERT_TRUE(jam::read(t.path("msgbase/area3"), h, msgs));
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].from, "ORVANEL");
    EXPECT_EQ(msgs[0].to, "Sysop");
    EXPECT_EQ(msgs[0].subject, "New-User Answers");
    // The message was posted with 1 as the last argument and carries the private bit.
    EXPECT_NE(msgs[0].attribute & jam::attr_private, 0u);
    // The line feeds of msgtmp are stored as carriage returns in the message base.
    EXPECT_EQ(msgs[0].text, "line one\rline two\r");
    EXPECT_FALSE(std::filesystem::exists(t.path("msgbase/area9.jhr")));
}

namespace {

// A BBS that records the mail it is given and answers as told.
class MailRecorder : public HostBbs {
  public:
    Mail answer = Mail::sent;
    // One entry for each call, with sender, subject and body joined by "|" so that one comparison
    // covers all three.
    std::vector<std::string> mailed;
    const char* name() const override { return "Recorder"; }
    bool read(const HostCaller&, BbsFields&, std::string*) override { return true; }
    bool write(const HostCaller&, const BbsFields&, const BbsFields&, std::string*) override {
        return true;
    }
    Mail mailsysop(const HostCaller&, const std::string& from, const std::string& subject,
                   const std::string& body, std::string* error) override {
        mailed.push_back(from + "|" + subject + "|" + body);
        // The reason is filled in only for a failure, the one answer that needs it.
        if (answer == Mail::failed) *error = "the tool said no";
        return answer;
    }
};

} // namespace

// The outer BBS's answer decides where the message ends up: sent leaves nothing behind, failed
// keeps it in the unsent list, and noroute falls back to the local area.
TEST_F(BbsStoreTest, UnderAnotherBbsMessagesGoToItsSysopAndAFailureIsKept) {
    t.write("node1/msgtmp", "line one\n");
    const struct {
        HostBbs::Mail answer;
        std::size_t posted, unsent;
    } cases[] = {
        {HostBbs::Mail::sent, 0, 0},
        {HostBbs::Mail::failed, 0, 1},
        {HostBbs::Mail::noroute, 1, 0}, // where the demo BBS would post it
    };
    for (const auto& c : cases) {
        // A new directory for each case starts both counts at zero. The text still comes from the
        // fixture's node1, the current directory, as no msgtmp is written here.
        TempDir bbs;
        std::filesystem::create_directory(bbs.path("node1"));
        BbsIni here = ini;
        here.areas[3] = bbs.path("msgbase/area3");
        CallerRecord record(users, 1, makeuser("Jane Doe"));
        BbsStore store(users, here);
        // The context's directory is where a message that failed is kept, and listunsent looks in
        // the same place below.
        store.attach(record, kept::Context{bbs.path(), 1, "Jane Doe"}, bbs.path("node1"));
        MailRecorder outer;
        outer.answer = c.answer;
        HostCaller who;
        store.usehost(&outer, &who);
        store.postmsgfile("ORVANEL", "Sysop", "New-User Answers", 3, 1);
        ASSERT_EQ(outer.mailed.size(), 1u);
        EXPECT_EQ(outer.mailed[0], "ORVANEL|New-User Answers|line one\n");
        jam::BaseHeader h;
        std::vector<jam::Message> msgs;
        // The result is not checked, because no base is expected after sent or failed; msgs then
        // stays empty and counts as 0.
        jam::read(bbs.path("msgbase/area3"), h, msgs);
        EXPECT_EQ(msgs.size(), c.posted) << static_cast<int>(c.answer);
        EXPECT_EQ(kept::listunsent(bbs.path()).size(), c.unsent) << static_cast<int>(c.answer);
    }
}

TEST_F(BbsStoreTest, TodayIsADate) {
    BbsStore store(users, ini);
    const Date d = store.today();
    EXPECT_GE(d.day, 1);
    EXPECT_LE(d.day, 31);
    EXPECT_GE(d.month, 1);
    EXPECT_LE(d.month, 12);
    EXPECT_LE(d.year, 99);
}

namespace {

User withphone(const std::string& name, const std::string& phone) {
    User u = makeuser(name);
    text::setfield(u.voicephone, phone);
    return u;
}

// A voice phone field full to its end, and the data phone right after it.
User damagedphone(const std::string& name, char digit) {
    User u = makeuser(name);
    // All sixteen bytes are digits, so the field has no terminator. Reading it as a C string would
    // run on into the data phone and give twenty digits instead of sixteen.
    std::memset(u.voicephone, digit, sizeof u.voicephone);
    std::memset(u.dataphone, digit, 4);
    return u;
}

} // namespace

TEST_F(BbsStoreTest, RecordsThePassReadComeFromItsPhonesAndLaterOnesFromTheFile) {
    ASSERT_TRUE(users.write(0, withphone("Sysop", "555-0000")));
    ASSERT_TRUE(users.write(1, damagedphone("Jane Doe", '5')));
    UserScan scan;
    // No record is called "Nobody", so the pass finds no caller and reads both records.
    scan.run(users, "Nobody");
    ASSERT_EQ(scan.count(), 2u);
    // Another node appends a caller after the pass.
    UserBase other;
    ASSERT_TRUE(other.open(t.path("users.dat")));
    ASSERT_EQ(other.append(withphone("Later", "030-777")), 2);

    BbsStore store(users, ini);
    store.usescan(&scan);
    for (std::int32_t i : {0, 1}) {
        User u;
        // Filling the buffer first shows up any byte that fetchuser leaves unwritten.
        std::memset(&u, 0xab, sizeof u); // whatever the door's buffer held
        ASSERT_EQ(store.fetchuser(&u, i), 1) << i;
        // A record from the pass carries the voice phone and is zero everywhere else, name
        // included. memcpy copies the full width because Jane Doe's phone has no terminator.
        User want{};
        std::memcpy(want.voicephone, scan.voicephone(static_cast<std::uint32_t>(i)).data(),
                    sizeof want.voicephone);
        EXPECT_EQ(std::memcmp(&u, &want, sizeof u), 0) << "record " << i;
    }
    User u{};
    // Record 2 lies beyond the two the pass counted, so it is read from the file and comes with
    // its name.
    ASSERT_EQ(store.fetchuser(&u, 2), 1);
    EXPECT_STREQ(u.name, "Later");
    EXPECT_STREQ(u.voicephone, "030-777");
    EXPECT_EQ(store.fetchuser(&u, 3), 0);
    EXPECT_EQ(store.fetchuser(&u, -1), 0);
    // Without a pass every record is the file's.
    store.usescan(nullptr);
    ASSERT_EQ(store.fetchuser(&u, 1), 1);
    EXPECT_STREQ(u.name, "Jane Doe");
}

// The door's duplicate-phone check on the terminal session over this store,
// as a new caller's run makes it: the pass of findcaller, the caller's
// record appended, and then other nodes' callers appended before the caller
// types a phone.
class DuplicateThroughTheStore : public BbsStoreTest {
  protected:
    void SetUp() override {
        BbsStoreTest::SetUp();
        door::resetworkstate();
        door::lng.setToDefaults();
    }
    // The session and the current user are globals pointing at a test's local objects. Clearing
    // them keeps the next test from following a pointer to something already destroyed.
    void TearDown() override {
        door::lng.ok = False; // the language record is never written from a test
        setsession(nullptr);
        curuser = nullptr;
        BbsStoreTest::TearDown();
    }
};

TEST_F(DuplicateThroughTheStore, KeptPhonesAndPhonesAddedSinceThePassAreFound) {
    ASSERT_TRUE(users.write(0, withphone("Sysop", "555-0000")));
    ASSERT_TRUE(users.write(1, damagedphone("Jane Doe", '5')));
    UserScan scan;
    User caller{};
    std::string error;
    // The caller is not in the base, so findcaller appends a record and returns its number, 2. The
    // same call fills the scan, which is why the two records appended next are unknown to it.
    ASSERT_EQ(findcaller(users, CallerName{"New Person", "", -1, false}, ini, Date{22, 12, 26},
                         caller, &error, &scan),
              2)
        << error;
    UserBase other;
    ASSERT_TRUE(other.open(t.path("users.dat")));
    ASSERT_EQ(other.append(withphone("Other Node", "030-777")), 3);
    ASSERT_EQ(other.append(damagedphone("Damaged Later", '6')), 4);

    // True means the phone counts as taken. The number must match over its whole field: fifteen
    // fives do not match the sixteen stored.
    const TestCase<std::string, bool> cases[] = {
        {"555-0000", true},            // kept by the pass
        {std::string(16, '5'), true},  // kept, a field without a terminator
        {std::string(15, '5'), false}, //   compared as a whole
        {"5555", false},               //   not spliced with the data phone
        {"030-777", true},             // added after the pass, read then
        {"030-77", false},
        {std::string(16, '6'), true}, // added, without a terminator
        {std::string(15, '6'), false},
        {"", true}, // the caller's own new record has none
        {"555-0001", false},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh door state, and the phone is set only after the reset.
        door::resetworkstate();
        text::setfield(door::answers.voicephone, c.input);
        BbsStore store(users, ini);
        store.usescan(&scan);
        curuser = &caller;
        // Taken after the other node's appends, the count is 5, so the check also goes through
        // records 3 and 4.
        usercount = doorusercount(users.count());
        ScriptLink link;
        TerminalSession session(link, store, TerminalOptions{});
        setsession(&session);
        door::duplicatephone();
        // Output still held by the session has to reach the link before it is searched below.
        session.flush();
        // The session ends with this pass of the loop, so the global must let go of it first.
        setsession(nullptr);
        // phone_unique at 0 means a duplicate was found. The message to the caller must agree with
        // it, so both are compared with the same expected value.
        expectcase(door::phone_unique == 0, c);
        EXPECT_EQ(link.output.find("That number already exists") != std::string::npos, c.expected)
            << c.input;
    }
}
