// A user record's Date as text, and whether it holds a date at all: the
// one form every screen, report and log line shows a date in.
#pragma once

#include "host.h"

#include <string>

// "DD-MM-YY", each part two digits ("05-11-83"); "00-00-00" for no date.
std::string datetext(const Date& d);

// False for the all-zero Date, which a record keeps for "no date".
bool hasdate(const Date& d);
