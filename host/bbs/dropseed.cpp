/*
 * Copies the drop file's level, call count and last-call date into the caller's record, and
 * settles whether the door adds a call itself.
 */
#include "dropseed.h"

namespace host {

std::optional<std::uint16_t> droplevel(const DropFile& drop) {
    if (drop.level < 0 || drop.level > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(drop.level);
}

void seedfromdrop(const DropFile& drop, User& u) {
    if (const auto level = droplevel(drop)) u.level = *level;
    // A count of 5 stores 4; 0 stays 0 instead of wrapping round, and -1 leaves the record's count
    // alone.
    if (drop.timescalled >= 0)
        u.timescalled =
            drop.timescalled > 0xFFFFFFFFL
                ? 0xFFFFFFFFu
                : static_cast<std::uint32_t>(drop.timescalled > 0 ? drop.timescalled - 1 : 0);
    if (drop.haslastcall) u.lastcalldate = drop.lastcall;
}

bool doorcountscall(bool viadropfile, const DropFile& drop, bool interview, bool nodehandedover) {
    return viadropfile && drop.timescalled < 0 && interview && !nodehandedover;
}

void countcall(User& u, Date today) {
    if (u.timescalled < 0xFFFFFFFFu) u.timescalled += 1;
    u.lastcalldate = today;
}

} // namespace host
