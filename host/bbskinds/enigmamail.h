// A private message into ENiGMA½'s message base, db/message.sqlite3, as its
// own Message.persist (core/message.js) writes one: a row of message (area
// private_mail, a name-based UUID, reply_to_message_id 0, the recipient's
// user name, the sender's name, subject, body, the local time as an ISO
// timestamp) and the meta row System/local_to_user_id naming the
// recipient, in one transaction. The message's full-text index rows
// (message_fts) are written by the base's own triggers. A sender who is no
// user gets no local_from_user_id, as with oputil.js mb post.
#pragma once

#include "sqlitedb.h"

#include <ctime>
#include <string>
#include <string_view>

namespace host {

struct EnigmaMessage {
    std::string area = "private_mail";
    std::string to;      // the recipient's user name, UTF-8
    long touserid = 0;   // and id
    std::string from;    // the sender, CP437
    std::string subject; // CP437
    std::string body;    // CP437, lines ended by CR LF, CR or LF
    std::time_t when = 0;
};

// ENiGMA½'s message UUID (Message.createMessageUUID): a version 5 UUID in
// its namespace over the CP437 bytes of the area tag in upper case, the
// time as "DD MMM YY  HH:mm:ss", the subject in upper case and trimmed, and
// the body without its line ends, trimmed.
std::string enigmamessageuuid(std::string_view area, std::string_view time,
                              std::string_view subject, std::string_view body);

// The local time of when as ENiGMA½ writes a timestamp,
// "2027-01-02T14:28:17.000+00:00", and as its UUID takes it, "02 Jan 27  14:28:17".
std::string enigmatimestamp(std::time_t when);
std::string enigmauuidtime(std::time_t when);

// Posts message: the texts as UTF-8, the body's lines ended by CR LF as
// ENiGMA½'s editor ends them. False with the reason in *error (nothing
// written).
bool postenigmamessage(SqliteDb& db, const EnigmaMessage& message, std::string* error);

} // namespace host
