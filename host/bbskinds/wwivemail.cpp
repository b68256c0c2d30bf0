/*
 * Builds the argument vector for wwivutil's mail command and filters the title and body that go
 * with it.
 */
#include "wwivemail.h"

namespace host::wwiv {

std::vector<std::string> emailadd(const std::string& tool, const std::string& title, long from,
                                  const std::string& file) {
    // Each element reaches the tool as one argument, so spaces or quotes in the title need no
    // escaping.
    return {tool,
            "email",
            "add",
            "--title=" + title,
            "--from_usernum=" + std::to_string(from),
            "--to=" + std::to_string(sysopuser),
            file};
}

std::string emailtitle(std::string_view subject) {
    std::string out;
    for (char c : subject) {
        if (out.size() == titlemax) break;
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? ' ' : c;
    }
    return out;
}

std::string emailtext(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const auto u = static_cast<unsigned char>(body[i]);
        // "a\r\nb\rc" becomes "a\nb\nc": the LF after a CR is skipped so that one line end does
        // not turn into two.
        if (u == '\r') {
            out += '\n';
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else if (u == '\n' || u == '\t' || (u >= 0x20 && u != 0x7f)) {
            out += body[i];
        }
    }
    return out;
}

} // namespace host::wwiv
