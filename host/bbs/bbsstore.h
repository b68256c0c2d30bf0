// The host store of a real BBS directory: users.dat through UserBase, posts
// into the JAM areas of bbs.ini, today's date from the local clock, and
// for the caller's record and the sysop's reports the rule that nothing is
// lost: what cannot be written where it belongs is kept (kept.h) and named
// in the sysop log.
#pragma once

#include "bbsini.h"
#include "callerrecord.h"
#include "hostbbs.h"
#include "hoststore.h"
#include "kept.h"
#include "userbase.h"
#include "userscan.h"

#include <string>

namespace host {

class BbsStore : public HostStore {
  public:
    BbsStore(UserBase& users, const BbsIni& ini) : users_(users), ini_(ini) {}

    // The caller of this run: their record and where the run is, for the
    // pending record and the log.
    void attach(CallerRecord& record, const kept::Context& where, const std::string& nodedir);

    // The kept phones of the pass that found the caller (findcaller): from
    // here on fetchuser answers the records the pass read from them. It must
    // outlive the store's use; null: every record from the file.
    void usescan(const UserScan* scan) { scan_ = scan; }
    // The BBS that runs the door and the caller as it named them: from here
    // on the door's messages go to the sysop's mailbox there, where it has
    // a route for them (else into the area, as on the demo BBS). Both must
    // outlive the store's use; null: the demo BBS.
    void usehost(HostBbs* outer, const HostCaller* who) {
        outer_ = outer;
        who_ = who;
    }

    // Record number of users.dat. A record whose phone the pass kept (below
    // its phones()) comes from the pass: its voice phone field as the pass
    // read it, every other byte zero; the duplicate-phone check, the one
    // caller of fetchuser, compares the phone only. Records after those
    // (past the door's 65535, or added since the pass: the caller's own new
    // record, another node's callers) are read from the file, a locked
    // chunk at a time. users.dat never loses a
    // record, so a number the pass read is a record still.
    int fetchuser(User* buffer, std::int32_t number) override;
    // Posts the file msgtmp of the current directory; an area bbs.ini does
    // not name, or a missing file, posts nothing. Under another BBS with a
    // mail route (usehost) it is mailed to the sysop there instead. A post
    // that fails is kept as an unsent message.
    void postmsgfile(const char* from, const char* to, const char* subject, int area,
                     int flag) override;
    Date today() override;
    TimeOfDay timeofday() override;
    int saveuser(const User& mine) override;
    void keepmessage(const char* from, const char* to, const char* subject, int area,
                     std::string_view body, std::string_view why) override;
    void keepreport(const char* path, std::string_view bytes, std::string_view why) override;
    // A line in orvanel.log (kept.h), once the store knows the run (attach).
    void log(std::string_view what) override;

    // Writes the run's record back (as saveuser); when it cannot, the
    // changes are kept in the node's pending record and logged, once in a
    // run (a later failure brings that pending record up to date without
    // another line). A pending record of this node is removed once
    // everything is written. False with
    // the reason in *error.
    bool writeback(const User& mine, std::string* error = nullptr);

  private:
    UserBase& users_;
    const BbsIni& ini_;
    const UserScan* scan_ = nullptr;
    HostBbs* outer_ = nullptr;
    const HostCaller* who_ = nullptr;
    CallerRecord* record_ = nullptr;
    kept::Context where_;
    std::string nodedir_;
    std::string ownpending_;   // the pending record this run wrote, if any
    bool failuresaid_ = false; // the log says the record is kept there
};

// The usercount the door is given for a user base of records records (the
// file's whole records once the caller's record is there). The door's count
// is 16 bits wide, so a base of more than 65535 records shows the door its
// first 65535 (the duplicate-phone scan looks at those, and a new caller's
// own record past them is not among them); fetchuser still serves every
// record, and the caller's own record may lie anywhere in the file.
std::uint16_t doorusercount(std::uint32_t records);

// Today's date on the local clock, the year as two digits.
Date localtoday();
TimeOfDay localtimeofday();

} // namespace host
