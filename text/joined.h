// Names put in one line for a message or a log line: "a, b, c", or with
// another separator ("a and b").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text {

inline std::string joined(const std::vector<std::string>& parts,
                          std::string_view separator = ", ") {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace text
