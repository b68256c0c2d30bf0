// Storing the answers: copies every item answered in this run into the
// caller's user record, each cut to what its field holds.
#include "flows.h"
#include "host.h"
#include "workstate.h"

#include <cstring>
#include <string_view>

namespace door {

namespace {

// Copies text into a record field, cut to the field's capacity and always
// terminated.
template <std::size_t N> void put(char (&field)[N], std::string_view text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// An answer field as text, never past its end.
template <std::size_t N> std::string_view typed(const char (&field)[N]) {
    return std::string_view(field, ::strnlen(field, N));
}

// Appends text to an answer field in place, cut to its capacity.
template <std::size_t N> void append(char (&field)[N], std::string_view text) {
    const std::size_t have = ::strnlen(field, N - 1);
    const std::size_t room = N - 1 - have;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(field + have, text.data(), n);
    field[have + n] = 0;
}

} // namespace

void storeanswers() {
    User& u = *curuser;
    Answers& a = answers;

    if (need_address == answered) put(u.address, typed(a.address));
    if (need_city == answered) put(u.city, typed(a.city));
    if (need_zipcode == answered) put(u.zipcode, typed(a.zipcode));
    if (need_country == answered) put(u.country, typed(a.country));
    if (need_voicephone == answered) put(u.voicephone, typed(a.voicephone));
    if (need_sex == answered) {
        if (a.sexkey[0] == '1') u.sex = 1;
        if (a.sexkey[0] == '2') u.sex = 2;
    }
    if (need_bbsinfo == answered) {
        if (has_bbs == 0) {
            put(u.bbsdetails, "User has no BBS");
        } else {
            append(a.bbsname, " | ");
            append(a.bbsname, typed(a.onlinehours));
            append(a.bbsname, " | ");
            append(a.bbsname, typed(a.nodenumber));
            put(u.bbsdetails, typed(a.bbsname));
            put(u.dataphone, typed(a.bbsphone));
        }
    }
    if (need_birthdate == answered) {
        const int first = fieldnumber(a.datefirst), second = fieldnumber(a.datesecond);
        const int year = fieldnumber(a.dateyear);
        if (u.dateformat == 2)
            u.birthdate = Date{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second),
                               static_cast<std::uint8_t>(year)};
        else if (u.dateformat == 0)
            u.birthdate = Date{static_cast<std::uint8_t>(second), static_cast<std::uint8_t>(first),
                               static_cast<std::uint8_t>(year)};
    }
    if (need_extra == answered) {
        append(a.extra1, " | ");
        append(a.extra1, typed(a.extra2));
        put(u.extraanswers, typed(a.extra1));
    }
    if (need_password == answered) put(u.password, typed(a.password));
}

} // namespace door
