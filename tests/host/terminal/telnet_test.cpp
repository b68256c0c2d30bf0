#include "telnet.h"

#include "casetable.h"

#include <gtest/gtest.h>

#include <utility>

using namespace host;

using namespace std::string_literals;

namespace {

constexpr unsigned char ttype = 24; // an option the door does not support

// IAC verb option, by name: "WILL 1", "DONT 31".
std::string cmd(const char* verb, unsigned char option) {
    const std::string v = verb;
    const unsigned char b = v == "WILL"   ? Telnet::will
                            : v == "WONT" ? Telnet::wont
                            : v == "DO"   ? Telnet::do_
                                          : Telnet::dont;
    return std::string{static_cast<char>(Telnet::iac), static_cast<char>(b),
                       static_cast<char>(option)};
}

// Negotiation bytes as names, "WILL 1 DO 31", so a failure reads; anything
// else shows as "?".
std::string names(std::string_view bytes) {
    std::string s;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned char v = static_cast<unsigned char>(bytes[i + 1]);
        const char* verb = v == Telnet::will   ? "WILL"
                           : v == Telnet::wont ? "WONT"
                           : v == Telnet::do_  ? "DO"
                           : v == Telnet::dont ? "DONT"
                                               : "?";
        if (static_cast<unsigned char>(bytes[i]) != Telnet::iac) verb = "?";
        if (!s.empty()) s += ' ';
        s += verb;
        s += ' ' + std::to_string(static_cast<unsigned char>(bytes[i + 2]));
    }
    if (i != bytes.size()) s += " ?";
    return s;
}

std::string events(const std::vector<Telnet::Event>& evs) {
    std::string s;
    for (const auto& e : evs) {
        if (!s.empty()) s += ' ';
        switch (e.kind) {
        case Telnet::Event::Window:
            s += "window " + std::to_string(e.columns) + "x" + std::to_string(e.rows);
            break;
        case Telnet::Event::EchoOff: s += "echo off"; break;
        case Telnet::Event::EchoOn: s += "echo on"; break;
        }
    }
    return s;
}

const char* statename(Telnet::Side s) {
    switch (s.state) {
    case Telnet::Q::No: return s.opposite ? "NO+" : "NO";
    case Telnet::Q::Yes: return s.opposite ? "YES+" : "YES";
    case Telnet::Q::WantNo: return s.opposite ? "WANTNO+" : "WANTNO";
    case Telnet::Q::WantYes: return s.opposite ? "WANTYES+" : "WANTYES";
    }
    return "?";
}

} // namespace

TEST(Telnet, CommandsAreTakenOutOfTheInput) {
    const TestCase<std::string, std::string> cases[] = {
        {"abc", "abc"},
        {"a\xFF\xFF"
         "b",
         "a\xFF"
         "b"}, // IAC IAC is 0xFF
        {"a\xFF\xFB\x01"
         "b",
         "ab"},                             // WILL ECHO
        {"\xFF\xFD\x03\xFF\xFE\x22x", "x"}, // DO, DONT
        {"a\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"
         "b"s,
         "ab"},                                    // NAWS never becomes keys
        {"\xFF\xFA\x18\xFF\xFFxyz\xFF\xF0q", "q"}, // IAC IAC inside SB
        {"a\xFF\xF1"
         "b",
         "ab"}, // NOP
        {"a\xFF\xF6"
         "b",
         "ab"},           // AYT
        {"\r\n", "\r\n"}, // left to the decoder
        {"\r\0"s, "\r\0"s},
        // A subnegotiation cut short by a command: dropped, the command
        // taken, and the typing after it kept.
        {"\xFF\xFA\x18xy\xFF\xFB\x01z", "z"},
        // One longer than any the door reads: dropped whole.
        {"\xFF\xFA\x18" + std::string(500, 'x') + "\xFF\xF0q", "q"},
    };
    for (const auto& c : cases) {
        Telnet t;
        Telnet::Output out;
        t.input(c.input, out);
        expectcase(out.data, c);
    }
}

TEST(Telnet, AFloodInsideASubnegotiationIsDroppedAndTheLineGoesOn) {
    // Megabytes that never end the subnegotiation, fed in reads as the link
    // gives them: nothing of it comes out, the state stays small, and a
    // window size and the typing after it are taken as usual.
    Telnet t;
    Telnet::Output out;
    t.input("\xFF\xFA\x1F"s, out);
    const std::string chunk(4096, 'x');
    for (int i = 0; i < 1024; ++i)
        t.input(chunk, out);
    t.input("\xFF\xF0"
            "a"
            "\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0"
            "b"s,
            out);
    EXPECT_EQ(out.data, "ab");
    EXPECT_EQ(out.events, (std::vector<Telnet::Event>{{Telnet::Event::Window, 80, 25}}));
}

TEST(Telnet, TheDoorsOffersAreSentOnce) {
    Telnet t;
    EXPECT_EQ(names(t.start()), "WILL 1 WILL 3 WILL 0 DO 0 DO 31");
    for (unsigned char o : {Telnet::echo, Telnet::sga, Telnet::binary})
        EXPECT_STREQ(statename(t.us(o)), "WANTYES") << int(o);
    for (unsigned char o : {Telnet::binary, Telnet::naws})
        EXPECT_STREQ(statename(t.him(o)), "WANTYES") << int(o);
    EXPECT_STREQ(statename(t.him(Telnet::echo)), "NO");
    // Asked already: not asked again.
    EXPECT_EQ(t.start(), "");
}

namespace {
struct Exchange {
    std::string reply, events;
    bool operator==(const Exchange&) const = default;
};
void PrintTo(const Exchange& e, std::ostream* os) {
    *os << "reply \"" << e.reply << "\" events \"" << e.events << "\"";
}
} // namespace

TEST(Telnet, TheClientsAnswersAreTakenAndNeverAnsweredTwice) {
    // Each input comes after the door's offers; the reply is what the door
    // sends back, by name.
    const TestCase<std::string, Exchange> cases[] = {
        // Agreement to the offers: no reply, or the two sides would loop.
        {cmd("DO", 1) + cmd("DO", 3) + cmd("DO", 0) + cmd("WILL", 0) + cmd("WILL", 31), {"", ""}},
        {cmd("DO", 1) + cmd("DO", 1) + cmd("DO", 1), {"", ""}}, // repeated: ignored
        {cmd("WILL", 31) + cmd("WILL", 31), {"", ""}},
        // The client refuses the door's echo: echo off, nothing sent.
        {cmd("DONT", 1), {"", "echo off"}},
        {cmd("DONT", 1) + cmd("DONT", 1), {"", "echo off"}},
        // Refused after it was agreed: acknowledged once.
        {cmd("DO", 1) + cmd("DONT", 1), {"WONT 1", "echo off"}},
        // Asked for again after a refusal: agreed.
        {cmd("DONT", 1) + cmd("DO", 1), {"WILL 1", "echo off echo on"}},
        {cmd("WONT", 31) + cmd("DONT", 0) + cmd("WONT", 0), {"", ""}},
        // The client offers to echo itself, or options the door has not:
        // refused, one reply per command.
        {cmd("WILL", 1), {"DONT 1", ""}},
        {cmd("WILL", ttype) + cmd("DO", ttype) + cmd("DO", Telnet::naws),
         {"DONT 24 WONT 24 WONT 31", ""}},
        {cmd("WILL", ttype) + cmd("WILL", ttype), {"DONT 24 DONT 24", ""}},
        {cmd("WONT", ttype) + cmd("DONT", ttype), {"", ""}}, // off already
        // The client's SGA, not asked for: taken, once.
        {cmd("WILL", 3) + cmd("WILL", 3), {"DO 3", ""}},
        // The window size, with and without the option agreed.
        {cmd("WILL", 31) + "\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"s, {"", "window 80x24"}},
        {"\xFF\xFA\x1F\x00\x84\x00\x2B\xFF\xF0"s, {"", "window 132x43"}},
        // A 255 in the sizes comes as IAC IAC.
        {"\xFF\xFA\x1F\x00\xFF\xFF\xFF\xFF\x18\xFF\xF0"s, {"", "window 255x65304"}},
        {"\xFF\xFA\x1F\x00\x00\x00\x00\xFF\xF0"s, {"", "window 0x0"}}, // not known
        // A NAWS of the wrong length, or cut short, is no size.
        {"\xFF\xFA\x1F\x00\x50\x00\xFF\xF0"s, {"", ""}},
        {"\xFF\xFA\x1F\x00\x50\x00\x18\x00\xFF\xF0"s, {"", ""}},
        {"\xFF\xFA\x1F\x00\x50\xFF\xFB\x01"s, {"DONT 1", ""}},
    };
    for (const auto& c : cases) {
        Telnet t;
        t.start();
        Telnet::Output out;
        t.input(c.input, out);
        EXPECT_EQ(out.data, "");
        expectcase(Exchange{names(out.reply), events(out.events)}, c);
    }
}

TEST(Telnet, StatesFollowTheQMethod) {
    // RFC 1143's table for one side, from each state, by what the client says.
    struct Case {
        const char* what;
        std::string setup; // from the door's offers
        std::string in;
        const char* us; // the door's ECHO afterwards
    } cases[] = {
        {"WANTYES, DO", "", cmd("DO", 1), "YES"},
        {"WANTYES, DONT", "", cmd("DONT", 1), "NO"},
        {"YES, DONT", cmd("DO", 1), cmd("DONT", 1), "NO"},
        {"NO, DO", cmd("DONT", 1), cmd("DO", 1), "YES"},
        {"NO, DONT", cmd("DONT", 1), cmd("DONT", 1), "NO"},
    };
    for (const auto& c : cases) {
        Telnet t;
        t.start();
        Telnet::Output out;
        t.input(c.setup, out);
        t.input(c.in, out);
        EXPECT_STREQ(statename(t.us(Telnet::echo)), c.us) << c.what;
    }

    // The door asks while an answer is awaited: the change is queued, and
    // carried out when the answer comes.
    Telnet t;
    std::string reply = t.start();
    reply.clear();
    t.askus(Telnet::echo, false, reply); // WANTYES: queue the opposite
    EXPECT_EQ(reply, "");
    EXPECT_STREQ(statename(t.us(Telnet::echo)), "WANTYES+");
    Telnet::Output out;
    t.input(cmd("DO", 1), out); // agreed, but the door now wants it off
    EXPECT_EQ(names(out.reply), "WONT 1");
    EXPECT_STREQ(statename(t.us(Telnet::echo)), "WANTNO");
    out = {};
    t.input(cmd("DONT", 1), out);
    EXPECT_EQ(out.reply, "");
    EXPECT_STREQ(statename(t.us(Telnet::echo)), "NO");
    // Asking for an option the door does not support sends nothing.
    t.askus(ttype, true, reply);
    t.askhim(Telnet::echo, true, reply);
    EXPECT_EQ(reply, "");
}

namespace {
// Runs the door's machine against a peer function until neither side has
// anything to say, at most rounds times; the number of rounds it took, or
// -1 when it did not come to rest.
template <class Peer> int converse(Telnet& door, Peer peer, int rounds = 50) {
    std::string todoor = peer(door.start());
    for (int i = 1; i <= rounds; ++i) {
        if (todoor.empty()) return i;
        Telnet::Output out;
        door.input(todoor, out);
        todoor = out.reply.empty() ? "" : peer(out.reply);
    }
    return -1;
}
} // namespace

namespace {
// Whether no option of m waits for an answer.
bool settled(const Telnet& m) {
    for (int o = 0; o < 256; ++o) {
        const auto opt = static_cast<unsigned char>(o);
        for (Telnet::Side side : {m.us(opt), m.him(opt)})
            if (side.state == Telnet::Q::WantNo || side.state == Telnet::Q::WantYes) return false;
    }
    return true;
}

// A peer that turns each command into another verb by the table.
auto rewriting(unsigned char forwill, unsigned char forwont, unsigned char fordo,
               unsigned char fordont) {
    return [=](const std::string& s) {
        std::string r = s;
        for (std::size_t i = 1; i < r.size(); i += 3) {
            const unsigned char v = static_cast<unsigned char>(r[i]);
            r[i] = static_cast<char>(v == Telnet::will   ? forwill
                                     : v == Telnet::wont ? forwont
                                     : v == Telnet::do_  ? fordo
                                                         : fordont);
        }
        return r;
    };
}
} // namespace

TEST(Telnet, NoPeerMakesTheNegotiationLoop) {
    {
        // A client following the same rules (this machine, which agrees to
        // less than a real client), with offers of its own: it would echo
        // itself, and tell its terminal type.
        Telnet client;
        std::string first;
        client.askus(Telnet::echo, true, first);
        client.askus(Telnet::sga, true, first);
        first += cmd("WILL", ttype);
        bool opened = false;
        auto peer = [&](const std::string& fromdoor) {
            Telnet::Output o;
            client.input(fromdoor, o);
            if (!std::exchange(opened, true)) return first + o.reply;
            return o.reply;
        };
        Telnet door;
        EXPECT_GT(converse(door, peer), 0);
        EXPECT_TRUE(settled(door));
        EXPECT_TRUE(settled(client));
        // Both sides agree on every option.
        for (int o = 0; o < 256; ++o) {
            const auto opt = static_cast<unsigned char>(o);
            EXPECT_EQ(door.us(opt), client.him(opt)) << o;
            EXPECT_EQ(door.him(opt), client.us(opt)) << o;
        }
        EXPECT_EQ(door.us(Telnet::sga).state, Telnet::Q::Yes);
        EXPECT_EQ(door.him(Telnet::sga).state, Telnet::Q::Yes);
        EXPECT_EQ(door.him(Telnet::echo).state, Telnet::Q::No); // never both echoing
    }
    {
        // A mirror: every byte the door sends comes straight back.
        Telnet door;
        EXPECT_GT(converse(door, [](const std::string& s) { return s; }), 0);
        EXPECT_TRUE(settled(door));
    }
    {
        // A peer that says the opposite of whatever it is told.
        Telnet door;
        EXPECT_GT(converse(door, rewriting(Telnet::dont, Telnet::do_, Telnet::wont, Telnet::will)),
                  0);
        EXPECT_TRUE(settled(door));
        EXPECT_EQ(door.us(Telnet::echo).state, Telnet::Q::No);
        EXPECT_EQ(door.him(Telnet::naws).state, Telnet::Q::No);
    }
    {
        // A peer that agrees to everything.
        Telnet door;
        EXPECT_EQ(converse(door, rewriting(Telnet::do_, Telnet::dont, Telnet::will, Telnet::wont)),
                  2);
        EXPECT_EQ(door.us(Telnet::echo).state, Telnet::Q::Yes);
        EXPECT_EQ(door.us(Telnet::binary).state, Telnet::Q::Yes);
        EXPECT_EQ(door.him(Telnet::binary).state, Telnet::Q::Yes);
        EXPECT_EQ(door.him(Telnet::naws).state, Telnet::Q::Yes);
    }
}

TEST(Telnet, InputSplitOverReadsGivesTheSameResult) {
    const std::string in = "a\xFF\xFA\x1F\x00\xFF\xFF\x00\x18\xFF\xF0"
                           "b\xFF\xFF"
                           "c\xFF\xFB\x01"
                           "d\xFF\xFE\x01"
                           "e\xFF\xFD\x18"
                           "f"s;
    for (std::size_t cut = 0; cut <= in.size(); ++cut) {
        for (std::size_t cut2 = cut; cut2 <= in.size(); ++cut2) {
            Telnet t;
            t.start();
            Telnet::Output out;
            t.input(in.substr(0, cut), out);
            t.input(in.substr(cut, cut2 - cut), out);
            t.input(in.substr(cut2), out);
            ASSERT_EQ(out.data, "ab\xFF"
                                "cdef")
                << cut << " " << cut2;
            ASSERT_EQ(names(out.reply), "DONT 1 WONT 24") << cut << " " << cut2;
            ASSERT_EQ(events(out.events), "window 255x24 echo off") << cut << " " << cut2;
        }
    }
}

TEST(Telnet, OutputDoublesIac) {
    EXPECT_EQ(telnetescape("a\xFF"
                           "b"),
              "a\xFF\xFF"
              "b");
    EXPECT_EQ(telnetescape("\xFF\xFF"), "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(telnetescape("plain"), "plain");
}
