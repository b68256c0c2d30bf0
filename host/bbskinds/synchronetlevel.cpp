#include "synchronetlevel.h"

#include "dropfile.h"
#include "fileio.h"

#include <cctype>

namespace host::synchronet {

bool doorsyswithlevel(std::string_view text, unsigned level, std::string& out, std::string* error) {
    std::size_t start = 0;
    for (int line = 1; line < 15; ++line) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) return fileio::seterror(error, "DOOR.SYS has no line 15");
        start = lf + 1;
    }
    // Only the leading digits are exchanged: with level 80, "60\r\n" becomes "80\r\n", the CR
    // staying because it is no digit.
    std::size_t end = start;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    if (end == start) return fileio::seterror(error, "DOOR.SYS line 15 holds no level");
    out.assign(text.substr(0, start));
    out.append(std::to_string(level));
    out.append(text.substr(end));
    return true;
}

// A text that is refused returns before the replacement, so the DOOR.SYS stays as it was.
bool putdoorsyslevel(const std::string& path, unsigned level, std::string* error) {
    std::string text, changed;
    if (!fileio::readsmall(path, dropfilelimit, text, error)) return false;
    if (!doorsyswithlevel(text, level, changed, error)) return false;
    return fileio::replace(path, changed, fileio::ReplaceMode::KeepOld, error);
}

std::string moduserdattext(unsigned level) {
    return "0\r\n" + std::to_string(level) + "\r\n";
}

bool putmoduserdat(const std::string& dir, unsigned level, std::string* error) {
    const std::string path = dir + "/MODUSER.DAT";
    return fileio::replace(path, moduserdattext(level), fileio::ReplaceMode::Data, error);
}

} // namespace host::synchronet
