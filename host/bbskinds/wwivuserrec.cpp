/*
 * Translates between the raw bytes of a WWIV user record and the door's BbsFields, and decides
 * whether a record is the caller's. The code works at fixed offsets without checking the length,
 * so a record must have at least minreclen bytes, which readconfig ensures for the configured
 * length. fieldsof and putfields share the pairs in eachtext, so a text added there is both read
 * and written.
 */
#include "wwivuserrec.h"

#include "datetext.h"
#include "field.h"
#include "names.h"

namespace host::wwiv {

namespace {

std::uint8_t byteat(std::string_view rec, Field f) {
    // Goes through uint8_t because a plain char may be signed and would turn level 255 into -1.
    return static_cast<std::uint8_t>(rec[f.offset]);
}

void putbyte(std::string& rec, Field f, int value) {
    rec[f.offset] = static_cast<char>(static_cast<std::uint8_t>(value));
}

// Each text of BbsFields and the WWIV field it is kept in.
template <typename F> void eachtext(F&& f) {
    f(&BbsFields::address, street);
    f(&BbsFields::city, city);
    f(&BbsFields::zipcode, zipcode);
    f(&BbsFields::country, country);
    f(&BbsFields::voicephone, phone);
    f(&BbsFields::dataphone, dataphone);
}

} // namespace

bool iscaller(std::string_view rec, const HostCaller& who, std::string* why) {
    auto no = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if ((byteat(rec, inact) & inactdeleted) != 0) return no("the record is of a deleted user");
    // A text is read to its terminator or the field's last byte but one,
    // as WWIV's User::FixUp ends each field there.
    const std::string_view handle = text::fieldtext(rec.data() + name.offset, name.size - 1);
    std::string_view real = text::fieldtext(rec.data() + realname.offset, realname.size - 1);
    if (real.empty()) real = handle;
    // The comparisons below skip an empty name, so with neither given every record not marked
    // deleted would match.
    if (who.alias.empty() && who.realname.empty()) return no("the drop file names no caller");
    if (!who.alias.empty() && !text::sameletters(who.alias, handle))
        return no("its name is \"" + std::string(handle) + "\", the caller is \"" + who.alias +
                  "\"");
    if (!who.realname.empty() && !text::sameletters(who.realname, real))
        return no("its real name is \"" + std::string(real) + "\", the caller is \"" +
                  who.realname + "\"");
    return true;
}

BbsFields fieldsof(std::string_view rec) {
    BbsFields out;
    out.level = byteat(rec, sl);
    eachtext([&](auto member, Field f) {
        out.*member = std::string(text::fieldtext(rec.data() + f.offset, f.size - 1));
    });
    // The years since 1900 lose their century here: 70 stays 70 and 105 becomes 5.
    out.birthdate = Date{byteat(rec, birthday), byteat(rec, birthmonth),
                         static_cast<std::uint8_t>(byteat(rec, birthyear) % 100)};
    const char g = rec[gender.offset];
    out.sex = g == 'M' ? 1 : g == 'F' ? 2 : 0;
    return out;
}

bool putfields(std::string& rec, const BbsFields& changed, int thisyear, std::string* error) {
    // Checked before the first byte is changed, since the level is written ahead of the other
    // fields.
    if (changed.level && *changed.level > maxsl) {
        if (error)
            *error = "level " + std::to_string(*changed.level) +
                     " is above the highest security level WWIV keeps (255)";
        return false;
    }
    if (changed.level) putbyte(rec, sl, *changed.level);
    eachtext([&](auto member, Field f) {
        // A field not set in changed keeps the bytes it has in the record.
        if (const auto& value = changed.*member)
            text::setfield(rec.data() + f.offset, f.size, *value);
    });
    if (const auto& d = changed.birthdate) {
        // WWIV keeps the years since 1900, 0 with no date (User::birthday_mdy).
        const bool none = !hasdate(*d);
        const int yy = d->year % 100;
        // With thisyear 2025, a year of 25 is stored as 125 (2025) and 26 as 26 (1926).
        const int since1900 = none ? 0 : yy <= thisyear % 100 ? 100 + yy : yy;
        putbyte(rec, birthmonth, d->month);
        putbyte(rec, birthday, d->day);
        putbyte(rec, birthyear, since1900);
    }
    // A set value other than 1 or 2 is stored as 'N', which fieldsof gives back as 0.
    if (changed.sex) putbyte(rec, gender, *changed.sex == 1 ? 'M' : *changed.sex == 2 ? 'F' : 'N');
    return true;
}

} // namespace host::wwiv
