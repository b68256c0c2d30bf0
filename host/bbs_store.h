// The host store of a real BBS directory: users.dat through UserBase, posts
// into the JAM areas of bbs.ini, today's date from the local clock.
#pragma once

#include "bbsini.h"
#include "terminal_session.h"
#include "userbase.h"

class BbsStore : public HostStore {
  public:
    BbsStore(UserBase& users, const BbsIni& ini) : users_(users), ini_(ini) {}
    int fetchuser(User* buffer, std::int32_t number) override;
    // Posts the file msgtmp of the current directory; an area bbs.ini does
    // not name, or a missing file, posts nothing.
    void postmsgfile(const char* from, const char* to, const char* subject, int area,
                     int flag) override;
    Date today() override;

  private:
    UserBase& users_;
    const BbsIni& ini_;
};

// The usercount the door is given for a user base of records records. The
// door's count is 16 bits wide, so a base of more than 65535 records shows
// the door its first 65535 (the duplicate-phone scan looks at those);
// fetchuser still serves every record, and the caller's own record may lie
// anywhere in the file.
std::uint16_t doorusercount(std::uint32_t records);

// Today's date on the local clock, the year as two digits.
Date localtoday();
