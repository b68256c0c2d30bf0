#include "bbs_store.h"

#include "msgpost.h"

#include <ctime>

int BbsStore::fetchuser(User* buffer, std::int32_t number) {
    if (number < 0) return 0;
    User u;
    if (!users_.fetch(static_cast<std::uint32_t>(number), u)) return 0;
    *buffer = u;
    return 1;
}

void BbsStore::postmsgfile(const char* from, const char* to, const char* subject, int area,
                           int flag) {
    postareafile(ini_, area, from, to, subject, "msgtmp", flag);
}

Date BbsStore::today() {
    return localtoday();
}

Date localtoday() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return Date{static_cast<std::uint8_t>(tm.tm_mday), static_cast<std::uint8_t>(tm.tm_mon + 1),
                static_cast<std::uint8_t>(tm.tm_year % 100)};
}
