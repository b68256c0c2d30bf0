#include "kept.h"

#include "bbsini.h"
#include "field.h"
#include "fileio.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <unistd.h>
#include <zlib.h>

namespace host {

namespace kept {

namespace {

constexpr char pendingmagic[8] = {'O', 'R', 'V', 'P', 'E', 'N', 'D', '1'};
constexpr std::size_t pendingsize = sizeof pendingmagic + 8 + 2 * sizeof(User);
constexpr const char* unsentprefix = "orvanel-unsent-";
constexpr const char* sendingprefix = "orvanel-sending-";
std::atomic<unsigned> sequence{0};

// A header value on one line: line ends and other control bytes become
// blanks.
std::string oneline(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return out;
}

// The local time as "YYYY-MM-DD HH:MM:SS" (for the log) or
// "YYYYMMDD-HHMMSS" (for file names).
std::string stamp(bool forname) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[32];
    if (forname)
        std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    else
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

} // namespace

std::string logpath(const std::string& bbsdir) {
    return joinpath(bbsdir, "orvanel.log");
}

bool log(const Context& where, std::string_view what) {
    std::string line = stamp(false);
    line += " node " + std::to_string(where.node);
    line += " caller \"" + oneline(where.caller) + "\": ";
    line += oneline(what);
    line += "\n";
    return fileio::appendlocked(logpath(where.bbsdir), line);
}

std::string keep(const Context& where, const Unsent& u, std::string* error) {
    std::string text;
    if (u.message) {
        text = "ORVANEL unsent message\n";
        text += "Area: " + std::to_string(u.area) + "\n";
        text += "From: " + oneline(u.from) + "\n";
        text += "To: " + oneline(u.to) + "\n";
        text += "Subject: " + oneline(u.subject) + "\n";
    } else {
        text = "ORVANEL unsent report\n";
        text += "Append-To: " + oneline(u.appendto) + "\n";
    }
    text += "Why: " + oneline(u.why) + "\n\n";
    text += u.bytes;
    // Unique by time, node, process and a count within the process; an
    // existing name is never overwritten (the replace would, so look first).
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Numbers of a fixed width, so the names sort in the order kept.
        char tail[48];
        std::snprintf(tail, sizeof tail, "-n%04d-%07ld-%06u.txt", where.node,
                      static_cast<long>(::getpid()), ++sequence);
        const std::string name = unsentprefix + stamp(true) + tail;
        const std::string path = joinpath(where.bbsdir, name);
        if (::access(path.c_str(), F_OK) == 0) continue;
        if (fileio::replace(path, text, fileio::ReplaceMode::Data, error)) return name;
        return "";
    }
    fileio::seterror(error, "no free name for an unsent file");
    return "";
}

bool read(const std::string& path, Unsent& out, std::string* error) {
    std::string all;
    if (!fileio::readsmall(path, maxbody, all, error)) return false;
    const std::size_t end = all.find("\n\n");
    if (end == std::string::npos) return fileio::seterror(error, path + ": no header");
    out = Unsent{};
    out.bytes = all.substr(end + 2);
    std::size_t at = 0;
    bool first = true;
    while (at < end) {
        std::size_t nl = all.find('\n', at);
        if (nl == std::string::npos || nl > end) nl = end;
        const std::string line = all.substr(at, nl - at);
        at = nl + 1;
        if (first) {
            first = false;
            if (line == "ORVANEL unsent message")
                out.message = true;
            else if (line == "ORVANEL unsent report")
                out.message = false;
            else
                return fileio::seterror(error, path + ": not an unsent message or report");
            continue;
        }
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
        if (key == "Area")
            out.area = std::atoi(value.c_str());
        else if (key == "From")
            out.from = value;
        else if (key == "To")
            out.to = value;
        else if (key == "Subject")
            out.subject = value;
        else if (key == "Append-To")
            out.appendto = value;
        else if (key == "Why")
            out.why = value;
    }
    return true;
}

namespace {

std::vector<std::string> listkept(const std::string& bbsdir, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = ::opendir(bbsdir.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + 4 &&
            name.compare(name.size() - 4, 4, ".txt") == 0)
            names.push_back(name);
    }
    ::closedir(d);
    // The names start with the time they were kept.
    std::sort(names.begin(), names.end());
    for (auto& n : names)
        n = joinpath(bbsdir, n);
    return names;
}

// The part of a kept file's name after its prefix, without ".txt".
std::string stemof(const std::string& path) {
    std::string name = fileio::baseof(path);
    for (const char* prefix : {unsentprefix, sendingprefix})
        if (name.rfind(prefix, 0) == 0) name = name.substr(std::strlen(prefix));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
        name.resize(name.size() - 4);
    return name;
}

} // namespace

std::vector<std::string> listunsent(const std::string& bbsdir) {
    return listkept(bbsdir, unsentprefix);
}

std::vector<std::string> listsending(const std::string& bbsdir) {
    return listkept(bbsdir, sendingprefix);
}

std::string sendingpath(const std::string& unsentpath) {
    return joinpath(fileio::dirof(unsentpath), sendingprefix + stemof(unsentpath) + ".txt");
}

std::string sentid(const std::string& path, const Unsent& u) {
    char crc[16];
    std::snprintf(
        crc, sizeof crc, "%08lx",
        static_cast<unsigned long>(::crc32(0L, reinterpret_cast<const Bytef*>(u.bytes.data()),
                                           static_cast<uInt>(u.bytes.size()))));
    return "ORVANEL " + stemof(path) + " " + crc;
}

std::string pendingpath(const std::string& nodedir) {
    return joinpath(nodedir, "orvanel.pending");
}

namespace {

// The files of nodedir named base, base.2, base.3 ..., in that order.
std::vector<std::string> numberedfiles(const std::string& nodedir, const std::string& base) {
    std::vector<std::pair<unsigned long, std::string>> found;
    DIR* d = ::opendir(nodedir.c_str());
    if (d == nullptr) return {};
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == base) {
            found.emplace_back(1, name);
        } else if (name.size() > base.size() + 1 &&
                   name.compare(0, base.size() + 1, base + ".") == 0) {
            const std::string digits = name.substr(base.size() + 1);
            if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            found.emplace_back(std::stoul(digits), name);
        }
    }
    ::closedir(d);
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const auto& f : found)
        paths.push_back(joinpath(nodedir, f.second));
    return paths;
}

// The first name a pending record of nodedir is set aside under.
std::string unmatchedpath(const std::string& nodedir) {
    return joinpath(nodedir, "orvanel.unmatched");
}

// The first of first, first.2, first.3 ... that is not there.
std::string freenumbered(const std::string& first) {
    std::string path = first;
    for (unsigned n = 2; ::access(path.c_str(), F_OK) == 0 && n < 1000000; ++n)
        path = first + "." + std::to_string(n);
    return path;
}

} // namespace

std::vector<std::string> pendingfiles(const std::string& nodedir) {
    return numberedfiles(nodedir, "orvanel.pending");
}

std::string newpendingpath(const std::string& nodedir) {
    return freenumbered(pendingpath(nodedir));
}

std::vector<std::string> unmatchedfiles(const std::string& nodedir) {
    return numberedfiles(nodedir, "orvanel.unmatched");
}

std::string setaside(const std::string& path, std::string* error) {
    const std::string to = freenumbered(unmatchedpath(fileio::dirof(path)));
    if (!fileio::renamesynced(path, to, error)) return "";
    return to;
}

std::string Pending::name() const {
    return std::string(text::fieldtext(base.name));
}

bool writepending(const std::string& path, const Pending& p, std::string* error) {
    std::string bytes(pendingsize, '\0');
    auto* raw = reinterpret_cast<unsigned char*>(bytes.data());
    std::memcpy(raw, pendingmagic, sizeof pendingmagic);
    put32(raw + 8, p.record);
    std::memcpy(raw + 16, &p.base, sizeof(User));
    std::memcpy(raw + 16 + sizeof(User), &p.mine, sizeof(User));
    return fileio::replace(path, bytes, fileio::ReplaceMode::Data, error);
}

bool readpending(const std::string& path, Pending& out, std::string* error) {
    if (error) error->clear();
    if (::access(path.c_str(), F_OK) != 0) return false;
    std::string bytes;
    if (!fileio::readsmall(path, pendingsize, bytes, error)) return false;
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() != pendingsize || std::memcmp(raw, pendingmagic, sizeof pendingmagic) != 0)
        return fileio::seterror(error, path + " is damaged");
    out.record = get32(raw + 8);
    std::memcpy(&out.base, raw + 16, sizeof(User));
    std::memcpy(&out.mine, raw + 16 + sizeof(User), sizeof(User));
    return true;
}

std::string wherekept(const std::string& name, const std::string& error) {
    return name.empty() ? "lost: " + error : "kept in " + name;
}

} // namespace kept

} // namespace host
