// An independent reader of WWIV 5's user.lst for tests: the head of the
// `userrec` of WWIV's sdk/vardec.h as it is declared there (packed), up to
// the birth date, so a record read through it shows each field where WWIV
// itself has it. Checked against the real BBS's records in
// wwivbbs_test.cpp (the sysop's, and wwivutil's own view of users 1 and 3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#pragma pack(push, 1)
struct WwivUserrecHead {
    unsigned char name[31];
    unsigned char realname[21];
    char callsign[7];
    char phone[13];
    char dataphone[13];
    char street[31];
    char city[31];
    char state[3];
    char country[4];
    char zipcode[11];
    char pw[9];
    char laston[9];
    char firston[9];
    char note[61];
    unsigned char macros[3][81];
    char sex;
    char email[65];
    char res_char[13];
    std::uint8_t unused_age;
    std::uint8_t inact;
    std::int8_t comp_type;
    std::uint8_t defprot, defed, screenchars, screenlines, num_extended, optional_val, sl, dsl,
        exempt, colors[10], bwcolors[10], votes[20], illegal, waiting, ontoday, month, day, year;
};
#pragma pack(pop)

// config.json's offsets of the fields WWIV's tools patch in place.
static_assert(offsetof(WwivUserrecHead, inact) == 576);   // inactoffset
static_assert(offsetof(WwivUserrecHead, waiting) == 628); // waitingoffset

inline constexpr std::size_t wwivreclen = 1024;

// User n of the bytes of a user.lst.
inline WwivUserrecHead wwivuser(const std::string& userlst, long n) {
    WwivUserrecHead r{};
    std::memcpy(&r, userlst.data() + n * wwivreclen, sizeof r);
    return r;
}

template <std::size_t N> std::string wwivtext(const unsigned char (&f)[N]) {
    return std::string(reinterpret_cast<const char*>(f),
                       ::strnlen(reinterpret_cast<const char*>(f), N));
}
template <std::size_t N> std::string wwivtext(const char (&f)[N]) {
    return std::string(f, ::strnlen(f, N));
}
