// The BBS that runs the door, when bbs.ini's [host] names one other than
// the demo BBS (kind = wwiv, enigma, synchronet or mystic).
//
// The door keeps its own users.dat as the caller's full record (it holds
// fields no BBS has). What the BBS's own record holds of the caller is read
// from it at the start of a run and seeds the door's record; what the run
// changed of those fields goes back at the end, by that BBS's own
// documented route, only for the record whose name is the caller's, only
// the fields this run changed, each old value in orvanel.log. The sysop's
// mail goes into the BBS's own mailbox where it has a route for it.
#pragma once

#include "dropfile.h"
#include "host.h"

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// The fields of a caller's record a BBS may hold, in the door's shapes:
// texts in CP437 as the door stores them, the sex as the door codes it (1
// male, 2 female). A field the BBS's record does not have stays empty
// (nullopt); a field it has but holds nothing in is an empty text.
struct BbsFields {
    std::optional<std::uint16_t> level;
    std::optional<std::string> address, zipcode, city, country, voicephone, dataphone;
    std::optional<Date> birthdate;
    std::optional<std::uint8_t> sex;

    bool empty() const;
};

// Who the run is for, as the BBS named the caller in the drop file.
struct HostCaller {
    long recordnumber = -1; // the drop file's user number; -1: none
    std::string realname, alias;
    const DropFile* drop = nullptr; // the drop file the BBS wrote for this run
};

class HostBbs {
  public:
    virtual ~HostBbs() = default;
    // "WWIV", "ENiGMA½", ... for the log.
    virtual const char* name() const = 0;
    // Reads the caller's record: the fields it has, into out. False with the
    // reason in *error when it cannot, or when the record the drop file
    // names is not the caller's (then nothing is ever written to it).
    virtual bool read(const HostCaller& who, BbsFields& out, std::string* error) = 0;
    // Writes the fields set in changed (the run's new values) to the
    // caller's record; old holds what read gave. Only the record whose name
    // is the caller's is written. False with the reason in *error.
    virtual bool write(const HostCaller& who, const BbsFields& old, const BbsFields& changed,
                       std::string* error) = 0;

    enum class Mail { sent, failed, noroute };
    // Sends a private message to the sysop's own mailbox in the BBS: sender
    // and subject as the door gives them, the body as CP437 text with CR or
    // LF line ends. noroute: the BBS has no mail route of the door's, and
    // the message goes where the demo BBS would post it.
    virtual Mail mailsysop(const HostCaller& who, const std::string& from,
                           const std::string& subject, const std::string& body,
                           std::string* error) = 0;
};

// The door's record with the BBS's values: every field the BBS has and
// holds something in replaces the door's; a field the BBS holds empty
// leaves the door's answer, so the caller is asked only what neither holds.
void seedfrom(User& user, const BbsFields& theirs);
// The fields the BBS has (set in theirs) that differ between before and
// after: after's values.
BbsFields changedfields(const User& before, const User& after, const BbsFields& theirs);
// "level 10 -> 20, city \"\" -> \"Utrecht\"": each field set in changed, with
// its old value from old, for orvanel.log.
std::string describechanges(const BbsFields& old, const BbsFields& changed);

} // namespace host
