// The range rules for a typed two-digit birth date.
#pragma once

#include "host.h"

namespace door {

// A two-digit birth year is taken when it is 30 to 99 (1930-1999) or 00 up
// to the current two-digit year thisyear (2000 onwards). Anything else,
// later years of this century included, is refused.
bool birthyearok(int year, int thisyear);

// The typed parts first, second and year of a date in the caller's
// dateformat: 2 day first (day at most 31, month at most 12), 0 month first
// (month at most 12, day at most 31); the year by birthyearok. Day and month
// 0 pass. Any other dateformat is refused.
bool birthdateinrange(int first, int second, int year, int dateformat, int thisyear);

// True when the stored birth date is one a caller could type at the prompt
// in dateformat: there is a date (its day is not 0) and every part lies in
// the ranges birthdateinrange accepts. Any other stored date can never be
// matched, so the caller is not challenged with it.
bool birthdatetypeable(const Date& stored, int dateformat, int thisyear);

} // namespace door
