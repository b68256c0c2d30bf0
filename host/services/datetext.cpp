#include "datetext.h"

#include <cstdio>

std::string datetext(const Date& d) {
    char s[16];
    std::snprintf(s, sizeof s, "%02u-%02u-%02u", unsigned{d.day}, unsigned{d.month},
                  unsigned{d.year});
    return s;
}

bool hasdate(const Date& d) {
    return d.day != 0 || d.month != 0 || d.year != 0;
}
