#include "workstate.h"

#include "host.h"

#include <cstring>

namespace door {

Language lng("", Language::Access::ReadOnly);

Answers answers{};

fieldstate need_birthdate = present;
fieldstate need_address = present;
fieldstate need_password = present;
fieldstate need_zipcode = present;
fieldstate need_city = present;
fieldstate need_country = present;
fieldstate need_voicephone = present;
fieldstate need_bbsinfo = present;
fieldstate need_extra = present;
fieldstate need_sex = present;

std::int16_t record_complete = 1;
std::int16_t phone_unique = 1;
std::int16_t has_bbs = 0;
std::int16_t mode_untouched = 1;

void resetworkstate() {
    std::memset(&answers, 0, sizeof answers);
    for (fieldstate* flag :
         {&need_birthdate, &need_address, &need_password, &need_zipcode, &need_city, &need_country,
          &need_voicephone, &need_bbsinfo, &need_extra, &need_sex})
        *flag = present;
    record_complete = 1;
    phone_unique = 1;
    has_bbs = 0;
    mode_untouched = 1;
}

void earlyexit() {
    throw EarlyExit{};
}

} // namespace door
