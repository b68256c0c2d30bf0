#include "recordfield.h"

#include <cstring>

namespace orvcfg {

std::string membertext(Member m) {
    return std::string(m.text, strnlen(m.text, m.width));
}

void storetext(Member m, const char* text) {
    if (m.width == 0) return;
    std::size_t n = strnlen(text, m.width - 1);
    std::memcpy(m.text, text, n);
    m.text[n] = 0;
}

} // namespace orvcfg
