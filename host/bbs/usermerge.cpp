#include "usermerge.h"

#include <cstddef>
#include <cstring>

namespace host {

namespace {

struct Field {
    std::size_t offset, size;
    const char* name;
};

#define FIELD(member)                                                                              \
    Field {                                                                                        \
        offsetof(User, member), sizeof(User::member), #member                                      \
    }
// Every named field but flags; a field is written whole or not at all, so
// two runs' texts are never spliced.
constexpr Field fields[] = {
    FIELD(name),       FIELD(password),   FIELD(level),        FIELD(country),
    FIELD(city),       FIELD(address),    FIELD(zipcode),      FIELD(extraanswers),
    FIELD(bbsdetails), FIELD(birthdate),  FIELD(voicephone),   FIELD(dataphone),
    FIELD(sex),        FIELD(dateformat), FIELD(timescalled),  FIELD(kbdownloaded),
    FIELD(kbuploaded), FIELD(msgsposted), FIELD(lastcalldate), FIELD(timeused),
    FIELD(firstlogin),
};
// The bytes no field of ours names.
constexpr Field unnamed[] = {
    FIELD(reserved0), FIELD(reserved1), FIELD(reserved2), FIELD(reserved3),
    FIELD(reserved4), FIELD(reserved5), FIELD(reserved6), FIELD(reserved7),
};
#undef FIELD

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

bool userchanged(const User& base, const User& mine) {
    return std::memcmp(&base, &mine, sizeof(User)) != 0;
}

} // namespace host
