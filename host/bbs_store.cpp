#include "bbs_store.h"

#include "msgpost.h"

#include <ctime>

int BbsStore::fetchuser(User* buffer, std::int32_t number) {
    // fetch copies the record once, straight from its chunk, and only when
    // there is one: a buffer is never left half-written.
    if (number < 0 || buffer == nullptr) return 0;
    return users_.fetch(static_cast<std::uint32_t>(number), *buffer) ? 1 : 0;
}

std::uint16_t doorusercount(std::uint32_t records) {
    return static_cast<std::uint16_t>(records > 0xffffu ? 0xffffu : records);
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
