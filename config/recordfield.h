// Moving texts between the members of the language record and the entry
// fields that edit them, never past a member's width.
#pragma once

#include <cstddef>
#include <string>

namespace orvcfg {

// One text member of the record: where it is and how wide it is.
struct Member {
    char* text;
    std::size_t width;
};

template <std::size_t N> Member member(char (&field)[N]) {
    return Member{field, N};
}

// The member's text up to its terminator, or cut at the member's width when
// a damaged file left it without one.
std::string membertext(Member m);

// Stores text into the member with its terminator. A text longer than the
// member holds is cut to width - 1 characters; the bytes after the
// terminator stay as they were.
void storetext(Member m, const char* text);

// A flag byte as its check box shows it, and back.
inline bool flagchecked(char flag) {
    return flag == 'Y';
}
inline char flagbyte(bool checked) {
    return checked ? 'Y' : 'N';
}

} // namespace orvcfg
