// WWIV 5 as the BBS that runs the door (bbs.ini: [host] kind = wwiv,
// root = WWIV's BBS directory, the one with config.json).
//
// WWIV writes the caller's record to user.lst before it runs a chain and
// reads it back after (bbs/execexternal.cpp: WriteCurrentUser, then
// ReadCurrentUser once the program has ended), so what the door writes to
// that record while it runs is what WWIV keeps: the security level, the
// street, city, zip code, country, phones, gender and birth date. The
// sysop's mail goes through `wwivutil email add` ([wwiv] wwivutil = its
// path, relative to root; root/wwivutil when not given).
#pragma once

#include "hostbbs.h"
#include "wwivuserlist.h"

#include <functional>
#include <memory>
#include <string>

namespace host {

struct BbsIni;

class WwivBbs : public HostBbs {
  public:
    // cancelfd: readable on a hang-up, ending the wait on wwivutil.
    WwivBbs(wwiv::Config config, std::string root, std::string wwivutil, int cancelfd);
    // From bbs.ini's [host] and [wwiv]; null with the reason in *error when
    // config.json cannot be read or wwivutil is not there.
    static std::unique_ptr<WwivBbs> make(const BbsIni& ini, int cancelfd, std::string* error);

    const char* name() const override { return "WWIV"; }
    bool read(const HostCaller& who, BbsFields& out, std::string* error) override;
    bool write(const HostCaller& who, const BbsFields& old, const BbsFields& changed,
               std::string* error) override;
    Mail mailsysop(const HostCaller& who, const std::string& from, const std::string& subject,
                   const std::string& body, std::string* error) override;

    // The current year (four digits), for the century of a two-digit birth
    // year; the system clock's unless a test sets another.
    std::function<int()> thisyear;

  private:
    wwiv::UserList users_;
    std::string root_, wwivutil_;
    int cancelfd_;
};

} // namespace host
