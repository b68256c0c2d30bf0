/*
 * Carries the caller's fields between a BBS's record and the door's own. seedfrom fills the door's
 * record, changedfields compares two copies of it, and describechanges turns the result into log
 * text. Text fields go through eachtext, so these functions share one list of them; level, birth
 * date and sex are handled separately in each.
 */
#include "hostbbs.h"

#include "datetext.h"
#include "field.h"

namespace host {

namespace {

// Each text field of BbsFields and the user record's field it stands for.
template <typename F> void eachtext(F&& f) {
    f("address", &BbsFields::address, &User::address);
    f("zip code", &BbsFields::zipcode, &User::zipcode);
    f("city", &BbsFields::city, &User::city);
    f("country", &BbsFields::country, &User::country);
    f("voice phone", &BbsFields::voicephone, &User::voicephone);
    f("data phone", &BbsFields::dataphone, &User::dataphone);
}

bool same(const Date& a, const Date& b) {
    return a.day == b.day && a.month == b.month && a.year == b.year;
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

} // namespace

// Presence counts, not content: a field set to an empty text makes this false.
bool BbsFields::empty() const {
    bool none = !level && !birthdate && !sex;
    eachtext([&](const char*, auto member, auto) { none = none && !(this->*member); });
    return none;
}

void seedfrom(User& user, const BbsFields& theirs) {
    if (theirs.level) user.level = *theirs.level;
    eachtext([&](const char*, auto member, auto field) {
        const auto& value = theirs.*member;
        if (value && !value->empty()) text::putfield(user.*field, *value);
    });
    if (theirs.birthdate && hasdate(*theirs.birthdate)) user.birthdate = *theirs.birthdate;
    if (theirs.sex && *theirs.sex != 0) user.sex = *theirs.sex;
}

// before must be copied after seedfrom has run, or the seeded values would come out as changes of
// the run.
BbsFields changedfields(const User& before, const User& after, const BbsFields& theirs) {
    BbsFields out;
    if (theirs.level && before.level != after.level) out.level = after.level;
    eachtext([&](const char*, auto member, auto field) {
        // Tests only that the BBS has the field, so a city it holds as "" still goes back once the
        // caller fills it in.
        if (!(theirs.*member)) return;
        const std::string_view was = text::fieldtext(before.*field);
        const std::string_view now = text::fieldtext(after.*field);
        if (was != now) out.*member = std::string(now);
    });
    // A birth date cleared during the run is passed on too, although seedfrom ignores an empty
    // one; the same holds for a sex of 0.
    if (theirs.birthdate && !same(before.birthdate, after.birthdate))
        out.birthdate = after.birthdate;
    if (theirs.sex && before.sex != after.sex) out.sex = after.sex;
    return out;
}

std::string describechanges(const BbsFields& old, const BbsFields& changed) {
    std::string out;
    auto add = [&](const char* what, const std::string& was, const std::string& now) {
        if (!out.empty()) out += ", ";
        out += std::string(what) + " " + was + " -> " + now;
    };
    if (changed.level)
        add("level", old.level ? std::to_string(*old.level) : "?", std::to_string(*changed.level));
    eachtext([&](const char* what, auto member, auto) {
        const auto& now = changed.*member;
        if (!now) return;
        const auto& was = old.*member;
        // A text without an old value shows as "", the same as an empty one, where the other
        // fields show ?.
        add(what, quoted(was ? *was : ""), quoted(*now));
    });
    if (changed.birthdate)
        add("birth date", old.birthdate ? datetext(*old.birthdate) : "?",
            datetext(*changed.birthdate));
    if (changed.sex)
        add("sex", old.sex ? std::to_string(*old.sex) : "?", std::to_string(*changed.sex));
    return out;
}

} // namespace host
