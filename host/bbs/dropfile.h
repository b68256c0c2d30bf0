// The drop files a BBS writes for a door, read into one shape. Lines end in
// CR LF or LF; a DOS end-of-file byte (0x1A) ends the text. The lines read:
//
//   DOOR32.SYS (11 lines)   1 comm type (0 local/stdio, 1 serial, 2 socket),
//                           2 comm or socket handle, 3 baud, 4 BBS name,
//                           5 user record number, 6 real name, 7 alias,
//                           8 security level, 9 minutes left, 10 emulation
//                           (0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP), 11 node
//   DOOR.SYS (52 lines; 20  1 port (COM0: local), 2 baud, 4 node, 10 the
//   read, the rest when     caller's full name, 15 security level,
//   there)                  16 times called, 17 last date called
//                           (MM/DD/YY), 19 minutes left, 20 graphics (GR
//                           ANSI, RIP, NG none, 7E 7-bit), 26 user record
//                           number, 36 alias
//   DORINFOn.DEF (13 lines; 1 BBS name, 4 port (COM0 local), 5 baud,
//   12 read)                7 first name, 8 last name, 10 graphics
//                           (0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP), 11 security
//                           level, 12 minutes left
//   CHAIN.TXT (WWIV, about  1 user number, 2 alias, 3 real name, 8 last
//   32 lines; 16 read)      date called (MM/DD/YY), 11 security
//                           level, 14 ANSI (1 or 0), 16 seconds left (may
//                           have a fraction: "1234.50"), 20 baud (KB for a
//                           local logon), 21 port, 22 BBS name
//
// The port and baud lines are information only: the door's I/O is its
// standard I/O, or the socket a DOOR32.SYS names. CHAIN.TXT names no node
// (its last lines are a network system number). The times called and the
// last date called are information too: a line that holds no count or no
// date leaves them unknown, never fails the file.
//
// WWIV writes DOOR32.SYS line 9 in seconds (60 times its minutes left) and
// comm type 0 with its caller's socket on line 2, whatever its exec mode;
// it writes CHAIN.TXT beside it, whose line 16 has the seconds left.
#pragma once

#include "host.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class DropKind { door32, doorsys, dorinfo, chaintxt };

// "DOOR32.SYS", "DOOR.SYS", "DORINFOn.DEF" or "CHAIN.TXT".
const char* dropkindname(DropKind kind);

struct DropFile {
    DropKind kind = DropKind::door32;
    std::string path; // the file read, absolute (readdropfile)
    int commtype = 0; // DOOR32.SYS's line 1; the other kinds run on standard I/O (0)
    long handle = -1;
    std::string port; // the port line, for information
    long baud = 0;    // for information; 0 when the line holds no number
    std::string bbsname;
    long recordnumber = -1; // -1: the file names no record
    std::string realname, alias;
    long level = 0;
    // The caller's time in milliseconds, -1 (no limit) for none left or
    // less; a time too large to count in milliseconds is as good as no end,
    // and is held at the largest count.
    std::int64_t timeleftms = -1;
    // DOOR32.SYS line 9 as written (minutes, or WWIV's seconds).
    long door32timeleft = 0;
    // The caller's calls as the BBS counts them, this one included (DOOR.SYS
    // line 16); -1 when the file does not say.
    long timescalled = -1;
    // The date of the caller's last call (DOOR.SYS line 17, CHAIN.TXT line 8).
    bool haslastcall = false;
    Date lastcall{0, 0, 0};
    int emulation = 0; // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP; one the door does not know is 0
    int node = 0;      // the node the file itself names; 0: none
    int dirnode = 0;   // the node of the directory the file is in, named node<N>; 0: none

    // Socket comm type with a usable handle; some BBSes write 2 and -1 for a
    // stdio door.
    bool socket() const { return commtype == 2 && handle >= 0; }
    // A local comm type (0) whose handle is no standard descriptor: WWIV on
    // Linux writes its caller's socket so, which the door then takes when
    // it is an open socket.
    bool localwithhandle() const { return kind == DropKind::door32 && commtype == 0 && handle > 2; }
    // DOOR32.SYS line 9 taken as seconds, as WWIV writes it.
    void timeleftinseconds();
    // The caller's terminal shows ANSI: AVATAR and RIP terminals do as well.
    bool ansi() const { return emulation != 0; }
    // The caller's user-record flags with the graphics mode of this call:
    // the ANSI flag and the other graphics modes cleared for a caller
    // without ANSI (so the door offers the switch), the ANSI flag set for
    // one with ANSI whose record shows no graphics mode yet (so the door
    // does not), every other bit as it was.
    std::uint32_t terminalflags(std::uint32_t flags) const;
};

// The node of a run: given (-n) when above 0, else the one the drop file
// names, else the one of its directory, else 1.
int doornode(int given, const DropFile& drop);

// A drop file is a few hundred bytes; anything larger is not one.
inline constexpr std::size_t dropfilelimit = 64 * 1024;

// The kind a file name says, case ignored; DORINFOn.DEF with the node n
// (1 to 9, then A to Z for 10 to 35; 0 for a name with none) in *node.
std::optional<DropKind> dropkindbyname(std::string_view filename, int* node = nullptr);
// The kind the text says: DOOR.SYS when it starts with a port (COM0: or
// COM0), DORINFOn.DEF when it has at most 13 lines and its line 4 is a
// port, DOOR32.SYS when it starts with a number and has at most 12 lines,
// CHAIN.TXT when it starts with a number and has more.
std::optional<DropKind> dropkindbytext(std::string_view text);

// Parses the text of a drop file of the given kind; false with the reason
// in *error when a line the door reads is missing, a number is not a
// number or out of range, or a name holds a control character (the name
// is matched against the user base: one cut about would name another
// caller).
bool parsedropfile(DropKind kind, std::string_view text, DropFile& out,
                   std::string* error = nullptr);
// The same for a text whose kind it tells itself (dropkindbytext).
bool parsedropfile(std::string_view text, DropFile& out, std::string* error = nullptr);

// The drop-file names a directory is searched for, in order, for node:
// DOOR32.SYS, DOOR.SYS, the node's DORINFOn.DEF (nodes 2 to 35),
// DORINFO1.DEF, CHAIN.TXT.
std::vector<std::string> dropfilenames(int node);

// The node a directory's name node<N> gives (N from 1 to 9999, case
// ignored); 0 for any other name.
int nodeofdirectory(const std::string& dir);

// The file path names: path itself, a file in its directory whose name
// differs only in case, or, when path is a directory, the first of
// dropfilenames(node) in it whatever its case, node being given when above
// 0, else the directory's own (nodeofdirectory), else 1. Empty when there
// is none.
std::string finddropfile(const std::string& path, int node = 0);

// Finds (as finddropfile), reads and parses a drop file, of the kind its
// name says, or else its text. Only a regular file of at most
// dropfilelimit bytes is read: a device, a FIFO or a directory under the
// name is refused, never waited for or read without end. Sets path, the
// node a DORINFOn.DEF's name gives (DORINFO1.DEF, which BBSes write for
// any node when they write one only, names none) and dirnode. False with
// the reason in *error.
bool readdropfile(const std::string& path, int node, DropFile& out, std::string* error = nullptr);

} // namespace host
