// What the host keeps when it cannot write something where it belongs, and
// the sysop log that says so.
//
// Nothing the door means for the sysop or the user base is dropped in
// silence. A report that could not be sent (a lock held too long, a full
// disk, a damaged message base) is kept in a file of its own in the BBS
// directory; a caller's record that could not be written back is kept as a
// pending record in the node's directory and applied by the next run on
// that node. Every such event is one line in orvanel.log in the BBS
// directory. All of these hold callers' data: they get the data file mode
// (fileio::modes()).
#pragma once

#include "host.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

namespace kept {

// Who and where, for the log.
struct Context {
    std::string bbsdir;
    int node = 0;
    std::string caller;
};

// Appends one line to BBSDIR/orvanel.log: date, time, node, caller and
// what. False when even the log cannot be written.
bool log(const Context& where, std::string_view what);
// The log's name in dir.
std::string logpath(const std::string& bbsdir);

// A message or a report block that was not sent. Kept as
// BBSDIR/orvanel-unsent-YYYYMMDD-HHMMSS-nNNNN-PPPPPPP-SSSSSS.txt (node,
// process, count in the process; names sort in the order kept): header lines
// ("ORVANEL unsent message" or "ORVANEL unsent report", then Area, From, To
// and Subject, or Append-To; then Why), an empty line, and the bytes as
// they were to be sent.
struct Unsent {
    bool message = true; // else a block for the file appendto
    int area = 0;
    std::string from, to, subject;
    std::string appendto;
    std::string why;
    std::string bytes;
};
// The most a message body read back (msgtmp) or an unsent file may hold.
constexpr std::size_t maxbody = 16u << 20;
// Keeps u and returns the file's name (without the directory), or "" with
// the reason in *error.
std::string keep(const Context& where, const Unsent& u, std::string* error = nullptr);
bool read(const std::string& path, Unsent& out, std::string* error = nullptr);
// The unsent files of dir, oldest first (full paths).
std::vector<std::string> listunsent(const std::string& bbsdir);
// An unsent file that orvbbs check --repair is sending is renamed first
// (synced) to orvanel-sending-...txt, and removed once sent: one found so
// was being sent when a repair stopped, and may have been sent.
std::string sendingpath(const std::string& unsentpath);
std::vector<std::string> listsending(const std::string& bbsdir);
// What marks a kept file's message in the message base (its MSGID
// subfield): "ORVANEL", the file's stamp and the CRC of its bytes.
std::string sentid(const std::string& path, const Unsent& u);

// A caller's record that could not be written back: its number, the copy
// the run started from and the run's copy, so the run's changes can still
// be merged in later (usermerge.h). The start copy names the caller: the
// changes go only to a record that still holds that name.
struct Pending {
    std::uint32_t record = 0;
    User base{}, mine{};
    // The caller's name, from the start copy.
    std::string name() const;
};
std::string pendingpath(const std::string& nodedir); // nodedir/orvanel.pending
// The pending records of nodedir, oldest first: orvanel.pending, then
// orvanel.pending.2, .3 and so on (a run whose record cannot be written
// back while an earlier run's still waits takes the next free number, so
// neither is lost).
std::vector<std::string> pendingfiles(const std::string& nodedir);
// A name for a new pending record in nodedir that no other one has.
std::string newpendingpath(const std::string& nodedir);
bool writepending(const std::string& path, const Pending& p, std::string* error = nullptr);
// Pending records whose caller no record of users.dat holds any more (the
// file restored from an older copy, or packed): set aside for the sysop as
// nodedir/orvanel.unmatched, .unmatched.2 and so on, oldest first, so runs
// on the node do not try them again. orvbbs check shows them.
std::vector<std::string> unmatchedfiles(const std::string& nodedir);
// Moves the pending record at path to a free unmatched name in its
// directory (synced); that name, or "" with the reason in *error.
std::string setaside(const std::string& path, std::string* error = nullptr);
// False when there is none (*error empty) or it cannot be read or is damaged.
bool readpending(const std::string& path, Pending& out, std::string* error = nullptr);

// The end of a log line about something kept: "kept in NAME", or
// "lost: REASON" when it could not be kept.
std::string wherekept(const std::string& name, const std::string& error);

} // namespace kept

} // namespace host
