// orvbbs: the demo BBS and sysop tool. It keeps a BBS directory (bbs.ini,
// users.dat, the message bases, orvanel.lng), logs callers on and off and
// runs the door for them, and shows the sysop what the door stored.
#pragma once

#include "bbsini.h"
#include "host.h"
#include "jambase.h"
#include "netaddress.h"
#include "nodelock.h"
#include "onlinelock.h"
#include "userbase.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class TerminalSession;

namespace orvbbs {

// Commands; each returns the process's exit status and reports problems on
// stderr (fail).
int init(const std::string& dir);
int call(const std::string& dir, const std::string& name, const std::vector<std::string>& args,
         bool ascii);
int users(const std::string& dir);
int user(const std::string& dir, const std::string& name);
int mail(const std::string& dir, int area); // area 0: every area
// Reports what is wrong in the BBS directory, one line each and a summary
// line, on stdout; with repair mends what it can. 0 when nothing is wrong
// or all of it was mended, 1 otherwise.
int check(const std::string& dir, bool repair);
// As check, the report into report instead of stdout.
int check(const std::string& dir, bool repair, std::string& report);

// The parts the commands are made of.

// Says on stderr what made a command fail ("orvbbs: " and what, one line)
// and returns the command's exit status for it, 1.
int fail(const std::string& what);

// The DOOR32.SYS of a call: user number from 0 (written from 1, as the
// drop file counts), name, level, emulation ANSI or ASCII, node, and the
// connection: standard I/O (comm type 0) for a call on this terminal, or a
// socket the door inherits (comm type 2 and its descriptor) for a caller
// on the network, as a BBS hands one over.
struct DropInfo {
    std::uint32_t usernumber = 0;
    std::string name;
    unsigned level = 0;
    bool ansi = true;
    unsigned node = 1;
    unsigned minutesleft = 60;
    int socket = -1; // -1: standard I/O
};
std::string door32sys(const DropInfo& d);

// What the door sends the caller: CP437 or UTF-8 bytes as given (--cp437,
// --utf8), or what the caller's terminal says it shows when asked
// (--charset auto).
enum class DoorCharset { cp437, utf8, probe };

// The door's command line: program, the BBS directory, the drop file, the
// descriptor of the node's lock that the door inherits (--node-lock-fd;
// none when nodelockfd is -1), the charset option (a local call gives the
// one of the sysop's locale, serve the probe unless told), then the door's
// arguments.
std::vector<std::string> doorcommand(const std::string& program, const std::string& dir,
                                     const std::string& dropfile, int nodelockfd,
                                     const std::vector<std::string>& args, DoorCharset charset);

// ---- orvbbs serve: the demo BBS that callers telnet to.

struct ServeOptions {
    std::string dir;
    HostPort listen{"127.0.0.1", 2323}; // --listen ADDR:PORT; port 0: any free one
    bool publicaddress = false;         // --public: listening beyond loopback is meant
    bool inetd = false;                 // --inetd: the one caller is on standard input
    // The door asks each caller's terminal which it shows; --cp437 or --utf8
    // sends those bytes to every caller.
    DoorCharset charset = DoorCharset::probe;
};
// Parses the words after "serve": [--listen ADDR:PORT] [--public] [--cp437 |
// --utf8] DIR, or --inetd [--cp437 | --utf8] DIR. A listening address other than loopback needs
// --public. False with a one-line reason in *error.
bool parseserve(const std::vector<std::string>& args, ServeOptions& out, std::string* error);
// Listens (or with --inetd takes the caller on standard input) and serves
// callers until SIGINT, SIGTERM or SIGHUP; each call is logged on standard
// output. 0 when it stopped as asked; 1 when it could not start.
int serve(const ServeOptions& o);

// What the logon asks of the BBS around it: the rules for the place the
// caller comes from (serve's logon guard) and who is on line.
class LogonGate {
  public:
    virtual ~LogonGate() = default;
    // A wrong password typed for the record called name: logged (never what
    // was typed), and the milliseconds to wait before it is answered.
    virtual std::uint32_t wrongpassword(std::string_view name) = 0;
    // The right password: the next failure waits the first delay again.
    virtual void rightpassword() = 0;
    // Whether this caller may make a new record now (nothing counted)...
    virtual bool maynewcaller() = 0;
    // ...and counting the one about to be made: false when there may be no more.
    virtual bool takenewcaller() = 0;
    // Holds record number as on line for this call: OnLine when another
    // call holds it already.
    virtual OnlineLock::Take holdonline(std::uint32_t number, std::string* error) = 0;
};

// The door's texts the logon asks a new password with, and the name the
// door's messages go to (which no new caller may take); from orvanel.lng
// when it can be read, the door's defaults otherwise.
struct LogonTexts {
    std::string password = "What is your password?";
    std::string again = "Please enter again:";
    std::string mismatch = "Passwords do not match!";
    std::string receiver = "Sysop";
    static LogonTexts from(const std::string& dir);
};

// The logon of a caller who telnets in: the name; for a new one (once the
// caller says so) a password typed twice, as the door asks it (at most 10
// characters, not shown), before any record is made; for a record the
// password, three tries, each wrong one answered after the gate's delay.
// A record without a password cannot log on. What the caller types is
// echoed by the session, a password as '*'; it is never logged.
struct Login {
    enum class End {
        LoggedOn,
        WrongPassword, // three wrong passwords
        NoName,        // three names that could not be used, or none
        NoPassword,    // the record has no password
        NoNewPassword, // a new caller who set no password
        NoNewCallers,  // no more new callers from the caller's address now
        OnLine,        // the caller is on line already
        Gone,          // the session ended the run: session.ended() says why
        Failed,        // the user base failed: why
    } end = End::Gone;
    std::uint32_t number = 0;
    User record{};
    bool newcaller = false;
    std::string why;
};
Login login(TerminalSession& session, UserBase& users, const BbsIni& ini, Date today,
            LogonGate& gate, const LogonTexts& texts = {});
// After the interview: whether the caller wants to see their answers (the
// door with I). False for no, or when the session ended the run.
bool offerinfo(TerminalSession& session);

// ---- A call, as orvbbs call and orvbbs serve make it.

// The BBS directory given on the command line, absolute and without a
// trailing '/': the door runs in a node directory.
std::string absolutedir(const std::string& given);
// Whether the BBS directory dir may be used: owned by the user running
// (root may use another user's) and writable by no group nor others
// (fileio/ownership.h). False with the refusal line in *error. A directory
// that is not there is left to the step that needs it to say so.
bool trustedbbsdir(const std::string& dir, std::string* error = nullptr);
// The door a call runs: the orvanel in the directory of this program; ""
// when this program's own path cannot be read.
std::string doorprogram();
// A node taken for a call: its number, its directory (nodeN of the BBS
// directory) and its lock, held while this lives.
struct Node {
    unsigned number = 0;
    std::string dir;
    NodeLock lock;
};
// Takes the first free node of 1 to last: its directory made when missing,
// its lock taken without waiting. False with the reason in *error; *busy
// (when given) then says whether every node was in use.
bool takenode(const std::string& dir, unsigned last, Node& node, bool* busy = nullptr,
              std::string* error = nullptr);
// Writes drop as node's DOOR32.SYS, a new file of the data mode in place of
// whatever was there (a planted symlink included): its path, or "" with the
// reason in *error.
std::string writedropfile(const Node& node, const DropInfo& drop, std::string* error = nullptr);
// Runs the door (doorcommand) in node's directory and waits for it; its wait
// status, or -1 when it cannot be started. The door inherits the node's
// lock and, when socket is not -1, that descriptor. It starts with SIGINT,
// SIGQUIT and SIGHUP at their defaults; what this process does with them
// meanwhile is its caller's choice.
int rundoor(const std::string& program, const std::string& dir, const std::string& dropfile,
            const Node& node, const std::vector<std::string>& args, DoorCharset charset,
            int socket = -1);
// What went wrong in a door's run by its wait status; "" when it ended
// with status 0.
std::string doorfailure(int status, const std::string& program);

// Today as the user record keeps dates.
Date datefrom(std::time_t t);
// The record of a caller logging on for the first time.
User newcaller(std::string_view name, const BbsIni& ini, Date today, bool ansi);
// A typed name as the user base keeps it: a CP437 no-break space (0xFF)
// counts as a blank, a run of blanks is one, and there are none at the
// start or the end.
std::string normalname(std::string_view typed);
// Why name cannot be a caller's name, or "" when it can.
std::string badname(std::string_view name);
// The record number of the caller called name, a new record (newcaller)
// for a first call: searched and appended under the user base's append
// lock, so two first calls of one caller at once make one record. -1 when
// the base fails, with the reason in *error.
std::int64_t logon(UserBase& users, std::string_view name, const BbsIni& ini, Date today, bool ansi,
                   std::string* error = nullptr);
// The node directories (nodeN) of the BBS directory dir, in name order.
std::vector<std::string> nodedirs(const std::string& dir);
// What earlier runs kept for the sysop (pending caller records in the node
// directories, unsent messages and report blocks), one finding each; with
// repair, applied and sent.
struct KeptFinding {
    std::string what;
    bool repaired = false;
    std::string how; // what was done, or why nothing could be
};
std::vector<KeptFinding> keptfindings(const std::string& dir, const BbsIni& ini, bool repair);
// Counts the call in the record: one more call, last called today.
void logoff(User& u, Date today);

// Bytes of a record or message as the sysop's terminal may show them:
// printable ASCII as it stands, CP437 bytes 0x80-0xFF as the UTF-8 of
// their glyphs, control bytes (0x00-0x1F, 0x7F) and the backslash escaped
// as \xNN and \\, so nothing reaches the terminal as a control.
// With showglyphs off (a terminal that is not UTF-8, where the bytes of
// UTF-8 could be taken for C1 controls), 0x80-0xFF are escaped as well.
std::string printable(std::string_view bytes);
extern bool showglyphs; // on unless orvbbs's own terminal is not UTF-8
// Every field of a record, one "field: value" line each. The password is
// only said to be set or empty.
std::string describeuser(const User& u, std::uint32_t number);
// One line of the user list.
std::string userline(const User& u, std::uint32_t number);
// A language file cut short made whole: every field the bytes hold whole is
// kept, and so is a text or number cut after its terminator; every other
// field is the default.
std::string mendlanguage(std::string_view bytes);
// A message's header lines and its text, CR line ends shown as lines.
std::string describemessage(const jam::Message& m);
// The line that stands for a message that cannot be read whole:
// "message 7: damaged (text cut off)".
std::string damagedline(const jam::Damage& d);

} // namespace orvbbs

} // namespace host
