// ENiGMA½ (kind = enigma): the caller's record in its user base, the level
// as a group, the sysop's mail in its private mail area, all through its
// SQLite databases in ROOT/db (or [enigma] db = DIR), as its own code writes
// them.
//
//   [enigma]
//   upgradegroup = validated ; the group the door's level stands for: added
//                            ; when the door raises the caller's level,
//                            ; removed when it lowers it. Without it the
//                            ; level stays the door's.
//   sysop = 1                ; the user id whose private mail gets the
//                            ; door's messages (1: ENiGMA½'s first user)
//   busytimeout = 5000       ; ms to wait for a lock ENiGMA½ holds (0-60000)
//   db = /opt/enigma-bbs/db  ; where user.sqlite3 and message.sqlite3 are
//
// What maps to what: ENiGMA½'s location is the door's city (it has no
// street, zip code, country or phone); birthdate (an ISO timestamp) the
// birth date, its year in two digits; sex M or F the door's 1 or 2. The
// level read is the drop file's (ENiGMA½ writes 30 for its users, 100 for
// sysops).
#pragma once

#include "bbsini.h"
#include "hostbbs.h"

#include <ctime>
#include <memory>
#include <string>

namespace host {

struct EnigmaSettings {
    std::string dbdir;        // holding user.sqlite3 and message.sqlite3
    std::string upgradegroup; // "": the level is not the BBS's
    long sysop = 1;
    int busyms = 5000;
    int cancelfd = -1;
};

// The settings of bbs.ini's [enigma] (and [host]); false with the reason in
// *error when one is wrong.
bool enigmasettings(const BbsIni& ini, int cancelfd, EnigmaSettings& out, std::string* error);

// "1970-03-15T00:00:00.000+00:00" as the door's date {15, 3, 70}; {0, 0, 0}
// for a text that is no such date.
Date enigmadate(std::string_view iso);
// The door's date as ENiGMA½'s birthdate: local midnight of that day, the
// year 20yy when that is not after thisyear, else 19yy. "" for no date.
std::string enigmabirthdate(const Date& d, int thisyear);

class EnigmaBbs : public HostBbs {
  public:
    explicit EnigmaBbs(EnigmaSettings settings) : s_(std::move(settings)) {}
    const char* name() const override { return "ENiGMA\xAB"; }
    bool read(const HostCaller& who, BbsFields& out, std::string* error) override;
    bool write(const HostCaller& who, const BbsFields& old, const BbsFields& changed,
               std::string* error) override;
    Mail mailsysop(const HostCaller& who, const std::string& from, const std::string& subject,
                   const std::string& body, std::string* error) override;

    // The clock of the mail's timestamp and of the birth year's century
    // (tests set it).
    std::time_t (*now)() = [] { return std::time(nullptr); };

  private:
    EnigmaSettings s_;
};

std::unique_ptr<HostBbs> makeenigmabbs(const BbsIni& ini, int cancelfd, std::string* error);

} // namespace host
