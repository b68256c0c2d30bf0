// The two-digit birth date ranges shared by the interview and the
// date-of-birth check.
#include "birthyear.h"

#include <gtest/gtest.h>

using door::birthdateinrange;
using door::birthyearok;

TEST(BirthYear, TwentiethCenturyAndThisCenturyUpToNow) {
    struct Case {
        int year, thisyear;
        bool ok;
    } cases[] = {
        {30, 26, true}, {99, 26, true}, {67, 26, true}, {29, 26, false},  {27, 26, false},
        {26, 26, true}, {0, 26, true},  {5, 26, true},  {100, 26, false}, {-1, 26, false},
        {0, 0, true},   {1, 0, false},  {29, 29, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(birthyearok(c.year, c.thisyear), c.ok) << c.year << " in " << c.thisyear;
}

TEST(BirthDateRange, DayAndMonthLimitsFollowTheDateFormat) {
    struct Case {
        int first, second, year, format;
        bool ok;
    } cases[] = {
        // day first
        {31, 12, 30, 2, true},
        {31, 12, 29, 2, false},
        {32, 1, 50, 2, false},
        {1, 13, 50, 2, false},
        {0, 0, 45, 2, true},
        {12, 31, 45, 2, false},
        {15, 6, 10, 2, true}, // born in 2010
        // month first
        {12, 31, 45, 0, true},
        {31, 12, 45, 0, false},
        {13, 1, 45, 0, false},
        {12, 32, 45, 0, false},
        // formats that are neither
        {1, 1, 50, 1, false},
        {1, 1, 50, 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(birthdateinrange(c.first, c.second, c.year, c.format, 26), c.ok)
            << c.first << "/" << c.second << "/" << c.year << " format " << c.format;
}

TEST(BirthDateTypeable, OnlyAStoredDateThePromptAcceptsCanBeAskedFor) {
    struct Case {
        Date stored;
        int format;
        bool ok;
    } cases[] = {
        {{7, 3, 68}, 2, true},   {{7, 3, 68}, 0, true},
        {{31, 12, 99}, 2, true}, {{31, 12, 99}, 0, true}, // typed 12/31/99
        {{7, 0, 68}, 2, true},                            // a month of 0 can be typed
        {{15, 6, 26}, 2, true},                           // born this year
        {{0, 0, 0}, 2, false},                            // no stored date
        {{0, 3, 68}, 2, false},                           // a day of 0 is no date
        {{0, 3, 68}, 0, false},  {{7, 3, 27}, 2, false},  // a year the prompt refuses
        {{7, 3, 29}, 0, false},  {{32, 1, 50}, 2, false}, // a damaged day
        {{1, 13, 50}, 0, false},                          // a damaged month
        {{7, 3, 68}, 1, false},                           // a form the prompt does not know
    };
    for (const auto& c : cases)
        EXPECT_EQ(door::birthdatetypeable(c.stored, c.format, 26), c.ok)
            << int(c.stored.day) << "/" << int(c.stored.month) << "/" << int(c.stored.year)
            << " format " << c.format;
}
