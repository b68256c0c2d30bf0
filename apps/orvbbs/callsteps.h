// The steps of a call, as orvbbs call and orvbbs serve make it: the BBS
// directory, the node, the drop file and the door's command line, the run
// of the door, the caller's name and record, log on and off.
#pragma once

#include "bbsini.h"
#include "host.h"
#include "nodelock.h"
#include "orvbbs.h"
#include "userbase.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

namespace orvbbs {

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

// The door's command line: program, the BBS directory, the drop file, the
// descriptor of the node's lock that the door inherits (--node-lock-fd;
// none when nodelockfd is -1), the charset option (a local call gives the
// one of the sysop's locale, serve the probe unless told), then the door's
// arguments.
std::vector<std::string> doorcommand(const std::string& program, const std::string& dir,
                                     const std::string& dropfile, int nodelockfd,
                                     const std::vector<std::string>& args, DoorCharset charset);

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

// A typed name as the user base keeps it: a CP437 no-break space (0xFF)
// counts as a blank, a run of blanks is one, and there are none at the
// start or the end.
std::string normalname(std::string_view typed);
// Why name cannot be a caller's name, or "" when it can: among others a
// name that normalname would change.
std::string badname(std::string_view name);
// The record number of the caller called name, a new record
// (host::newcaller, caller.h) for a first call: searched and appended under the user base's append
// lock, so two first calls of one caller at once make one record. -1 when
// the base fails, with the reason in *error.
std::int64_t logon(UserBase& users, std::string_view name, const BbsIni& ini, Date today, bool ansi,
                   std::string* error = nullptr);

} // namespace orvbbs

} // namespace host
