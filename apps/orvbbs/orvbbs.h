// orvbbs: the demo BBS and sysop tool. It keeps a BBS directory (bbs.ini,
// users.dat, the message bases, orvanel.lng), logs callers on and off and
// runs the door for them, and shows the sysop what the door stored. Its
// commands; the steps they are made of are in callsteps.h, orvbbslogin.h
// and checksteps.h, the record printing in recordtext.h.
#pragma once

#include "netaddress.h"
#include "recordtext.h"

#include <string>
#include <vector>

namespace host {

namespace orvbbs {

// Commands; each returns the process's exit status and reports problems on
// stderr (fail). glyphs: how stored CP437 text is shown on the sysop's
// terminal (recordtext.h), decided once by the program.
int init(const std::string& dir);
int call(const std::string& dir, const std::string& name, const std::vector<std::string>& args,
         bool ascii);
int users(const std::string& dir, Glyphs glyphs);
int user(const std::string& dir, const std::string& name, Glyphs glyphs);
int mail(const std::string& dir, int area, Glyphs glyphs); // area 0: every area
// Reports what is wrong in the BBS directory, one line each and a summary
// line, on stdout; with repair mends what it can. 0 when nothing is wrong
// or all of it was mended, 1 otherwise.
int check(const std::string& dir, bool repair, Glyphs glyphs);
// As check, the report into report instead of stdout.
int check(const std::string& dir, bool repair, std::string& report, Glyphs glyphs);

// Says on stderr what made a command fail ("orvbbs: " and what, one line)
// and returns the command's exit status for it, 1.
int fail(const std::string& what);

// What the door sends the caller: CP437 or UTF-8 bytes as given (--cp437,
// --utf8), or what the caller's terminal says it shows when asked
// (--charset auto).
enum class DoorCharset { cp437, utf8, probe };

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
// output (glyphs: how the log shows a caller's name). 0 when it stopped as
// asked; 1 when it could not start.
int serve(const ServeOptions& o, Glyphs glyphs);

} // namespace orvbbs

} // namespace host
