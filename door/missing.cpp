// The missing-information check: marks every item the caller's record
// lacks, then shows the start-up screen with its three-second progress bar.
#include "field.h"
#include "flows.h"
#include "host.h"
#include "screen.h"
#include "workstate.h"

namespace door {

namespace {

template <std::size_t N> bool empty(const char (&field)[N]) {
    return field[0] == 0;
}

// Marks one item missing; every item but the extra answers also makes the
// record incomplete.
void mark(fieldstate& flag, bool standard) {
    flag = missing;
    if (standard) record_complete = 0;
}

constexpr int barsteps = 20;
constexpr std::uint32_t barstepms = 150;

} // namespace

void missinginfo() {
    showtext("%s", "\f");

    const User& u = *curuser;
    if (u.birthdate.day == 0) mark(need_birthdate, true);
    if (empty(u.address)) mark(need_address, true);
    // A password the BBS keeps is not the door's to ask.
    if (empty(u.password) && !passwordbybbs) mark(need_password, true);
    if (empty(u.zipcode)) mark(need_zipcode, true);
    if (empty(u.city)) mark(need_city, true);
    if (empty(u.country)) mark(need_country, true);
    if (empty(u.voicephone)) mark(need_voicephone, true);
    if (empty(u.bbsdetails)) mark(need_bbsinfo, true);
    if (empty(u.extraanswers)) mark(need_extra, false);
    if (u.sex == 0) mark(need_sex, true);

    drawbox(1, 2, 80, 10, 1, nofill);
    doorbanner();
    const std::string_view lines[] = {text::fieldtext(lng.zin33), text::fieldtext(lng.zin34),
                                      text::fieldtext(lng.zin35)};
    for (int i = 0; i < 3; ++i) {
        movecursor(2, 3 + i);
        setcolour(7);
        show(lines[i]);
    }
    setcolour(1);
    movecursor(2, 9);
    showtext("%s", "\xB3");
    movecursor(23, 9);
    showtext("%s", "\xB3");

    // The check is already done; the bar only gives the caller time to read.
    for (int step = 1; step <= barsteps; ++step) {
        movecursor(step + 2, 9);
        setattrib(1);
        waitms(barstepms);
        showtext("%s", "\xB2");
    }
}

} // namespace door
