/*
 * Posts a message as two rows in one transaction: the message and the meta row with its
 * recipient's id. postenigmamessage makes the UUID from the CP437 texts and, apart from that,
 * converts the texts to UTF-8 for the columns. The two forms of the time both go through localtm,
 * so they show the same local clock.
 */
#include "enigmamail.h"

#include "cp437.h"

#include <cstdio>
#include <nettle/sha1.h>

namespace host {

namespace {

// ENIGMA_MESSAGE_UUID_NAMESPACE of core/message.js.
constexpr unsigned char uuidnamespace[16] = {0x15, 0x45, 0x06, 0xdf, 0x1d, 0xf8, 0x46, 0xb9,
                                             0x98, 0xf8, 0xeb, 0xb5, 0x81, 0x5b, 0xaa, 0xf8};

// What JavaScript's trim() takes off both ends, as CP437 bytes: the ASCII
// white space and the no-break space (0xFF).
bool blank(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xFF;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && blank(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && blank(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

std::string uppercase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(text::upper(static_cast<unsigned char>(c)));
    return out;
}

std::tm localtm(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    return tm;
}

// The body as ENiGMA½ keeps it: UTF-8, each line ended by CR LF, no blank
// lines at the end.
std::string bodytext(std::string_view cp437) {
    // "a\r\nb\rc\n\n" becomes "a\r\nb\r\nc": each kind of line end turns into CR LF, then the ones
    // at the end go.
    std::string out;
    std::size_t at = 0;
    while (at < cp437.size()) {
        const std::size_t end = cp437.find_first_of("\r\n", at);
        const std::string_view line =
            cp437.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        out += text::toutf8(line);
        if (end == std::string_view::npos) break;
        out += "\r\n";
        at = end + 1;
        // CR LF is one line end; without this step its LF would add an empty line.
        if (cp437[end] == '\r' && at < cp437.size() && cp437[at] == '\n') ++at;
    }
    // This also takes the last line's own CR LF and its trailing spaces, and leaves "" of a body
    // with nothing but blank lines.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace

std::string enigmamessageuuid(std::string_view area, std::string_view time,
                              std::string_view subject, std::string_view body) {
    // Line ends are dropped without a space in their place, so "ab\r\ncd" is hashed as "abcd".
    std::string flat;
    for (char c : body)
        if (c != '\n' && c != '\r' && c != '\v' && c != '\f') flat += c;
    // The same area, second, subject and body give the same UUID. The time goes in exactly as
    // given, so any change to its format changes the UUID.
    const std::string key =
        uppercase(area) + std::string(time) + uppercase(trimmed(subject)) + trimmed(flat);
    sha1_ctx ctx;
    sha1_init(&ctx);
    // A name-based UUID hashes the namespace first and the name after it.
    sha1_update(&ctx, sizeof uuidnamespace, uuidnamespace);
    sha1_update(&ctx, key.size(), reinterpret_cast<const std::uint8_t*>(key.data()));
    std::uint8_t d[SHA1_DIGEST_SIZE];
    sha1_digest(&ctx, sizeof d, d);
    // The high half of byte 6 becomes the version, 5, and the top two bits of byte 8 the variant,
    // binary 10: 0xa7 turns into 0x57 and 0xff into 0xbf. Of the 20 digest bytes the first 16 are
    // used.
    d[6] = static_cast<std::uint8_t>((d[6] & 0x0f) | 0x50);
    d[8] = static_cast<std::uint8_t>((d[8] & 0x3f) | 0x80);
    char s[37];
    std::snprintf(s, sizeof s,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", d[0],
                  d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13],
                  d[14], d[15]);
    return s;
}

std::string enigmatimestamp(std::time_t when) {
    const std::tm tm = localtm(when);
    // tm_gmtoff is in seconds east of UTC: -12600 gives -210 minutes, written as "-03:30". The
    // sign is printed on its own, so hours and minutes are taken from the absolute value.
    const int off = static_cast<int>(tm.tm_gmtoff / 60) % (24 * 60);
    const int a = off < 0 ? -off : off;
    char s[96];
    std::snprintf(s, sizeof s, "%04d-%02d-%02dT%02d:%02d:%02d.000%c%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, off < 0 ? '-' : '+',
                  a / 60, a % 60);
    return s;
}

std::string enigmauuidtime(std::time_t when) {
    // The names are spelled out here so that the hashed text does not depend on the locale.
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm tm = localtm(when);
    char s[64];
    std::snprintf(s, sizeof s, "%02d %s %02d  %02d:%02d:%02d", tm.tm_mday, months[tm.tm_mon % 12],
                  tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return s;
}

bool postenigmamessage(SqliteDb& db, const EnigmaMessage& m, std::string* error) {
    if (!db.begin(true, error)) return false;
    SqliteStmt put(db, "INSERT INTO message (area_tag, message_uuid, reply_to_message_id, "
                       "to_user_name, from_user_name, subject, message, modified_timestamp) "
                       "VALUES (?, ?, 0, ?, ?, ?, ?, ?)");
    const std::string uuid = enigmamessageuuid(m.area, enigmauuidtime(m.when), m.subject, m.body);
    // A bind that fails is remembered by the statement and makes run fail, so one check covers the
    // whole chain.
    bool ok = put.bind(1, m.area)
                  .bind(2, uuid)
                  .bind(3, m.to)
                  .bind(4, text::toutf8(m.from))
                  .bind(5, text::toutf8(m.subject))
                  .bind(6, bodytext(m.body))
                  .bind(7, enigmatimestamp(m.when))
                  .run(error);
    if (ok) {
        SqliteStmt meta(db, "INSERT INTO message_meta (message_id, meta_category, meta_name, "
                            "meta_value) VALUES (?, 'System', 'local_to_user_id', ?)");
        // lastrowid is read before this insert runs, while it still names the message row.
        ok = meta.bind(1, db.lastrowid()).bind(2, std::to_string(m.touserid)).run(error);
    }
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit(error);
}

} // namespace host
