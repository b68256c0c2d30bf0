// The terminal session against the headless host, door screen by door
// screen (and over random screens): the same door run, with the same answers, on both sessions; the
// terminal session's bytes go through libvterm (a real terminal emulator),
// and at every point where the door waits for the caller, and at the end,
// the emulator's screen and cursor must be the test session's grid. What a
// BBS client gets (CP437) must also keep to the escape sequences every BBS
// client renders.
//
// A caller without ANSI gets plain text until the switch to ANSI: no escape
// sequence at all. A BBS client (form feed clears) then shows the grid's
// text where the grid has it, colours aside; a modern terminal (form feed is
// a line feed) shows the same lines in the same order.
#include "argv.h"
#include "bbsescapes.h"
#include "cp437.h"
#include "door.h"
#include "field.h"
#include "functies.h"
#include "nullstore.h"
#include "scriptlink.h"
#include "tempdir.h"
#include "terminalsession.h"
#include "testsession.h"
#include "vtscreen.h"
#include "workstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

using namespace host;

namespace {

struct Snap {
    std::string what;
    unsigned char ch[25][80];
    std::uint8_t attr[25][80];
    int column, row;
    bool plain = false;    // the terminal session sent plain text then
    bool modelled = false; // it sent the update of its screen model
    std::size_t sent = 0;  // the bytes it had sent by then
};

// How the scripted caller answers.
struct Policy {
    bool yes = true;      // askyesno
    std::size_t pick = 0; // pickkey: the index of the key among the choices
    std::size_t maxasks = 60;
    bool noisy = false; // type slips, erase them, press cursor keys
};

const char* const answers[] = {
    "dorpsstraat 12", "1234ab", "utrecht", "Netherlands", "030-1234567", "Nightline",
    "555-1234",       "24h",    "2",       "Files",       "A friend",    "extra answer"};

// The headless host answering by the policy, keeping what it answered as
// the bytes a caller would type, and the screen at every wait.
class AutoSession : public TestSession {
  public:
    Policy policy;
    std::vector<std::string> typed;
    std::vector<Snap> snaps;

    void snap(const std::string& what) {
        Snap s;
        s.what = what;
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c) {
                s.ch[r - 1][c - 1] = cell(c, r).ch;
                s.attr[r - 1][c - 1] = cell(c, r).attr;
            }
        s.column = cursorcolumn;
        s.row = cursorrow;
        snaps.push_back(s);
    }
    void more() {
        if (typed.size() >= policy.maxasks) throw EarlyExit{}; // the caller hangs up
    }

    void text(std::string_view bytes) override {
        if (bytes.empty() || bytes.back() != '\t') return TestSession::text(bytes);
        TestSession::text(bytes.substr(0, bytes.size() - 1));
        snap("enter");
        more();
        typed.push_back(policy.noisy ? "x\x1b[B\r" : "\r");
        enter();
        TestSession::text("\t");
    }
    void askline(char* buffer, int maxlen, int mode) override {
        snap("line");
        more();
        std::string a;
        if (maxlen == 8)
            a = "15/06/67";
        else if (mode & askmode_password)
            a = "Secret1";
        else
            a = answers[typed.size() % std::size(answers)];
        line(a);
        std::string keys = a;
        if (policy.noisy && a.size() > 2)
            keys = a.substr(0, 1) + "q\x7f\x1b[D\x01" + a.substr(1) + "\x1b[24~";
        typed.push_back(keys + "\r");
        TestSession::askline(buffer, maxlen, mode);
    }
    char pickkey(const char* keys) override {
        snap("pick");
        more();
        const std::size_t n = std::strlen(keys);
        const char k = n ? keys[policy.pick % n] : '\r';
        key(k);
        typed.push_back(std::string(policy.noisy && k != '\r' ? "\x1b[11~" : "") + k);
        return TestSession::pickkey(keys);
    }
    int askyesno(int dflt) override {
        snap("yesno");
        more();
        key(policy.yes ? 'Y' : 'N');
        typed.push_back(policy.yes ? (policy.noisy ? "?y" : "Y") : "n");
        return TestSession::askyesno(dflt);
    }
};

class Store : public NullStore {
  public:
    std::vector<User> users;
    Date date;
    std::vector<std::string> subjects;
    int fetchuser(User* buffer, std::int32_t number) override {
        if (number < 0 || static_cast<std::size_t>(number) >= users.size()) return 0;
        *buffer = users[static_cast<std::size_t>(number)];
        return 1;
    }
    void postmsgfile(const char*, const char*, const char* subject, int, int) override {
        subjects.emplace_back(subject);
    }
    Date today() override { return date; }
    // The caller's record lives in the test: a save always succeeds.
    int saveuser(const User&) override { return 1; }
};

// The terminal session with the emulator's screen at every wait for input.
class SnapSession : public TerminalSession {
  public:
    SnapSession(ScriptLink& link, Store& store, const TerminalOptions& o, VtScreen& screen)
        : TerminalSession(link, store, o), link_(link), screen_(screen) {}
    std::vector<Snap> snaps;
    void snap(const std::string& what) {
        screen_.feed(std::string_view(link_.output).substr(fed_));
        fed_ = link_.output.size();
        Snap s;
        s.what = what;
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                const auto cell = screen_.pccell(c, r);
                s.ch[r - 1][c - 1] = cell.ch;
                s.attr[r - 1][c - 1] = cell.attr;
            }
        s.column = screen_.cursorx();
        s.row = screen_.cursory();
        s.plain = !encoder().ansi();
        s.modelled = encoder().modelling();
        s.sent = fed_;
        snaps.push_back(s);
    }

  protected:
    void beforeinput() override { snap("wait"); }

  private:
    ScriptLink& link_;
    VtScreen& screen_;
    std::size_t fed_ = 0;
};

std::string rowof(const Snap& s, int r) {
    std::string t(reinterpret_cast<const char*>(s.ch[r]), 80);
    while (!t.empty() && (t.back() == ' ' || t.back() == 0))
        t.pop_back();
    return t;
}

std::string bothscreens(const Snap& want, const Snap& got) {
    std::ostringstream d;
    d << "\nwant:\n";
    for (int r = 0; r < 25; ++r)
        d << "|" << text::toutf8(rowof(want, r)) << "\n";
    d << "got:\n";
    for (int r = 0; r < 25; ++r)
        d << "|" << text::toutf8(rowof(got, r)) << "\n";
    return d.str();
}

// Empty when the screens agree (in colour too unless plain); else where they
// differ, with both screens.
std::string difference(const Snap& want, const Snap& got, bool withcursor, bool plain) {
    std::ostringstream d;
    for (int r = 0; r < 25 && d.tellp() == 0; ++r)
        for (int c = 0; c < 80; ++c) {
            unsigned char a = want.ch[r][c], b = got.ch[r][c];
            if (a == 0) a = ' ';
            if (b == 0) b = ' ';
            const bool blank = a == ' ' || a == 0xFF;
            const std::uint8_t am = plain ? 0x00 : blank ? 0xF0 : 0xFF;
            if (a != b || (want.attr[r][c] & am) != (got.attr[r][c] & am)) {
                d << "cell " << c + 1 << "," << r + 1 << ": want '" << a << "'/" << std::hex
                  << int(want.attr[r][c]) << " got '" << b << "'/" << int(got.attr[r][c])
                  << std::dec;
                break;
            }
        }
    if (withcursor && d.tellp() == 0 && (want.column != got.column || want.row != got.row))
        d << "cursor: want " << want.column << "," << want.row << " got " << got.column << ","
          << got.row;
    if (d.tellp() == 0) return "";
    return d.str() + bothscreens(want, got);
}

// Empty when the screens hold the same lines of text in the same order, blank
// lines aside; else both screens.
std::string readsdifferently(const Snap& want, const Snap& got) {
    auto lines = [](const Snap& s) {
        std::vector<std::string> l;
        for (int r = 0; r < 25; ++r)
            if (std::string t = rowof(s, r); !t.empty()) l.push_back(t);
        return l;
    };
    if (lines(want) == lines(got)) return "";
    return "the lines differ" + bothscreens(want, got);
}

User newcaller(std::uint32_t flags) {
    User u = makeuser("New Caller");
    u.flags = flags;
    u.dateformat = 2;
    u.level = 10;
    u.firstlogin = Date{1, 2, 26};
    return u;
}

User completecaller() {
    User u = newcaller(userflag_ansi);
    text::setfield(u.password, "Secret1");
    text::setfield(u.country, "Netherlands");
    text::setfield(u.city, "Utrecht");
    text::setfield(u.address, "Dorpsstraat 12");
    text::setfield(u.zipcode, "1234AB");
    text::setfield(u.extraanswers, "Files | A friend");
    text::setfield(u.bbsdetails, "Nightline");
    text::setfield(u.voicephone, "030-1234567");
    text::setfield(u.dataphone, "555-1234");
    u.birthdate = Date{15, 6, 67};
    u.sex = 2;
    u.timescalled = 7;
    return u;
}

// A complete caller on the call that repeats the birth date.
User checkedcaller() {
    User u = completecaller();
    u.timescalled = 4;
    return u;
}

struct Scenario {
    const char* name;
    User caller;
    std::vector<std::string> args;
    Policy policy;
    bool language = true;
    const char* shows = nullptr; // a text the flow shows at some wait
};

class VtermDiff : public ::testing::TestWithParam<std::tuple<int, bool>> {
  protected:
    // The node's work directory, with the BBS directory below it.
    TempDir tmp;
    std::filesystem::path dir = tmp.root(), bbs = dir / "bbs";
    CurrentDir here{dir};

    void SetUp() override { std::filesystem::create_directory(bbs); }
    void TearDown() override { door::lng.ok = False; }
    void writelanguage(bool present) {
        std::filesystem::remove(bbs / "orvanel.lng");
        std::filesystem::remove(bbs / "ORVANEL.NEW");
        std::filesystem::remove(dir / "msgtmp");
        if (present) {
            door::lng.setToDefaults();
            std::ofstream out(bbs / "orvanel.lng", std::ios::binary);
            out.write(door::lng.data, Language::datasize);
        }
        door::lng.ok = False;
    }
    static int rundoor(std::vector<std::string> args) {
        args.insert(args.begin(), "ORVANEL");
        Argv argv(std::move(args));
        return door::main(argv.argc(), argv.argv());
    }
};

std::vector<Scenario> scenarios() {
    Policy no;
    no.yes = false;
    Policy second;
    second.pick = 1;
    Policy noisy;
    noisy.noisy = true;
    Policy third;
    third.pick = 2;
    third.yes = false;
    return {
        {"new caller, yes", newcaller(userflag_ansi), {"N"}, Policy{}},
        {"new caller, no", newcaller(userflag_ansi), {"N"}, no},
        {"new caller, typing slips", newcaller(userflag_ansi), {"N"}, noisy},
        {"ascii caller switches", newcaller(0), {"N"}, Policy{}},
        {"ascii caller declines", newcaller(0), {"N"}, no},
        {"complete caller", completecaller(), {"N"}, Policy{}},
        {"birth date check", checkedcaller(), {"N"}, Policy{}, true, "(DD/MM/YY)"},
        {"birth date check, slips", checkedcaller(), {"N"}, noisy, true, "(DD/MM/YY)"},
        {"information run", completecaller(), {"I"}, Policy{}},
        {"information run, second keys", completecaller(), {"I"}, second},
        {"information run, third keys", completecaller(), {"I"}, third},
        {"information run, slips", completecaller(), {"I"}, noisy},
        {"no argument", newcaller(userflag_ansi), {}, Policy{}},
        {"no language file", newcaller(userflag_ansi), {"N"}, Policy{}, false},
    };
}

TEST_P(VtermDiff, TerminalShowsWhatTheHeadlessHostShows) {
    const auto [index, utf8] = GetParam();
    const Scenario sc = scenarios()[static_cast<std::size_t>(index)];
    SCOPED_TRACE(sc.name);
    std::vector<User> others = {completecaller()};
    text::setfield(others[0].name, "Other Caller");

    // The headless host.
    writelanguage(sc.language);
    AutoSession ref;
    ref.policy = sc.policy;
    ref.users = {sc.caller, others[0]};
    ref.install(bbs.string());
    EXPECT_EQ(rundoor(sc.args), 0);
    ref.snap("end");
    const User refuser = ref.users[0];
    if (sc.shows != nullptr) {
        bool shown = false;
        for (const Snap& s : ref.snaps)
            for (int r = 0; r < 25; ++r)
                shown = shown || rowof(s, r).find(sc.shows) != std::string::npos;
        EXPECT_TRUE(shown) << "the flow did not show " << sc.shows;
    }
    const std::size_t refposts = ref.posts.size();
    setsession(nullptr);

    // The terminal session, typed at with the same answers.
    writelanguage(sc.language);
    ScriptLink link;
    for (const auto& t : ref.typed)
        link.data(t);
    Store store;
    store.users = {sc.caller, others[0]};
    store.date = ref.date;
    TerminalOptions o;
    o.charset = utf8 ? Charset::utf8 : Charset::cp437;
    // The caller's terminal: a BBS client for CP437, a modern terminal for
    // UTF-8.
    VtScreen screen(utf8 ? VtScreen::Bytes::utf8 : VtScreen::Bytes::cp437);
    screen.formfeedclears = !utf8;
    User caller = sc.caller;
    BbsConfig config{};
    std::vector<Snap> snaps;
    {
        SnapSession term(link, store, o, screen);
        setsession(&term);
        curuser = &caller;
        usercount = 2;
        std::string b = bbs.string();
        bbsdir = b.c_str();
        bbsconfig = &config;
        EXPECT_EQ(rundoor(sc.args), 0);
        term.flush();
        term.snap("end");
        // The hand-back's bytes count for the escapes below too.
        term.finish();
        setsession(nullptr);
        curuser = nullptr;

        ASSERT_EQ(term.snaps.size(), ref.snaps.size() + 0) << "waits for the caller differ";
        for (std::size_t i = 0; i < ref.snaps.size(); ++i) {
            const bool last = i + 1 == ref.snaps.size();
            const Snap& got = term.snaps[i];
            const std::string d = got.plain && utf8
                                      ? readsdifferently(ref.snaps[i], got)
                                      : difference(ref.snaps[i], got, !last, got.plain);
            ASSERT_EQ(d, "") << "screen " << i << " (" << ref.snaps[i].what << ")"
                             << (got.plain ? " in plain text" : "");
        }
        snaps = term.snaps;
    }
    // Every escape sequence of the whole run is one every BBS client renders.
    const std::vector<Escape> sent = escapes(link.output);
    if (!utf8) {
        EXPECT_EQ(outsidebbsset(sent), std::vector<std::string>{});
    }
    // Plain text until the caller accepts ANSI: the escapes start after the
    // echo of that yes, and never come to one who says no. (The first wait
    // of an ASCII caller's run is the offer.)
    const bool ascii = (sc.caller.flags & userflags_ansiscreen) == 0;
    ASSERT_FALSE(snaps.empty());
    EXPECT_EQ(snaps[0].plain, ascii);
    if (ascii) {
        ASSERT_EQ(ref.snaps[0].what, "yesno");
        if (sc.policy.yes) {
            ASSERT_FALSE(sent.empty());
            ASSERT_GE(sent.front().at, snaps[0].sent) << "an escape before the offer was answered";
            EXPECT_EQ(link.output.substr(snaps[0].sent, sent.front().at - snaps[0].sent), "Yes");
        } else {
            EXPECT_EQ(sent.size(), 0u);
        }
    } else {
        EXPECT_FALSE(sent.empty());
        // What was compared is the screen model's updates.
        for (const Snap& s : snaps)
            EXPECT_TRUE(s.modelled) << s.what;
    }
    // Going back to ASCII, the colours are reset once, and nothing else.
    const auto lastansi =
        std::find_if(snaps.rbegin(), snaps.rend(), [](const Snap& s) { return !s.plain; });
    if (lastansi != snaps.rend() && lastansi != snaps.rbegin()) {
        std::vector<std::string> after;
        for (const Escape& e : sent)
            if (e.at >= lastansi->sent) after.push_back(e.bytes);
        EXPECT_LE(after.size(), 1u);
        if (!after.empty()) {
            EXPECT_EQ(after.back(), "\x1b[0m");
        }
    }
    // The same run stored the same.
    EXPECT_EQ(std::memcmp(&caller, &refuser, sizeof caller), 0);
    EXPECT_EQ(store.subjects.size(), refposts);
    // Not a vacuous comparison: the door drew something.
    const Snap& end = ref.snaps.back();
    EXPECT_NE(std::string(reinterpret_cast<const char*>(end.ch), sizeof end.ch),
              std::string(sizeof end.ch, ' '));
}

INSTANTIATE_TEST_SUITE_P(Screens, VtermDiff,
                         ::testing::Combine(::testing::Range(0, 14), ::testing::Bool()));

// The door's drawing at random: text with line ends, clears and colour
// codes, cursor moves, attributes and erases, and now and then a wait for a
// key, before which beforewait is called.
void randomdoor(Session& s, unsigned seed, int waits, const std::function<void()>& beforewait) {
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char codes[] = {0x01, 0x02, 0x03, 0x06};
    for (int w = 0; w < waits; ++w) {
        for (int n = pick(12); n >= 0; --n) {
            switch (pick(9)) {
            case 0: s.movecursor(1 + pick(80), 1 + pick(25)); break;
            case 1: s.setattrib(pick(256)); break;
            case 2: s.clearline(); break;
            case 3:
                if (pick(4) == 0) s.text("\f");
                break;
            default: {
                std::string t;
                for (int k = pick(120); k > 0; --k) {
                    const int r = pick(40);
                    if (r == 0)
                        t += "\r\n";
                    else if (r == 1)
                        t += codes[pick(4)];
                    else
                        t += static_cast<char>(0x20 + pick(0xDF));
                }
                s.text(t);
            }
            }
        }
        beforewait();
        s.pickkey("a");
    }
}

TEST(VtermDiffRandom, RandomScreensShowAsOnTheHeadlessHost) {
    constexpr int waits = 40;
    for (const bool utf8 : {false, true})
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(::testing::Message() << (utf8 ? "UTF-8" : "CP437") << " seed " << seed);
            TestSession ref;
            std::vector<Snap> want;
            for (int i = 0; i < waits; ++i)
                ref.key('a');
            randomdoor(ref, seed, waits, [&] {
                Snap sn;
                for (int r = 1; r <= 25; ++r)
                    for (int c = 1; c <= 80; ++c) {
                        sn.ch[r - 1][c - 1] = ref.cell(c, r).ch;
                        sn.attr[r - 1][c - 1] = ref.cell(c, r).attr;
                    }
                sn.column = ref.cursorcolumn;
                sn.row = ref.cursorrow;
                want.push_back(sn);
            });

            ScriptLink link;
            for (int i = 0; i < waits; ++i)
                link.data("a");
            Store store;
            TerminalOptions o;
            o.charset = utf8 ? Charset::utf8 : Charset::cp437;
            VtScreen screen(utf8 ? VtScreen::Bytes::utf8 : VtScreen::Bytes::cp437);
            SnapSession term(link, store, o, screen);
            randomdoor(term, seed, waits, [] {});
            ASSERT_EQ(term.snaps.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_TRUE(term.snaps[i].modelled);
                ASSERT_EQ(difference(want[i], term.snaps[i], true, false), "") << "wait " << i;
            }
            if (!utf8) {
                EXPECT_EQ(outsidebbsset(escapes(link.output)), std::vector<std::string>{});
            }
        }
}

} // namespace
