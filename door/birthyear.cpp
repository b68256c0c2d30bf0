#include "birthyear.h"

namespace door {

bool birthyearok(int year, int thisyear) {
    if (year >= 30 && year <= 99) return true;
    return year >= 0 && year <= thisyear;
}

bool birthdateinrange(int first, int second, int year, int dateformat, int thisyear) {
    int day, month;
    if (dateformat == 2) {
        day = first;
        month = second;
    } else if (dateformat == 0) {
        day = second;
        month = first;
    } else {
        return false;
    }
    return day >= 0 && day <= 31 && month >= 0 && month <= 12 && birthyearok(year, thisyear);
}

bool birthdatetypeable(const Date& stored, int dateformat, int thisyear) {
    if (stored.day == 0) return false;
    const bool dayfirst = dateformat == 2;
    return birthdateinrange(dayfirst ? stored.day : stored.month,
                            dayfirst ? stored.month : stored.day, stored.year, dateformat,
                            thisyear);
}

} // namespace door
