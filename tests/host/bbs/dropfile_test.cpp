// The drop files of every kind: what the door takes from each, how their
// kind is told, the directory search and the node, and the files a BBS
// (or someone else) may get wrong: lines missing, numbers too large, odd
// line ends, control characters in a name, no small regular file at all.
#include "dropfile.h"

#include "casetable.h"
#include "droptexts.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sys/stat.h>

using namespace host;

namespace {

constexpr std::int64_t most = INT64_MAX;

// What the door takes from a drop file.
struct Taken {
    DropKind kind;
    std::string realname, alias;
    long recordnumber, level;
    std::int64_t timeleftms;
    int emulation, node;
    std::string port, bbsname;
    long baud;
    bool socket;
    bool operator==(const Taken&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Taken& t) {
    return os << dropkindname(t.kind) << " name \"" << t.realname << "\" alias \"" << t.alias
              << "\" record " << t.recordnumber << " level " << t.level << " ms " << t.timeleftms
              << " emulation " << t.emulation << " node " << t.node << " port \"" << t.port
              << "\" bbs \"" << t.bbsname << "\" baud " << t.baud
              << (t.socket ? " socket" : " stdio");
}

Taken taken(const DropFile& d) {
    return {d.kind,      d.realname, d.alias, d.recordnumber, d.level, d.timeleftms,
            d.emulation, d.node,     d.port,  d.bbsname,      d.baud,  d.socket()};
}

// The drop file of a kind for the caller, as its lines.
std::vector<std::string> linesof(DropKind kind, const DropCaller& c = {}) {
    switch (kind) {
    case DropKind::door32: return door32lines(c, 2, 7);
    case DropKind::doorsys: return doorsyslines(c);
    case DropKind::dorinfo: return dorinfolines(c);
    case DropKind::chaintxt: return chainlines(c);
    }
    return {};
}

// The lines with line n (from 1) replaced by value.
std::vector<std::string> withline(std::vector<std::string> lines, int n, const std::string& value) {
    lines.at(static_cast<std::size_t>(n - 1)) = value;
    return lines;
}

// The first n lines.
std::vector<std::string> cut(std::vector<std::string> lines, std::size_t n) {
    lines.resize(n);
    return lines;
}

const DropKind kinds[] = {DropKind::door32, DropKind::doorsys, DropKind::dorinfo,
                          DropKind::chaintxt};

} // namespace

namespace host {
void PrintTo(DropKind kind, std::ostream* os) {
    *os << dropkindname(kind);
}
} // namespace host

TEST(DropFile, EachKindGivesTheCallerTheirTimeAndGraphicsMode) {
    const DropCaller jane; // Jane Doe, JD, record 7, level 50, 45 minutes, ANSI, node 2
    DropCaller mono = jane;
    mono.name = "Ann";
    mono.ansi = false;
    mono.minutes = 0;
    const std::int64_t m45 = 45 * 60000;
    const TestCase<std::string, Taken> cases[] = {
        {droptext(door32lines(jane, 2, 7)),
         {DropKind::door32, "Jane Doe", "JD", 7, 50, m45, 1, 2, "", "Test BBS 1.0", 38400, true}},
        {droptext(door32lines(mono)),
         {DropKind::door32, "Ann", "JD", 7, 50, -1, 0, 2, "", "Test BBS 1.0", 38400, false}},
        // Comm type 1 (serial) runs on standard I/O too.
        {droptext(door32lines(jane, 1, 3)),
         {DropKind::door32, "Jane Doe", "JD", 7, 50, m45, 1, 2, "", "Test BBS 1.0", 38400, false}},
        {droptext(doorsyslines(jane)),
         {DropKind::doorsys, "Jane Doe", "JD", 7, 50, m45, 1, 2, "COM0:", "", 38400, false}},
        {droptext(doorsyslines(mono)),
         {DropKind::doorsys, "Ann", "JD", 7, 50, -1, 0, 2, "COM0:", "", 38400, false}},
        // The short form: the lines up to the graphics mode only.
        {droptext(cut(doorsyslines(jane), 20)),
         {DropKind::doorsys, "Jane Doe", "", -1, 50, m45, 1, 2, "COM0:", "", 38400, false}},
        // A serial port is information only.
        {droptext(withline(doorsyslines(jane), 1, "COM2:")),
         {DropKind::doorsys, "Jane Doe", "JD", 7, 50, m45, 1, 2, "COM2:", "", 38400, false}},
        {droptext(dorinfolines(jane)),
         {DropKind::dorinfo, "Jane Doe", "", -1, 50, m45, 1, 0, "COM0", "Test BBS", 38400, false}},
        {droptext(dorinfolines(mono)),
         {DropKind::dorinfo, "Ann", "", -1, 50, -1, 0, 0, "COM0", "Test BBS", 38400, false}},
        {droptext(withline(dorinfolines(jane), 4, "COM1")),
         {DropKind::dorinfo, "Jane Doe", "", -1, 50, m45, 1, 0, "COM1", "Test BBS", 38400, false}},
        // Without the last line, which some BBSes leave out.
        {droptext(cut(dorinfolines(jane), 12)),
         {DropKind::dorinfo, "Jane Doe", "", -1, 50, m45, 1, 0, "COM0", "Test BBS", 38400, false}},
        // CHAIN.TXT names no node: its last line is a network system number.
        {droptext(chainlines(jane)),
         {DropKind::chaintxt, "Jane Doe", "JD", 7, 50, m45, 1, 0, "0", "Test BBS", 0, false}},
        {droptext(chainlines(mono)),
         {DropKind::chaintxt, "Ann", "JD", 7, 50, -1, 0, 0, "0", "Test BBS", 0, false}},
        {droptext(withline(chainlines(jane), 20, "38400")),
         {DropKind::chaintxt, "Jane Doe", "JD", 7, 50, m45, 1, 0, "0", "Test BBS", 38400, false}},
    };
    for (const auto& c : cases) {
        DropFile d;
        std::string error;
        ASSERT_TRUE(parsedropfile(c.expected.kind, c.input, d, &error)) << error;
        expectcase(taken(d), c);
        // The kind told by the text alone is the same.
        expectcase(dropkindbytext(c.input),
                   TestCase<std::string, std::optional<DropKind>>{c.input, c.expected.kind});
    }
}

TEST(DropFile, LineEndsDoNotChangeWhatIsTaken) {
    for (DropKind kind : kinds) {
        SCOPED_TRACE(dropkindname(kind));
        const auto lines = linesof(kind);
        DropFile first;
        ASSERT_TRUE(parsedropfile(kind, droptext(lines), first));
        std::string lastcut = droptext(lines, "\n");
        lastcut.pop_back();
        const std::string variants[] = {
            droptext(lines, "\n"),            // LF only
            lastcut,                          // no end to the last line
            droptext(lines) + "\x1a",         // a DOS end-of-file byte
            droptext(lines) + "\r\n\r\n\n\n", // blank lines after
            droptext(lines, " \t\r\n"),       // blanks at the line ends
            droptext(lines, "\r\n") + "\x1agarbage after the end",
        };
        for (const auto& text : variants) {
            DropFile d;
            std::string error;
            ASSERT_TRUE(parsedropfile(kind, text, d, &error)) << ::testing::PrintToString(text);
            EXPECT_EQ(taken(d), taken(first)) << ::testing::PrintToString(text);
        }
        // The end-of-file byte right after the last value.
        if (kind == DropKind::door32) {
            DropFile d;
            ASSERT_TRUE(parsedropfile(kind, lastcut + "\x1a", d));
            EXPECT_EQ(d.node, 2);
        }
        // CR alone does not end a line: the file is one line long.
        DropFile d;
        std::string error;
        EXPECT_FALSE(parsedropfile(kind, droptext(lines, "\r"), d, &error));
        EXPECT_NE(error.find(std::string(dropkindname(kind)) + " has 1 line, not the"),
                  std::string::npos)
            << error;
    }
}

TEST(DropFile, TheGraphicsModeOfEachKind) {
    struct Case {
        DropKind kind;
        std::string value;
        int emulation; // -1: refused
    } cases[] = {
        {DropKind::door32, "0", 0},          {DropKind::door32, "1", 1},
        {DropKind::door32, "2", 2},          {DropKind::door32, "3", 3},
        {DropKind::door32, "4", 0},          {DropKind::door32, "-1", 0},
        {DropKind::door32, "4294967297", 0}, // not ANSI by wrapping round
        {DropKind::door32, "ANSI", -1},      {DropKind::doorsys, "GR", 1},
        {DropKind::doorsys, "gr", 1},        {DropKind::doorsys, "RIP", 3},
        {DropKind::doorsys, "NG", 0},        {DropKind::doorsys, "7E", 0},
        {DropKind::doorsys, "", 0},          {DropKind::doorsys, "GRX", 0},
        {DropKind::dorinfo, "0", 0},         {DropKind::dorinfo, "1", 1},
        {DropKind::dorinfo, "2", 2},         {DropKind::dorinfo, "3", 3},
        {DropKind::dorinfo, "9", 0},         {DropKind::dorinfo, "Y", -1},
        {DropKind::chaintxt, "1", 1},        {DropKind::chaintxt, "0", 0},
        {DropKind::chaintxt, "2", 0},        {DropKind::chaintxt, "-1", 0},
        {DropKind::chaintxt, "yes", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(dropkindname(c.kind)) + " " + c.value);
        const int line = c.kind == DropKind::door32    ? 10
                         : c.kind == DropKind::doorsys ? 20
                         : c.kind == DropKind::dorinfo ? 10
                                                       : 14;
        DropFile d;
        std::string error;
        const bool ok =
            parsedropfile(c.kind, droptext(withline(linesof(c.kind), line, c.value)), d, &error);
        ASSERT_EQ(ok, c.emulation >= 0) << error;
        if (!ok) {
            EXPECT_NE(error.find("line " + std::to_string(line)), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(d.emulation, c.emulation);
        EXPECT_EQ(d.ansi(), c.emulation != 0);
    }
}

TEST(DropFile, ChainTxtSecondsMayHaveAFraction) {
    const TestCase<std::string, std::int64_t> cases[] = {
        {"1234.5", 1234500},
        {"   2700.00", 2700000},
        {"5.", 5000},
        {"0.5", 500},
        {"1234.56789", 1234567}, // milliseconds are enough
        {"+60", 60000},
        {"0", -1},
        {"0.00", -1},
        {"-5.00", -1},
        {"-0.5", -1},
        {std::to_string(LONG_MAX), most}, // no count wraps round
        {std::to_string(most / 1000 - 1) + ".999", (most / 1000 - 1) * 1000 + 999},
        {std::to_string(most / 1000) + ".999", most},
        {std::to_string(most / 1000 + 1), most},
        {"1e3", -2}, // refused (-2 here)
        {"12.3.4", -2},
        {".5", -2},
        {"", -2},
        {"12,50", -2},
        {"99999999999999999999", -2},
    };
    for (const auto& c : cases) {
        DropFile d;
        std::string error;
        const bool ok = parsedropfile(DropKind::chaintxt,
                                      droptext(withline(chainlines({}), 16, c.input)), d, &error);
        if (c.expected == -2) {
            EXPECT_FALSE(ok) << ::testing::PrintToString(c.input);
            EXPECT_NE(error.find("CHAIN.TXT line 16 (seconds left)"), std::string::npos) << error;
        } else {
            ASSERT_TRUE(ok) << error;
            expectcase(d.timeleftms, c);
        }
    }
}

TEST(DropFile, MissingLinesHugeNumbersAndControlCharactersInNames) {
    const std::string longmax = std::to_string(LONG_MAX), longmin = std::to_string(LONG_MIN);
    const std::string huge = std::string(5000, '9');
    // What the change makes of the file: refused with a reason, or taken.
    struct Case {
        DropKind kind;
        std::function<std::vector<std::string>(std::vector<std::string>)> change;
        std::string says; // refused: part of the reason; empty: taken
        std::function<bool(const DropFile&)> check = nullptr;
    };
    using L = std::vector<std::string>;
    auto set = [](int n, std::string v) { return [=](L l) { return withline(l, n, v); }; };
    auto keep = [](std::size_t n) { return [=](L l) { return cut(l, n); }; };
    const Case cases[] = {
        // One line short of the lines the door reads.
        {DropKind::door32, keep(10), "DOOR32.SYS has 10 lines, not the 11 the door reads"},
        {DropKind::doorsys, keep(19), "DOOR.SYS has 19 lines, not the 20 the door reads"},
        {DropKind::dorinfo, keep(11), "DORINFOn.DEF has 11 lines, not the 12 the door reads"},
        {DropKind::chaintxt, keep(15), "CHAIN.TXT has 15 lines, not the 16 the door reads"},
        {DropKind::door32, keep(0), "has 0 lines"},
        // Numbers no count can hold.
        {DropKind::door32, set(8, huge), "DOOR32.SYS line 8 (level) is out of range: 9999"},
        {DropKind::doorsys, set(15, huge), "DOOR.SYS line 15 (security level) is out of range"},
        {DropKind::dorinfo, set(11, huge), "DORINFOn.DEF line 11 (security level) is out of"},
        {DropKind::chaintxt, set(11, huge), "CHAIN.TXT line 11 (security level) is out of"},
        {DropKind::chaintxt, set(1, huge), "CHAIN.TXT line 1 (user number) is out of range"},
        {DropKind::door32, set(5, "-99999999999999999999"), "line 5 (record number) is out of"},
        {DropKind::doorsys, set(4, longmax), "DOOR.SYS node " + longmax + " is out of range"},
        {DropKind::door32, set(11, "10000"), "DOOR32.SYS node 10000 is out of range"},
        {DropKind::door32, set(1, longmax), "DOOR32.SYS comm type " + longmax + " is unknown"},
        {DropKind::doorsys, set(19, "45 minutes"), "DOOR.SYS line 19 (minutes left) is not a"},
        {DropKind::dorinfo, set(12, ""), "DORINFOn.DEF line 12 (minutes left) is not a number"},
        // The most minutes, and the fewest: no limit, or as good as none.
        {DropKind::door32, set(9, longmax), "", [](auto& d) { return d.timeleftms == most; }},
        {DropKind::doorsys, set(19, longmax), "", [](auto& d) { return d.timeleftms == most; }},
        {DropKind::dorinfo, set(12, longmin), "", [](auto& d) { return d.timeleftms == -1; }},
        {DropKind::door32, set(9, std::to_string(most / 60000)), "",
         [](auto& d) { return d.timeleftms == most / 60000 * 60000; }},
        {DropKind::door32, set(9, std::to_string(most / 60000 + 1)), "",
         [](auto& d) { return d.timeleftms == most; }},
        {DropKind::door32, set(5, longmin), "", [](auto& d) { return d.recordnumber == LONG_MIN; }},
        {DropKind::door32, set(2, longmin), "", [](auto& d) { return !d.socket(); }},
        // DOOR.SYS's record number is a help, not a need.
        {DropKind::doorsys, set(26, huge), "", [](auto& d) { return d.recordnumber == -1; }},
        {DropKind::doorsys, set(26, "-3"), "", [](auto& d) { return d.recordnumber == -1; }},
        // A name with a control character: refused, not cut about into
        // another caller's name.
        {DropKind::door32, set(6, "Ja\x1b[2Jne"), "DOOR32.SYS line 6 (real name) holds a control"},
        {DropKind::door32,
         set(7, "J\x01"
                "D"),
         "DOOR32.SYS line 7 (alias) holds a control character: JD"},
        {DropKind::doorsys, set(10, "Sys\x7fop"), "DOOR.SYS line 10 (caller's name) holds a"},
        {DropKind::doorsys, set(36, "J\tD"), "DOOR.SYS line 36 (alias) holds a control"},
        {DropKind::dorinfo, set(7, std::string("Ja\0ne", 5)), "line 7 (first name) holds a"},
        {DropKind::dorinfo, set(8, "D\roe"), "line 8 (last name) holds a control character"},
        {DropKind::chaintxt, set(2, "\x1b]0;x\x07"), "CHAIN.TXT line 2 (alias) holds a control"},
        {DropKind::chaintxt, set(3, "Jane\x0c"), "CHAIN.TXT line 3 (real name) holds a"},
        // What is only shown loses its control bytes.
        {DropKind::door32, set(4, "Evil\x1b[2J BBS"), "",
         [](auto& d) { return d.bbsname == "Evil[2J BBS"; }},
        {DropKind::doorsys, set(1, "COM0:\x07"), "", [](auto& d) { return d.port == "COM0:"; }},
        // DORINFOn.DEF: the whole name on the first line.
        {DropKind::dorinfo, set(8, ""), "", [](auto& d) { return d.realname == "Jane"; }},
        {DropKind::dorinfo, [](L l) { return withline(withline(l, 7, ""), 8, "Doe"); }, "",
         [](auto& d) { return d.realname == "Doe"; }},
    };
    for (const auto& c : cases) {
        const std::string text = droptext(c.change(linesof(c.kind)));
        SCOPED_TRACE(::testing::PrintToString(text.substr(0, 200)));
        DropFile d;
        std::string error;
        const bool ok = parsedropfile(c.kind, text, d, &error);
        ASSERT_EQ(ok, c.says.empty()) << error;
        if (ok) {
            EXPECT_TRUE(c.check(d)) << taken(d);
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_LT(error.size(), 200u) << "the reason is one short line";
            for (char ch : error)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << error;
        }
    }
}

TEST(DropFile, TheKindByName) {
    using Named = std::pair<std::optional<DropKind>, int>;
    const TestCase<std::string, Named> cases[] = {
        {"DOOR32.SYS", {DropKind::door32, -1}},    {"door32.sys", {DropKind::door32, -1}},
        {"Door.Sys", {DropKind::doorsys, -1}},     {"chain.TXT", {DropKind::chaintxt, -1}},
        {"DORINFO1.DEF", {DropKind::dorinfo, 1}},  {"dorinfo3.def", {DropKind::dorinfo, 3}},
        {"DORINFO9.DEF", {DropKind::dorinfo, 9}},  {"DORINFOA.DEF", {DropKind::dorinfo, 10}},
        {"dorinfoz.def", {DropKind::dorinfo, 35}}, {"DORINFO0.DEF", {DropKind::dorinfo, 0}},
        {"DORINFO#.DEF", {std::nullopt, -1}},      {"DORINFO10.DEF", {std::nullopt, -1}},
        {"DORINFO.DEF", {std::nullopt, -1}},       {"door.sys.bak", {std::nullopt, -1}},
        {"DOOR32.SYS ", {std::nullopt, -1}},       {"", {std::nullopt, -1}},
    };
    for (const auto& c : cases) {
        int node = -1;
        const auto kind = dropkindbyname(c.input, &node);
        expectcase(Named{kind, node}, c);
    }
}

TEST(DropFile, TheKindByText) {
    using Kind = std::optional<DropKind>;
    const TestCase<std::string, Kind> cases[] = {
        {droptext(door32lines({})), DropKind::door32},
        {droptext(cut(door32lines({}), 3)), DropKind::door32}, // to be refused for its lines
        {droptext(doorsyslines({})), DropKind::doorsys},
        {droptext(withline(doorsyslines({}), 1, "COM1")), DropKind::doorsys},
        {droptext(withline(doorsyslines({}), 1, "COM0:STDIO")), DropKind::doorsys},
        {droptext(dorinfolines({})), DropKind::dorinfo},
        {droptext(cut(dorinfolines({}), 12)), DropKind::dorinfo},
        {droptext(dorinfolines({})) + "\x1a", DropKind::dorinfo}, // 13 lines and the end
        {droptext(chainlines({})), DropKind::chaintxt},
        {droptext(withline(doorsyslines({}), 1, "COMPUTER")), std::nullopt},
        {"Hello, world\n", std::nullopt},
        {"", std::nullopt},
        {"\n\n\n", std::nullopt},
        {"\x1a" + droptext(door32lines({})), std::nullopt}, // nothing before the end
    };
    for (const auto& c : cases)
        expectcase(dropkindbytext(c.input), c);

    DropFile d;
    std::string error;
    EXPECT_FALSE(parsedropfile("Hello, world\nand more\n", d, &error));
    EXPECT_NE(error.find("cannot tell which drop file this is (2 lines, the first \"Hello, "
                         "world\"); the door reads DOOR32.SYS, DOOR.SYS, DORINFOn.DEF and "
                         "CHAIN.TXT"),
              std::string::npos)
        << error;
}

TEST(DropFile, ADirectoryIsSearchedInOrderWhateverTheCase) {
    // The files there (each holding its kind), the node given, the name of
    // the directory: the file read.
    struct Case {
        std::vector<std::string> files;
        int node;
        std::string dir;
        std::string chosen;
    } cases[] = {
        {{"chain.txt", "DORINFO1.DEF", "dorinfo3.def", "Door.Sys", "door32.sys"},
         3,
         "bbs",
         "door32.sys"},
        {{"chain.txt", "DORINFO1.DEF", "dorinfo3.def", "Door.Sys"}, 3, "bbs", "Door.Sys"},
        {{"chain.txt", "DORINFO1.DEF", "dorinfo3.def"}, 3, "bbs", "dorinfo3.def"},
        {{"chain.txt", "DORINFO1.DEF", "dorinfo3.def"}, 0, "bbs", "DORINFO1.DEF"},
        {{"chain.txt", "DORINFO1.DEF", "dorinfo3.def"}, 4, "bbs", "DORINFO1.DEF"},
        {{"chain.txt", "DORINFO1.DEF", "dorinfo3.def"}, 0, "node3", "dorinfo3.def"},
        {{"chain.txt", "DORINFO1.DEF", "dorinfo3.def"}, 0, "NODE3", "dorinfo3.def"},
        {{"chain.txt", "DORINFO1.DEF", "dorinfo3.def"}, 5, "node3", "DORINFO1.DEF"},
        {{"chain.txt", "dorinfoc.def"}, 12, "bbs", "dorinfoc.def"},
        {{"chain.txt", "dorinfo1.def"}, 36, "bbs", "dorinfo1.def"},
        {{"chain.txt", "DORINFO2.DEF"}, 0, "bbs", "chain.txt"},
        {{"CHAIN.TXT"}, 0, "bbs", "CHAIN.TXT"},
        // Of two names in different cases, the first in byte order.
        {{"door.sys", "DOOR.SYS"}, 0, "bbs", "DOOR.SYS"},
    };
    for (const auto& c : cases) {
        TempDir t;
        std::filesystem::create_directories(t.path(c.dir));
        for (const auto& f : c.files)
            t.write(c.dir + "/" + f, droptext(linesof(*dropkindbyname(f))));
        SCOPED_TRACE(c.dir + " node " + std::to_string(c.node) + " " +
                     ::testing::PrintToString(c.files));
        EXPECT_EQ(finddropfile(t.path(c.dir), c.node), t.path(c.dir + "/" + c.chosen));
        // The directory as given, with its '/' or without.
        DropFile d;
        std::string error;
        ASSERT_TRUE(readdropfile(t.path(c.dir) + "/", c.node, d, &error)) << error;
        EXPECT_EQ(std::filesystem::path(d.path).filename(), c.chosen);
        EXPECT_EQ(d.kind, *dropkindbyname(c.chosen));
    }
}

TEST(DropFile, AFileIsFoundByItsNameWhateverItsCase) {
    TempDir t;
    t.write("door32.sys", droptext(door32lines({})));
    t.write("mine.txt", droptext(chainlines({})));
    t.write("dorinfo7.def", droptext(door32lines({}))); // the name says DORINFO
    t.write("junk.dat", "Hello, world\n");
    DropFile d;
    std::string error;
    EXPECT_TRUE(readdropfile(t.path("DOOR32.SYS"), 0, d, &error)) << error;
    EXPECT_EQ(d.path, t.path("door32.sys"));
    EXPECT_EQ(d.realname, "Jane Doe");
    // A name of no kind: the kind its text says.
    EXPECT_TRUE(readdropfile(t.path("mine.txt"), 0, d, &error)) << error;
    EXPECT_EQ(d.kind, DropKind::chaintxt);
    // The name wins over the text.
    EXPECT_FALSE(readdropfile(t.path("dorinfo7.def"), 0, d, &error));
    EXPECT_NE(error.find("dorinfo7.def: DORINFOn.DEF has 11 lines, not the 12"), std::string::npos)
        << error;
    EXPECT_FALSE(readdropfile(t.path("junk.dat"), 0, d, &error));
    EXPECT_NE(error.find("junk.dat: cannot tell which drop file this is"), std::string::npos)
        << error;
    EXPECT_FALSE(readdropfile(t.path("DORINFO1.DEF"), 0, d, &error));
    EXPECT_NE(error.find("no drop file " + t.path("DORINFO1.DEF")), std::string::npos) << error;
    std::filesystem::create_directories(t.path("node4"));
    EXPECT_FALSE(readdropfile(t.path("node4"), 0, d, &error));
    EXPECT_NE(error.find("no drop file in " + t.path("node4") +
                         " (looked for DOOR32.SYS, DOOR.SYS, DORINFO4.DEF, DORINFO1.DEF, "
                         "CHAIN.TXT)"),
              std::string::npos)
        << error;
}

TEST(DropFile, TheNodeFromTheFileItsNameOrItsDirectory) {
    struct Case {
        std::string file; // in the directory named first
        std::string text;
        int given; // -n
        int file_node, dirnode, node;
    } cases[] = {
        {"bbs/DOOR32.SYS", droptext(door32lines({})), 0, 2, 0, 2},
        {"bbs/DOOR32.SYS", droptext(door32lines({})), 9, 2, 0, 9},
        {"node5/door32.sys", droptext(withline(door32lines({}), 11, "0")), 0, 0, 5, 5},
        {"node5/door32.sys", droptext(door32lines({})), 0, 2, 5, 2},
        {"node5/DOOR.SYS", droptext(doorsyslines({})), 0, 2, 5, 2},
        {"bbs/DORINFO3.DEF", droptext(dorinfolines({})), 0, 3, 0, 3},
        {"bbs/dorinfob.def", droptext(dorinfolines({})), 0, 11, 0, 11},
        {"node6/DORINFO3.DEF", droptext(dorinfolines({})), 0, 3, 6, 3},
        {"node6/DORINFO3.DEF", droptext(dorinfolines({})), 8, 3, 6, 8},
        // DORINFO1.DEF is what BBSes write for any node when they write one.
        {"bbs/DORINFO1.DEF", droptext(dorinfolines({})), 0, 0, 0, 1},
        {"node6/DORINFO1.DEF", droptext(dorinfolines({})), 0, 0, 6, 6},
        // CHAIN.TXT's last lines are no node.
        {"bbs/CHAIN.TXT", droptext(chainlines({})), 0, 0, 0, 1},
        {"Node12/CHAIN.TXT", droptext(chainlines({})), 0, 0, 12, 12},
        {"node12/CHAIN.TXT", droptext(chainlines({})), 4, 0, 12, 4},
        {"node/CHAIN.TXT", droptext(chainlines({})), 0, 0, 0, 1},
        {"node0/CHAIN.TXT", droptext(chainlines({})), 0, 0, 0, 1},
        {"node3x/CHAIN.TXT", droptext(chainlines({})), 0, 0, 0, 1},
        {"node10000/CHAIN.TXT", droptext(chainlines({})), 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " -n " + std::to_string(c.given));
        TempDir t;
        std::filesystem::create_directories(std::filesystem::path(t.path(c.file)).parent_path());
        t.write(c.file, c.text);
        DropFile d;
        std::string error;
        ASSERT_TRUE(readdropfile(t.path(c.file), c.given, d, &error)) << error;
        EXPECT_EQ(d.node, c.file_node);
        EXPECT_EQ(d.dirnode, c.dirnode);
        EXPECT_EQ(doornode(c.given, d), c.node);
    }
    // No drop file: -n, else 1.
    EXPECT_EQ(doornode(0, DropFile{}), 1);
    EXPECT_EQ(doornode(7, DropFile{}), 7);
}

TEST(DropFile, TheRecordsGraphicsModeFollowsTheDropFile) {
    constexpr std::uint32_t door = userflag_door, ansi = userflag_ansi;
    constexpr std::uint32_t g13 = 0x2000, g14 = 0x4000;
    struct Case {
        int emulation;
        std::uint32_t before, after;
    } cases[] = {
        {0, 0, 0},
        {0, ansi | door, door}, // offered the switch, and nothing else touched
        {0, g13 | g14 | ansi | 0x80000000u, 0x80000000u},
        {1, 0, ansi},
        {1, door, ansi | door},
        {1, ansi, ansi},
        {1, g13, g13}, // a graphics mode already: left as it is
        {2, g14 | door, g14 | door},
        {3, 0, ansi}, // RIP terminals show ANSI
    };
    for (const auto& c : cases) {
        DropFile d;
        d.emulation = c.emulation;
        EXPECT_EQ(d.terminalflags(c.before), c.after)
            << "emulation " << c.emulation << " flags " << std::hex << c.before;
    }
}

TEST(DropFile, OnlyASmallRegularFileIsRead) {
    TempDir t;
    const std::string sample = droptext(door32lines({}));
    // The sample padded with blank lines after its eleven to a given size.
    auto padded = [&](std::size_t size) {
        return sample + std::string(size - sample.size(), '\n');
    };
    t.write("exact.sys", padded(dropfilelimit));
    t.write("large.sys", padded(dropfilelimit + 1));
    t.write("65k.sys", padded(65 * 1024 + 1024));
    ASSERT_EQ(::mkfifo(t.path("fifo.sys").c_str(), 0600), 0);
    std::filesystem::create_directories(t.path("linked"));
    std::filesystem::create_symlink("/dev/zero", t.path("linked/DOOR32.SYS"));
    std::filesystem::create_directories(t.path("nested/door32.sys"));
    std::filesystem::create_directories(t.path("fifos"));
    ASSERT_EQ(::mkfifo(t.path("fifos/chain.txt").c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool ok;
        std::string says;
    } cases[] = {
        {t.path("exact.sys"), true, ""},
        {t.path("large.sys"), false, "larger than 65536 bytes"},
        {t.path("65k.sys"), false, "larger than 65536 bytes"},
        {"/dev/zero", false, "/dev/zero is not a regular file"},
        {t.path("fifo.sys"), false, "fifo.sys is not a regular file"}, // and not waited for
        {t.path("linked"), false, "DOOR32.SYS is not a regular file"},
        {t.path("fifos"), false, "chain.txt is not a regular file"},
        {t.path("nested/door32.sys"), false, "no drop file"}, // a directory, and none in it
        {t.path("nested"), false, "no drop file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        DropFile d;
        std::string error;
        EXPECT_EQ(readdropfile(c.path, 0, d, &error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(d.realname, "Jane Doe");
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

namespace {

// A copy of the fixture directory dir (tests/fixtures/bbs), for a test to
// change.
std::string fixturecopy(TempDir& t, const std::string& dir) {
    const std::string to = t.path(dir);
    std::filesystem::create_directories(to);
    std::filesystem::copy(std::string(ORV_BBSFIXTURES) + "/" + dir, to,
                          std::filesystem::copy_options::overwrite_existing |
                              std::filesystem::copy_options::recursive);
    return to;
}

} // namespace

TEST(DropFile, TheFilesRealBbsesWroteGiveTheCallerTheirLevelAndTime) {
    TempDir t;
    struct Case {
        std::string file;
        DropKind kind;
        std::string realname, alias;
        long level;
        std::int64_t timeleftms;
        int commtype;
        long handle;
        bool localwithhandle;
    } cases[] = {
        // WWIV: line 9 in seconds (480), which the CHAIN.TXT beside it
        // shows (570 and 590 seconds left); comm type 0 with its socket.
        {"wwiv/drop-door32-socket/door32.sys", DropKind::door32, "Anna De Vries", "ANNA DE VRIES",
         10, 480'000, 0, 6, true},
        {"wwiv/drop-stdio/door32.sys", DropKind::door32, "Anna De Vries", "ANNA DE VRIES", 10,
         480'000, 0, 6, true},
        {"wwiv/drop-door32-socket/chain.txt", DropKind::chaintxt, "Anna De Vries", "ANNA DE VRIES",
         10, 570'000, 0, -1, false},
        {"wwiv/drop-stdio/chain.txt", DropKind::chaintxt, "Anna De Vries", "ANNA DE VRIES", 10,
         590'000, 0, -1, false},
        // ENiGMA½: level 30 for a member of users, minutes, 2 and -1.
        {"enigma/drop-stdio/door32.sys", DropKind::door32, "Marieke Jansen", "mjansen", 30,
         546 * 60'000, 2, -1, false},
        {"enigma/drop-socket/door32.sys", DropKind::door32, "Karin Vos", "kvos", 30, 546 * 60'000,
         2, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string dir = std::filesystem::path(c.file).parent_path().string();
        const std::string copy = fixturecopy(t, dir);
        DropFile d;
        std::string why;
        ASSERT_TRUE(readdropfile(copy + "/" + std::filesystem::path(c.file).filename().string(), 0,
                                 d, &why))
            << why;
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.realname, c.realname);
        EXPECT_EQ(d.alias, c.alias);
        EXPECT_EQ(d.level, c.level);
        EXPECT_EQ(d.timeleftms, c.timeleftms);
        EXPECT_EQ(d.commtype, c.commtype);
        EXPECT_EQ(d.handle, c.handle);
        EXPECT_EQ(d.localwithhandle(), c.localwithhandle);
        EXPECT_FALSE(d.socket());
        EXPECT_EQ(d.timescalled, -1); // neither kind counts the calls
    }
    // WWIV's CHAIN.TXT has the last call's date on line 8, month first.
    DropFile chain;
    ASSERT_TRUE(readdropfile(fixturecopy(t, "wwiv/drop-stdio") + "/chain.txt", 0, chain));
    ASSERT_TRUE(chain.haslastcall);
    EXPECT_EQ(chain.lastcall.day, 2);
    EXPECT_EQ(chain.lastcall.month, 1);
    EXPECT_EQ(chain.lastcall.year, 27);
}

TEST(DropFile, Door32MinutesAreSecondsOnlyWhereWwivWroteThem) {
    TempDir t;
    const std::string dir = fixturecopy(t, "wwiv/drop-stdio");
    DropFile d;
    // Without the CHAIN.TXT beside it, line 9 is minutes, as DOOR32.SYS has it.
    std::filesystem::remove(dir + "/chain.txt");
    ASSERT_TRUE(readdropfile(dir + "/door32.sys", 0, d));
    EXPECT_EQ(d.timeleftms, 480 * 60'000);
    // Told so (bbs.ini's [host] kind = wwiv), seconds.
    d.timeleftinseconds();
    EXPECT_EQ(d.timeleftms, 480'000);
    // A CHAIN.TXT whose seconds are near 60 times line 9 says minutes.
    t.write("wwiv/drop-stdio/chain.txt", droptext(chainlines({.minutes = 480})));
    ASSERT_TRUE(readdropfile(dir + "/door32.sys", 0, d));
    EXPECT_EQ(d.timeleftms, 480 * 60'000);
    // Only DOOR32.SYS has the line: another kind is as it was.
    DropFile c;
    ASSERT_TRUE(readdropfile(dir + "/chain.txt", 0, c));
    const std::int64_t before = c.timeleftms;
    c.timeleftinseconds();
    EXPECT_EQ(c.timeleftms, before);
}

TEST(DropFile, DoorSysCountsTheCallsAndDatesTheLastOne) {
    DropFile d;
    std::vector<std::string> lines = doorsyslines({});
    ASSERT_TRUE(parsedropfile(DropKind::doorsys, droptext(lines), d));
    EXPECT_EQ(d.timescalled, 12);
    ASSERT_TRUE(d.haslastcall);
    EXPECT_EQ(d.lastcall.day, 16);
    EXPECT_EQ(d.lastcall.month, 4);
    EXPECT_EQ(d.lastcall.year, 24);
    // Lines that hold no count or no date say nothing, and fail nothing.
    const TestCase<std::pair<std::string, std::string>, bool> bad[] = {
        {{"many", "yesterday"}, false},
        {{"-3", "13/01/24"}, false},
        {{"", "04/32/24"}, false},
        {{"7", "04-16-24"}, true},
    };
    for (const auto& c : bad) {
        lines[15] = c.input.first;
        lines[16] = c.input.second;
        ASSERT_TRUE(parsedropfile(DropKind::doorsys, droptext(lines), d)) << c.input.first;
        EXPECT_EQ(d.timescalled >= 0, c.expected) << c.input.first;
        EXPECT_EQ(d.haslastcall, c.expected) << c.input.second;
    }
}
