#include "userscan.h"

#include "field.h"
#include "names.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

bool named(const User& u, std::string_view name) {
    return !name.empty() && text::sameletters(text::fieldtext(u.name), name);
}

} // namespace

void UserScan::run(UserBase& users, std::string_view primary, std::string_view secondary) {
    phones_.clear();
    count_ = 0;
    primary_ = secondary_ = -1;
    // 16 bytes a record, once: no copies as the vector grows.
    phones_.reserve(std::min(users.count(), phonelimit));
    User u;
    for (std::uint32_t i = 0; users.fetch(i, u); ++i) {
        keep(u);
        if (secondary_ < 0 && named(u, secondary)) secondary_ = i;
        if (named(u, primary)) {
            primary_ = i;
            return;
        }
    }
}

void UserScan::keep(const User& u) {
    ++count_;
    if (phones_.size() >= phonelimit) return;
    Phone& p = phones_.emplace_back();
    std::memcpy(p.data(), u.voicephone, phonesize);
}

} // namespace host
