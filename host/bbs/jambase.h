// A JAM message base: base.jhr (headers), base.jdt (texts), base.jdx (index)
// and base.jlr (last-read pointers).
//
// Posting holds the JAM lock (a write lock on the first byte of the .jhr,
// waited for at most the lock limit) from reading the base header to
// rewriting it, and writes in the usual order: text, message header with
// subfields, index record, base header. So posters in several processes or
// threads never lose a message and readers that follow the same lock see
// whole messages only.
//
// The index record is the point where a message is posted: the text and
// the header are synced before it is written, and a post that fails or is
// killed before it leaves at most unindexed bytes at the ends of the .jdt
// and .jhr (a failing post cuts them off again). The base header's
// ActiveMsgs is rewritten last, so a post cut short after the index record
// leaves it one short; a poster therefore trusts ActiveMsgs only when it
// equals the number of index records (a base without deleted messages) and
// otherwise counts the messages again under the lock. Every write goes
// through the fileio seam; the files get the data file mode.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace host {

namespace jam {

inline constexpr std::uint32_t attr_local = 0x00000001;
inline constexpr std::uint32_t attr_private = 0x00000004;
inline constexpr std::uint32_t attr_typelocal = 0x00800000;
inline constexpr std::uint32_t attr_deleted = 0x80000000;

// The attribute bits by their JAM names, lowest bit first: "LOCAL PRIVATE
// TYPELOCAL"; a bit JAM names nothing is shown as its hexadecimal value.
std::string attributenames(std::uint32_t attribute);

inline constexpr std::uint16_t sub_sendername = 2;
inline constexpr std::uint16_t sub_receivername = 3;
inline constexpr std::uint16_t sub_msgid = 4;
inline constexpr std::uint16_t sub_subject = 6;

// The JAM CRC-32: zlib's CRC-32 without the final inversion.
std::uint32_t crc(std::string_view bytes);
// The CRC of a name for the index: of the name with A-Z lowered.
std::uint32_t namecrc(std::string_view name);
// A JAM date: seconds since 1970 of the local wall clock at t.
std::uint32_t localstamp(std::time_t t);

struct Post {
    std::string from, to, subject;
    std::string text; // line ends as given; stored with CR line ends
    bool isprivate = false;
    std::time_t when = 0; // 0: now
    std::string msgid;    // a MSGID subfield (and the header's MSGIDcrc) when not empty
};

struct Subfield {
    std::uint16_t id;
    std::string data;
};

struct Message {
    std::uint32_t number = 0;
    std::uint32_t attribute = 0;
    std::uint32_t datewritten = 0;
    std::uint32_t datereceived = 0;
    std::uint32_t usercrc = 0; // from the index
    std::string from, to, subject;
    std::string text; // as stored (CR line ends)
    std::vector<Subfield> subfields;
};

struct BaseHeader {
    std::uint32_t datecreated = 0;
    std::uint32_t modcounter = 0;
    std::uint32_t activemsgs = 0;
    std::uint32_t basemsgnum = 1;
};

// Line ends LF, CR LF and CR all become one CR.
std::string crlines(std::string_view text);

// Creates the four files of an empty base (and the directory holding them)
// unless a base is already there; an existing base is left untouched.
bool create(const std::string& base, std::string* error = nullptr);
// Appends one message (the base is created when missing); returns its
// number, or 0 with the reason in *error.
std::uint32_t post(const std::string& base, const Post& msg, std::string* error = nullptr);
// Reads the base header and every message that is not deleted, in index
// order, under the JAM lock. False when the base cannot be read or is
// inconsistent (a header without its signature, a text out of range).
bool read(const std::string& base, BaseHeader& header, std::vector<Message>& out,
          std::string* error = nullptr);

// A message of the index that cannot be read whole.
struct Damage {
    std::uint32_t number = 0; // from its place in the index
    std::string why;          // "text cut off", "bad subfield", ...
};
// As read, but a damaged message is listed in damaged (in index order) and
// the others are still read. False only when the base itself cannot be
// read: a file, the base header or the index.
bool readall(const std::string& base, BaseHeader& header, std::vector<Message>& out,
             std::vector<Damage>& damaged, std::string* error = nullptr);

// What audit found in a base.
struct Audit {
    BaseHeader header;           // as it was on disk
    std::uint64_t records = 0;   // whole index records
    std::uint32_t live = 0;      // of those, messages with a header that are not deleted
    std::uint32_t tornbytes = 0; // bytes of a torn record at the end of the index
    bool headerwritten = false;  // mend wrote the header of a base whose creation was cut short
    bool mended = false;         // mend put ActiveMsgs or the index right
    bool countoff() const { return header.activemsgs != live; }
};
// Counts the messages of an existing base under the JAM lock. With mend it
// takes the write lock, cuts a torn record off the end of the index, and
// rewrites ActiveMsgs (and ModCounter + 1) when it is not the count; the
// files we own are brought to the data file mode. False with the reason in
// *error when the base cannot be read or mended.
bool audit(const std::string& base, bool mend, Audit& out, std::string* error = nullptr);

} // namespace jam

} // namespace host
