// The door's work state: what the caller typed in this run, the state of
// every askable item, the door-wide flags and the early exit.
//
// The door's flows take no arguments and return nothing; they exchange data
// only through these globals and the caller's user record (curuser).
#pragma once

#include "functies.h"

#include <cstdint>

namespace door {

// The door's one language record. Built with the empty directory before
// door::main runs; door::main binds it to the BBS directory. It is read-only:
// the door changes nothing in it, and writing it back at every run's end
// would undo a sysop's ORVCFG save made while a caller was in the door.
extern Language lng;

// The answers typed in this run. Every field is zero-terminated text; each
// array holds the characters named in its comment plus one terminator.
struct Answers {
    char address[30 + 1];
    char city[30 + 1];
    char zipcode[7 + 1];
    char country[30 + 1];
    char password[10 + 1];      // new password, first typing
    char passwordagain[10 + 1]; // second typing
    char voicephone[16 + 1];
    char bbsphone[30 + 1]; // stored as the data phone
    char sexkey[1 + 1];    // '1' male, '2' female
    char bbsname[96 + 1];  // as typed (30), then the joined BBS details
    char onlinehours[30 + 1];
    char nodenumber[30 + 1];
    char hasbbskey[1 + 1]; // 'Y' or 'N' on the information screen
    char extra1[63 + 1];   // as typed (30), then the joined extra answers
    char extra2[30 + 1];
    char datefirst[2 + 1];  // characters 1-2 of a typed date
    char datesecond[2 + 1]; // characters 4-5
    char dateyear[2 + 1];   // characters 7-8, two-digit year
    static constexpr int msglinecount = 12;
    static constexpr int msglinelength = 84;
    char msglines[msglinecount][msglinelength + 1]; // body of the next message
};

extern Answers answers;

// The state of one askable item.
enum fieldstate : std::int16_t {
    present = 0,  // filled in the user record, or not looked at
    missing = 1,  // empty in the user record: to be asked
    answered = 2, // answered in this run: to be stored
};

extern fieldstate need_birthdate;
extern fieldstate need_address;
extern fieldstate need_password;
extern fieldstate need_zipcode;
extern fieldstate need_city;
extern fieldstate need_country;
extern fieldstate need_voicephone;
extern fieldstate need_bbsinfo;
extern fieldstate need_extra;
extern fieldstate need_sex;

// 0 once an item other than the extra answers is found missing.
extern std::int16_t record_complete;
// 0 once the typed voice phone number was found in the user base.
extern std::int16_t phone_unique;
// 1 when the caller runs a BBS of their own.
extern std::int16_t has_bbs;
// 0 while the door has switched the caller to ANSI and not switched back.
extern std::int16_t mode_untouched;

// Gives the whole work state its start values: every answer empty, every
// item present, record_complete, phone_unique and mode_untouched 1, has_bbs 0.
void resetworkstate();

// Ends the door's run from any depth: throws EarlyExit, which door::main
// catches and turns into the result 0.
[[noreturn]] void earlyexit();

} // namespace door
