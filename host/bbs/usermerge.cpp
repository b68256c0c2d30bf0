#include "usermerge.h"

#include <cstddef>
#include <cstring>

namespace host {

namespace {

struct Field {
    std::size_t offset, size;
    const char* name; // the member's name, as a pending record's log line gives it
    // The name the caller knows it by, for the run's log line: null for the
    // fields the door neither asks nor shows. rank: where that line names it.
    const char* shown = nullptr;
    int rank = 0;
};

#define FIELD(member)                                                                              \
    Field {                                                                                        \
        offsetof(User, member), sizeof(User::member), #member                                      \
    }
#define SHOWN(member, shown, rank)                                                                 \
    Field {                                                                                        \
        offsetof(User, member), sizeof(User::member), #member, shown, rank                         \
    }
// Every named field but flags; a field is written whole or not at all, so
// two runs' texts are never spliced.
constexpr Field fields[] = {
    FIELD(name),
    SHOWN(password, "password", 6),
    FIELD(level),
    SHOWN(country, "country", 5),
    SHOWN(city, "city", 4),
    SHOWN(address, "address", 2),
    SHOWN(zipcode, "zip code", 3),
    SHOWN(extraanswers, "extra answers", 11),
    SHOWN(bbsdetails, "BBS", 9),
    SHOWN(birthdate, "birth date", 1),
    SHOWN(voicephone, "voice phone", 7),
    SHOWN(dataphone, "data phone", 8),
    SHOWN(sex, "sex", 10),
    FIELD(dateformat),
    FIELD(timescalled),
    FIELD(kbdownloaded),
    FIELD(kbuploaded),
    FIELD(msgsposted),
    FIELD(lastcalldate),
    FIELD(timeused),
    FIELD(firstlogin),
};
// The bytes no field of ours names.
constexpr Field unnamed[] = {
    FIELD(reserved0), FIELD(reserved1), FIELD(reserved2), FIELD(reserved3),
    FIELD(reserved4), FIELD(reserved5), FIELD(reserved6), FIELD(reserved7),
};
#undef SHOWN
#undef FIELD

constexpr int shownfields = 11;
// Each rank from 1 to shownfields names one field.
constexpr bool ranked() {
    for (int r = 1; r <= shownfields; ++r) {
        int n = 0;
        for (const Field& f : fields)
            n += f.shown != nullptr && f.rank == r ? 1 : 0;
        if (n != 1) return false;
    }
    int shown = 0;
    for (const Field& f : fields)
        shown += f.shown != nullptr ? 1 : 0;
    return shown == shownfields;
}
static_assert(ranked(), "each of the caller's fields has a place of its own");

constexpr std::size_t covered() {
    std::size_t n = sizeof(User::flags);
    for (const Field& f : fields)
        n += f.size;
    for (const Field& f : unnamed)
        n += f.size;
    return n;
}
static_assert(covered() == sizeof(User), "every byte of the record is merged");

// Writes into current what mine changed from base. later: only where
// current still holds base's value (what another program wrote since
// wins), with the names of the fields left so added to *left.
void merge(User& current, const User& base, const User& mine, bool later,
           std::vector<std::string>* left) {
    auto* cur = reinterpret_cast<unsigned char*>(&current);
    const auto* was = reinterpret_cast<const unsigned char*>(&base);
    const auto* now = reinterpret_cast<const unsigned char*>(&mine);
    auto say = [&](const char* name) {
        if (left) left->push_back(name);
    };
    for (const Field& f : fields) {
        if (std::memcmp(was + f.offset, now + f.offset, f.size) == 0) continue;
        if (!later || std::memcmp(was + f.offset, cur + f.offset, f.size) == 0)
            std::memcpy(cur + f.offset, now + f.offset, f.size);
        else if (std::memcmp(now + f.offset, cur + f.offset, f.size) != 0)
            say(f.name);
    }
    bool otherleft = false;
    for (const Field& f : unnamed)
        for (std::size_t i = f.offset; i < f.offset + f.size; ++i) {
            if (was[i] == now[i]) continue;
            if (!later || cur[i] == was[i])
                cur[i] = now[i];
            else if (cur[i] != now[i])
                otherleft = true;
        }
    // Bit by bit: later, a bit another program flipped since stays as it is.
    const std::uint32_t changed = base.flags ^ mine.flags;
    const std::uint32_t untouched = later ? ~(base.flags ^ current.flags) : ~std::uint32_t{0};
    const std::uint32_t apply = changed & untouched;
    if ((changed & ~untouched & (current.flags ^ mine.flags)) != 0) say("flags");
    current.flags = (current.flags & ~apply) | (mine.flags & apply);
    if (otherleft) say("other bytes");
}

} // namespace

void mergeuser(User& current, const User& base, const User& mine) {
    merge(current, base, mine, false, nullptr);
}

void mergeuserlater(User& current, const User& base, const User& mine,
                    std::vector<std::string>* left) {
    merge(current, base, mine, true, left);
}

std::vector<std::string> callerfieldschanged(const User& start, const User& end) {
    const auto* a = reinterpret_cast<const unsigned char*>(&start);
    const auto* b = reinterpret_cast<const unsigned char*>(&end);
    const char* changed[shownfields + 1] = {};
    for (const Field& f : fields)
        if (f.shown != nullptr && std::memcmp(a + f.offset, b + f.offset, f.size) != 0)
            changed[f.rank] = f.shown;
    std::vector<std::string> out;
    for (const char* name : changed)
        if (name != nullptr) out.emplace_back(name);
    return out;
}

bool userchanged(const User& base, const User& mine) {
    return std::memcmp(&base, &mine, sizeof(User)) != 0;
}

} // namespace host
