// The host services: everything the door may use of the BBS it runs in.
//
// The door sees the caller's terminal, the user base, the message base and
// the clock only through these functions and data items. Each call is passed
// to the current session (see session.h): the terminal session for a real
// caller, the test session in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A date as the user record keeps it: day, month, two-digit year.
struct Date {
    std::uint8_t day;
    std::uint8_t month;
    std::uint8_t year;
};
static_assert(sizeof(Date) == 3);

// The user record: 1024 bytes, each named field at its fixed offset, unnamed
// bytes zero. A string field holds zero-terminated text; its capacity is the
// distance to the next named field, terminator included.
struct User {
    std::uint8_t reserved0[0x004];
    char name[0x04c - 0x004];         // 72
    char password[0x060 - 0x04c];     // 20
    std::uint16_t level;              // 0x060
    char country[0x096 - 0x062];      // 52
    char city[0x0e3 - 0x096];         // 77
    char address[0x116 - 0x0e3];      // 51
    char zipcode[0x149 - 0x116];      // 51
    char extraanswers[0x17c - 0x149]; // 51
    char bbsdetails[0x1f1 - 0x17c];   // 117
    Date birthdate;                   // 0x1f1
    char voicephone[0x204 - 0x1f4];   // 16
    char dataphone[0x224 - 0x204];    // 32
    std::uint8_t sex;                 // 0x224: 0 not given, 1 male, 2 female
    std::uint8_t dateformat;          // 0x225: 2 day first, 0 month first
    std::uint8_t reserved1[0x238 - 0x226];
    std::uint32_t timescalled; // 0x238
    std::uint8_t reserved2[0x240 - 0x23c];
    std::uint32_t kbdownloaded; // 0x240
    std::uint8_t reserved3[0x248 - 0x244];
    std::uint32_t kbuploaded; // 0x248
    std::uint32_t msgsposted; // 0x24c
    Date lastcalldate;        // 0x250
    std::uint8_t reserved4[0x260 - 0x253];
    std::uint32_t flags; // 0x260: bit 1 ANSI, bits 13 and 14 other graphics modes
    std::uint8_t reserved5[0x360 - 0x264];
    std::uint32_t timeused; // 0x360, minutes
    std::uint8_t reserved6[0x371 - 0x364];
    Date firstlogin; // 0x371
    std::uint8_t reserved7[0x400 - 0x374];
};
static_assert(sizeof(User) == 1024);
static_assert(offsetof(User, level) == 0x060 && offsetof(User, country) == 0x062);
static_assert(offsetof(User, birthdate) == 0x1f1 && offsetof(User, voicephone) == 0x1f4);
static_assert(offsetof(User, sex) == 0x224 && offsetof(User, timescalled) == 0x238);
static_assert(offsetof(User, lastcalldate) == 0x250 && offsetof(User, flags) == 0x260);
static_assert(offsetof(User, timeused) == 0x360 && offsetof(User, firstlogin) == 0x371);

// User flags the door knows.
inline constexpr std::uint32_t userflag_ansi = 0x0002;
inline constexpr std::uint32_t userflag_door = 0x0008;
inline constexpr std::uint32_t userflag_graphics = 0x2000 | 0x4000;
// Any of these: the caller's terminal takes ANSI, and the door draws with it.
inline constexpr std::uint32_t userflags_ansiscreen = userflag_ansi | userflag_graphics;

// The host's configuration record; the door reads only dateorder.
struct BbsConfig {
    std::uint8_t reserved[0x1ba];
    std::int16_t dateorder; // 1 day first, 0 month first
};
static_assert(offsetof(BbsConfig, dateorder) == 0x1ba);

// askline modes.
inline constexpr int askmode_plain = 0;
inline constexpr int askmode_capitalise = 1;
inline constexpr int askmode_upper = 2;
inline constexpr int askmode_password = 0x40;

// Thrown to end the door's run from any depth: by the door's early exit and
// by the host when the caller hangs up or times out. door::main catches it
// and gives the host 0.
struct EarlyExit {};

// Host data items, set by the session before the door runs.
extern User* curuser;
extern std::uint16_t usercount;
extern const char* bbsdir; // absolute, trailing '/' optional
extern BbsConfig* bbsconfig;
// The BBS that runs the door keeps the caller's password, not the door's
// record: the door neither asks for it nor stores it, and a caller who
// wants another one asks the sysop.
extern bool passwordbybbs;

// Shows formatted text at the cursor. Bytes in the result: 0x0c clears the
// screen, a final 0x09 waits for ENTER, 0x01, 0x02, 0x03 and 0x06 switch to
// colours 1, 2, 3 and 6, '\n' starts a new line.
void showtext(const char* format, ...) __attribute__((format(printf, 1, 2)));
void movecursor(int column, int row); // from 1
void setcolour(int colour);           // 1..7, see palette.h
void setattrib(int attribute);        // PC attribute byte
void clearline();                     // blanks from the cursor to the end of the line
// Reads a line of at most maxlen characters into buffer, which holds
// maxlen + 1 bytes. mode: askmode_*, 0x40 may be combined with the others.
void askline(char* buffer, int maxlen, int mode);
// Waits for one of the keys in keys ("\r" is ENTER; letters in either case);
// returns the key as it stands in keys.
char pickkey(const char* keys);
// Reads yes or no; nonzero is yes. dflt 1: ENTER means yes.
int askyesno(int dflt);
void waitms(std::uint32_t ms);
// Copies user record number (from 0) into buffer; 0 when there is none.
int fetchuser(User* buffer, std::int32_t number);
// Posts the file "msgtmp" in the current directory as a message; flag 1 makes
// it private.
void postmsgfile(const char* from, const char* to, const char* subject, int area, int flag);
// Nonzero when an answer may start with c: letters and digits.
int validfirstchar(char c);
// Today's date on the session's clock (year as two digits).
Date hosttoday();
// The time of day on the session's clock.
struct TimeOfDay {
    std::uint8_t hour, minute, second;
};
TimeOfDay hosttime();

// What the run came to, told by the door as it happens, for the one line
// the host writes to the sysop log at the end of every run. The host itself
// knows a hang-up, the idle limit, the end of the caller's time and which
// fields of the record the run changed; the door tells what only it knows.
inline constexpr int runnote_nolanguage = 0x01;     // orvanel.lng missing or unreadable
inline constexpr int runnote_declinedansi = 0x02;   // no to the switch to ANSI
inline constexpr int runnote_dobpassed = 0x04;      // the birth-date check: the right date
inline constexpr int runnote_dobfailed = 0x08;      // a wrong date: downgraded
inline constexpr int runnote_dobleft = 0x10;        // left with the check on the screen
inline constexpr int runnote_interviewed = 0x20;    // the interview ran to its goodbye
inline constexpr int runnote_nothingmissing = 0x40; // the record lacked nothing
inline constexpr int runnote_infoscreen = 0x80;     // the information screen ran to its end
void noterun(int note);

// Files and the record, written so that nothing is lost. Every write of the
// door goes through these; each is nonzero when it did its work.
//
// Writes curuser to the user base now, synced, changing only what this run
// changed: the answers are safe before a report says they are there. When
// it cannot, the host keeps the changes for the next run on this node and
// says so in the sysop log.
int saveuser();
// Replaces the file path (relative to the current directory) with the n
// bytes: a new file, never written through a symlink, never seen half
// written (msgtmp).
int writefile(const char* path, const char* bytes, std::size_t n);
// Appends the n bytes to the file path in one write under its lock. When it
// cannot (a lock held too long, a full disk), the bytes are kept for the
// sysop under a name of their own and the sysop log says where
// (ORVANEL.NEW).
int appendreport(const char* path, const char* bytes, std::size_t n);
// Appends the n bytes to the file path under its lock; nothing is kept when
// it cannot (the door's own small files).
int appendfile(const char* path, const char* bytes, std::size_t n);
// Rewrites the door's small file path under its lock: edit gets the file's
// bytes (empty when there is none) and arg, and returns the new bytes, which
// replace the file whole (as writefile). Nonzero when it did its work.
int rewritefile(const char* path, std::string (*edit)(std::string_view old, void* arg), void* arg);
// Keeps a message or a report block that is not to be sent, because why
// (for example the caller's record could not be saved), for the sysop under
// a name of its own, and says so in the sysop log.
void keepmessage(const char* from, const char* to, const char* subject, int area, const char* bytes,
                 std::size_t n, const char* why);
void keepreport(const char* path, const char* bytes, std::size_t n, const char* why);
