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

// Today's date on the local clock, the year as two digits.
Date localtoday();
