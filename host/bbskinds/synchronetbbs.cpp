/*
 * Reads a caller's details from a user record and a drop file, hands changed ones back to both,
 * and mails the sysop. The factory at the end checks the settings once and builds the host object
 * from them. Both reading and writing first load the record and make sure it belongs to the
 * caller. Writing makes that check again inside the locked change, because the lock of the first
 * look is gone by then. The level takes its own way, from the drop file and back through a file
 * beside it or the drop file itself, so either half can fail without stopping the other.
 */
#include "synchronetbbs.h"

#include "datetext.h"
#include "dropseed.h"
#include "fileio.h"
#include "names.h"
#include "synchronetlevel.h"
#include "synchronetmail.h"
#include "synchronetusers.h"

#include <cctype>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <limits>

namespace host {

namespace {

using namespace synchronet;

// The order of the three numbers in a birth date with separators. It matters for reading only,
// since birthtext writes CCYYMMDD whatever the order.
enum class DateOrder { mmddyy, ddmmyy, yymmdd };

// from_chars leaves v alone when no digits lead the text, so an empty field gives dflt, as does a
// number too large for long. Text after the digits is ignored: "12abc" gives 12.
long number(std::string_view text, long dflt) {
    long v = dflt;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() ? v : dflt;
}

// A birth date as Synchronet keeps it: CCYYMMDD (what it writes now) or,
// in older records, three numbers with separators in the system's order,
// which a first number above 31 or 12, or a second above 12, overrules as
// Synchronet's own reading does. Nothing (all zero) for what is no date.
Date parsebirth(std::string_view text, DateOrder order) {
    // Collects up to three runs of digits, whatever stands between them: "5/14/70" gives 5, 14 and
    // 70. Anything after the third number is not looked at.
    int part[3] = {0, 0, 0};
    int parts = 0;
    std::size_t i = 0;
    bool digitsonly = true;
    while (i < text.size() && parts < 3) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            digitsonly = false;
            ++i;
            continue;
        }
        int v = 0;
        // The bound is tested before each digit is added, so v ends at 999999999 at most and
        // cannot overflow an int. Eight digits still fit in one part, as the CCYYMMDD form needs.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
               v < 100000000)
            v = v * 10 + (text[i++] - '0');
        part[parts++] = v;
    }
    int year = 0, month = 0, day = 0;
    // Only a text of exactly eight digits is split by place: "19700514" gives 19700514 / 10000 =
    // 1970, then 5, then 14.
    if (parts == 1 && digitsonly && text.size() == 8) {
        year = part[0] / 10000;
        month = part[0] / 100 % 100;
        day = part[0] % 100;
    } else if (parts == 3) {
        // The numbers can overrule the configured order. "70/05/14" is read as yymmdd because 70
        // is no day or month, and "25/12/70" as ddmmyy because 25 is no month. "05/14/70" is read
        // as mmddyy even under ddmmyy, since 14 is no month. When both leading numbers are 12 or
        // less, as in "05/06/70", the order passed in decides.
        if (part[0] > 31)
            order = DateOrder::yymmdd;
        else if (part[0] > 12)
            order = DateOrder::ddmmyy;
        else if (part[1] > 12)
            order = DateOrder::mmddyy;
        switch (order) {
        case DateOrder::mmddyy: month = part[0], day = part[1], year = part[2]; break;
        case DateOrder::ddmmyy: day = part[0], month = part[1], year = part[2]; break;
        case DateOrder::yymmdd: year = part[0], month = part[1], day = part[2]; break;
        }
    }
    // A text that fitted neither form still has month 0 here and so comes out as no date.
    if (month < 1 || month > 12 || day < 1 || day > 31) return Date{0, 0, 0};
    // Date holds a two-digit year, so 1970 becomes 70 and the century is lost. birthtext chooses a
    // century again on the way back.
    return Date{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                static_cast<std::uint8_t>(year % 100)};
}

// CCYYMMDD for the door's two-digit year: 19YY unless that is more than
// 105 years ago, as Synchronet reads a two-digit year.
std::string birthtext(const Date& d) {
    // No date becomes an empty text, which putfields then stores, clearing the birth date in the
    // record.
    if (!hasdate(d)) return "";
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    // Worked for the current year 2025: year 19 gives 1919, which is 106 years back and becomes
    // 2019, while year 20 gives 1920, exactly 105 years back, and stays.
    int year = 1900 + d.year;
    if (tm.tm_year + 1900 - year > 105) year += 100;
    char s[16];
    std::snprintf(s, sizeof s, "%04d%02u%02u", year, d.month, d.day);
    return s;
}

// Only the first letter counts, in either case: 1 for M, 2 for F, 0 for an empty field or another
// letter. putfields turns the same codes back into letters.
std::uint8_t sexof(std::string_view gender) {
    if (gender.empty()) return 0;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(gender[0])));
    return c == 'M' ? 1 : c == 'F' ? 2 : 0;
}

// Shortens to at most width bytes. putfields uses it so that a long address, city, zip code or
// phone is stored cut instead of growing the record past Synchronet's widths.
std::string cut(const std::string& s, std::size_t width) {
    return s.size() > width ? s.substr(0, width) : s;
}

// Ties the record functions, the level files and smbutil together behind HostBbs. It keeps no
// record between calls: each read or write loads the record afresh, so changes made by Synchronet
// in the meantime are seen.
class Synchronet : public HostBbs {
  public:
    Synchronet(std::string userdata, SmbMail mail, DateOrder order)
        : userdata_(std::move(userdata)), mail_(std::move(mail)), order_(order) {}

    const char* name() const override { return "Synchronet"; }

    bool read(const HostCaller& who, BbsFields& out, std::string* error) override {
        // Cleared before anything can fail, so a refused record leaves no details of an earlier
        // caller in out.
        out = BbsFields{};
        UserRecord r;
        if (!readuserrecord(userdata_, who.recordnumber, r, error)) return false;
        if (!caller(r, who, error)) return false;
        // The level comes from the drop file and not from the record. Without a drop file it keeps
        // the value BbsFields starts with.
        if (who.drop != nullptr) out.level = droplevel(*who.drop);
        out.address = std::string(r.field(useraddress));
        out.city = std::string(r.field(userlocation));
        out.zipcode = std::string(r.field(userzipcode));
        out.voicephone = std::string(r.field(userphone));
        out.birthdate = parsebirth(r.field(userbirth), order_);
        out.sex = sexof(r.field(usergender));
        return true;
    }

    // Uses only the changed fields; the full set is left unnamed because nothing here needs it.
    // With nothing changed it succeeds without opening the user base.
    bool write(const HostCaller& who, const BbsFields&, const BbsFields& changed,
               std::string* error) override {
        if (changed.empty()) return true;
        // Nothing goes back, the level included, unless the record is
        // still the caller's.
        UserRecord now;
        if (!readuserrecord(userdata_, who.recordnumber, now, error) || !caller(now, who, error))
            return false;
        // Gathers the reasons of both halves. A failure with the fields does not keep the level
        // from being handed back, and if both fail the caller gets one text, joined by "; ".
        std::string failed;
        // The level is left out of this test, so a run that changed only the level never takes the
        // exclusive record lock.
        if (changed.address || changed.city || changed.zipcode || changed.voicephone ||
            changed.birthdate || changed.sex) {
            std::string why;
            // putfields runs while the lock is held, on a record read under that lock, so its
            // caller check covers the very bytes that are about to be replaced.
            const bool ok = changeuserrecord(
                userdata_, who.recordnumber,
                [&](UserRecord& r, std::string* e) { return putfields(r, who, changed, e); }, &why);
            if (!ok) failed = "the fields: " + why;
        }
        if (changed.level) {
            std::string why;
            if (!putlevel(who, *changed.level, &why))
                failed += (failed.empty() ? "" : "; ") + std::string("the level: ") + why;
        }
        if (failed.empty()) return true;
        return fileio::seterror(error, failed);
    }

    Mail mailsysop(const HostCaller&, const std::string& from, const std::string& subject,
                   const std::string& body, std::string* error) override {
        // The body file goes in the node's work directory, the current
        // one, and smbutil runs there.
        return mailbysmbutil(mail_, from, subject, body, "", error);
    }

  private:
    // The record is the caller's: its own number, not deleted or inactive,
    // its alias or real name the drop file's alias or real name.
    static bool caller(const UserRecord& r, const HostCaller& who, std::string* error) {
        const std::string user = "user " + std::to_string(who.recordnumber);
        // A field that holds no number gives -1, which matches no caller, since a record number
        // below 1 has already been refused when the base was opened.
        if (number(r.field(userid), -1) != who.recordnumber)
            return fileio::seterror(error, user + " holds another number");
        // The flags are parsed as hexadecimal, and 0x41 covers bit 0 and bit 6. A field of "40" is
        // thus the inactive bit alone and is enough to refuse the record.
        unsigned long misc = 0;
        const std::string_view m = r.field(usermisc);
        std::from_chars(m.data(), m.data() + m.size(), misc, 16);
        if (misc & 0x41) return fileio::seterror(error, user + " is deleted or inactive");
        // Tries the record's two names against the caller's two; one match is enough. An empty
        // field of the record is skipped, so it can't match a name the drop file left empty.
        for (std::string_view mine : {r.field(useralias), r.field(username)})
            for (const std::string* theirs : {&who.alias, &who.realname})
                if (!mine.empty() && text::sameletters(mine, *theirs)) return true;
        return fileio::seterror(error, user + " is \"" + std::string(r.field(useralias)) +
                                           "\", not the caller");
    }

    // Applies the changes one by one to the copy in memory. The first that fails returns false,
    // and changeuserrecord then writes nothing, so the changed fields reach the file together or
    // not at all.
    static bool putfields(UserRecord& r, const HostCaller& who, const BbsFields& c,
                          std::string* error) {
        if (!caller(r, who, error)) return false;
        if (c.address && !r.put(useraddress, cut(*c.address, addresswidth), error)) return false;
        if (c.city && !r.put(userlocation, cut(*c.city, locationwidth), error)) return false;
        if (c.zipcode && !r.put(userzipcode, cut(*c.zipcode, zipcodewidth), error)) return false;
        if (c.voicephone && !r.put(userphone, cut(*c.voicephone, phonewidth), error)) return false;
        if (c.birthdate && !r.put(userbirth, birthtext(*c.birthdate), error)) return false;
        // A code other than 1 or 2 empties the field, which sexof reads back as 0.
        if (c.sex && !r.put(usergender, *c.sex == 1 ? "M" : *c.sex == 2 ? "F" : "", error))
            return false;
        return true;
    }

    // The limit is tested before a file is chosen, so a level of 90 or more touches nothing on
    // disk, while 89 goes on to the drop file's kind.
    static bool putlevel(const HostCaller& who, unsigned level, std::string* error) {
        if (level >= sysoplevel)
            return fileio::seterror(error, std::to_string(level) +
                                               " is not handed back: Synchronet takes no level "
                                               "of its sysop level (90) or more from a door");
        if (who.drop == nullptr) return fileio::seterror(error, "no drop file to hand it back by");
        switch (who.drop->kind) {
        case DropKind::doorsys: return putdoorsyslevel(who.drop->path, level, error);
        case DropKind::door32:
        case DropKind::chaintxt:
            // MODUSER.DAT goes in the directory that holds the drop file: for "node1/door32.sys"
            // that is "node1".
            return putmoduserdat(std::filesystem::path(who.drop->path).parent_path().string(),
                                 level, error);
        // Leaves the switch for the refusal below it; no file is written for this kind.
        case DropKind::dorinfo: break;
        }
        return fileio::seterror(error, "Synchronet reads a DORINFO door's level back from "
                                       "EXITINFO.BBS, which the door does not write");
    }

    std::string userdata_;
    SmbMail mail_;
    DateOrder order_;
};

} // namespace

// Returns null with the reason in *error when a setting is unusable, before a host object exists.
std::unique_ptr<HostBbs> makesynchronet(const BbsIni& ini, int cancelfd, std::string* error) {
    SmbMail mail;
    mail.smbutil = joinpath(ini.hostroot, ini.hostkey("smbutil", "exec/smbutil"));
    mail.mailbase = joinpath(ini.hostroot, ini.hostkey("mailbase", "data/mail"));
    mail.sysop = ini.hostkey("sysop", "Sysop");
    mail.cancelfd = cancelfd;
    // smbutilrun puts both the sysop's name and number on the command line, so neither may be
    // missing.
    if (!ini.hostnumber("sysopnumber", 1, 1, std::numeric_limits<long>::max(), mail.sysopnumber) ||
        mail.sysop.empty()) {
        fileio::seterror(error, "[synchronet] sysop and sysopnumber name no user");
        return nullptr;
    }
    // An unknown order is refused instead of falling back to the default, because a wrong guess
    // would quietly swap days and months in older records.
    const std::string format = ini.hostkey("dateformat", "mmddyy");
    DateOrder order = DateOrder::mmddyy;
    if (format == "ddmmyy")
        order = DateOrder::ddmmyy;
    else if (format == "yymmdd")
        order = DateOrder::yymmdd;
    else if (format != "mmddyy") {
        fileio::seterror(error, "[synchronet] dateformat is mmddyy, ddmmyy or yymmdd");
        return nullptr;
    }
    const std::string userdata =
        joinpath(ini.hostroot, ini.hostkey("userdata", "data/user/user.tab"));
    return std::make_unique<Synchronet>(userdata, std::move(mail), order);
}

} // namespace host
