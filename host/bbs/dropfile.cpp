#include "dropfile.h"

#include "fileio.h"
#include "names.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <utility>

namespace host {

namespace {

constexpr std::int64_t mostms = std::numeric_limits<std::int64_t>::max();

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

bool hascontrol(std::string_view s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Text from the drop file without control bytes, for what is shown only
// (the BBS name, the port, a bad value quoted in a reason).
std::string printable(std::string_view s) {
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    return out;
}

// The lines of a drop file, trimmed, up to the last one that is not empty:
// a file padded with empty lines has the lines it holds.
class Lines {
  public:
    explicit Lines(std::string_view text) {
        // A DOS editor or BBS may end the text with the end-of-file byte.
        text = text.substr(0, text.find('\x1a'));
        while (!text.empty()) {
            const std::size_t nl = text.find('\n');
            lines_.push_back(trim(text.substr(0, nl)));
            text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        }
        while (!lines_.empty() && lines_.back().empty())
            lines_.pop_back();
    }
    std::size_t count() const { return lines_.size(); }
    // Line n, counted from 1; empty when there are fewer.
    std::string_view operator[](int n) const {
        return n >= 1 && static_cast<std::size_t>(n) <= lines_.size()
                   ? lines_[static_cast<std::size_t>(n - 1)]
                   : std::string_view();
    }

  private:
    std::vector<std::string_view> lines_;
};

// "1 line", "12 lines".
std::string linecount(const Lines& lines) {
    return std::to_string(lines.count()) + (lines.count() == 1 ? " line" : " lines");
}

enum class Number { Ok, NotANumber, OutOfRange };

Number number(std::string_view s, long& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (s.empty() || p != s.data() + s.size()) return Number::NotANumber;
    if (ec == std::errc::result_out_of_range) return Number::OutOfRange;
    return ec == std::errc() ? Number::Ok : Number::NotANumber;
}

// The number a line starts with ("38400 BAUD,N,8,1"), 0 when none: for
// the lines that are information only.
long leadingnumber(std::string_view s) {
    long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p != s.data() ? v : 0;
}

// A port line: COM and a number, with or without a colon and what a BBS
// writes after it (COM0:STDIO).
bool isport(std::string_view s) {
    if (s.size() < 4 || !text::sameletters(s.substr(0, 3), "com")) return false;
    std::size_t i = 3;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    return i > 3 && (i == s.size() || s[i] == ':');
}

bool iswholenumber(std::string_view s) {
    long v = 0;
    return number(s, v) == Number::Ok;
}

// count units of unitms each in ms: -1 (no limit) for none or less, the
// largest count for more than that holds.
std::int64_t msfrom(long count, std::int64_t unitms) {
    if (count <= 0) return -1;
    if (count > mostms / unitms) return mostms;
    return static_cast<std::int64_t>(count) * unitms;
}

constexpr std::int64_t minutems = 60000, secondms = 1000;

// Two digits.
bool twodigits(std::string_view s, int& out) {
    if (s.size() != 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return false;
    out = (s[0] - '0') * 10 + (s[1] - '0');
    return true;
}

// A date as BBSes write it in drop files: MM/DD/YY (or with '-'); false
// for anything else, a month or day out of range among it.
bool mmddyy(std::string_view s, Date& out) {
    int month = 0, day = 0, year = 0;
    if (s.size() != 8 || (s[2] != '/' && s[2] != '-') || s[5] != s[2] ||
        !twodigits(s.substr(0, 2), month) || !twodigits(s.substr(3, 2), day) ||
        !twodigits(s.substr(6, 2), year) || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    out = Date{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
               static_cast<std::uint8_t>(year)};
    return true;
}

// Reading the lines of one file, each failure a reason naming the kind,
// the line and what it holds.
class Reader {
  public:
    Reader(DropKind kind, const Lines& lines, std::string* error)
        : kind_(kind), lines_(lines), error_(error) {}

    bool atleast(int needed) {
        if (lines_.count() >= static_cast<std::size_t>(needed)) return true;
        return fail(std::string(dropkindname(kind_)) + " has " + linecount(lines_) + ", not the " +
                    std::to_string(needed) + " the door reads");
    }
    // A line that must be a whole number.
    bool whole(int line, const char* what, long& into) {
        const Number n = number(lines_[line], into);
        if (n == Number::Ok) return true;
        return badline(line, what,
                       n == Number::OutOfRange ? "is out of range: " : "is not a number: ");
    }
    // A number of seconds, perhaps with a fraction ("1234.50"), as the
    // caller's time in milliseconds.
    bool seconds(int line, const char* what, std::int64_t& into) {
        const std::string_view s = lines_[line];
        const std::size_t dot = s.find('.');
        const std::string_view integral = s.substr(0, dot);
        const std::string_view fraction =
            dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
        long count = 0;
        const Number n = number(integral, count);
        if (n == Number::OutOfRange) return badline(line, what, "is out of range: ");
        if (n != Number::Ok || fraction.find_first_not_of("0123456789") != std::string_view::npos)
            return badline(line, what, "is not a number: ");
        std::int64_t ms = 0; // the fraction's first three digits
        for (std::size_t i = 0; i < 3; ++i)
            ms = ms * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
        if (integral.front() == '-' || (count == 0 && ms == 0)) {
            into = -1;
        } else if (count > (mostms - ms) / 1000) {
            into = mostms;
        } else {
            into = static_cast<std::int64_t>(count) * 1000 + ms;
        }
        return true;
    }
    // A name the caller is looked for by.
    bool name(int line, const char* what, std::string& into) {
        const std::string_view s = lines_[line];
        if (hascontrol(s)) return badline(line, what, "holds a control character: ");
        into = std::string(s);
        return true;
    }
    // A node number, 0 for none.
    bool node(int line, int& into) {
        long n = 0;
        if (!whole(line, "node", n)) return false;
        if (n < 0 || n > 9999)
            return fail(std::string(dropkindname(kind_)) + " node " + std::to_string(n) +
                        " is out of range");
        into = static_cast<int>(n);
        return true;
    }

  private:
    bool badline(int line, const char* what, const char* says) {
        return fail(std::string(dropkindname(kind_)) + " line " + std::to_string(line) + " (" +
                    what + ") " + says + printable(lines_[line].substr(0, 40)));
    }
    bool fail(std::string why) { return fileio::seterror(error_, std::move(why)); }

    DropKind kind_;
    const Lines& lines_;
    std::string* error_;
};

int knownemulation(long e) {
    return e >= 0 && e <= 3 ? static_cast<int>(e) : 0;
}

bool door32(const Lines& l, DropFile& out, std::string* error) {
    Reader r(DropKind::door32, l, error);
    long commtype = 0, emulation = 0, minutes = 0;
    if (!r.atleast(11) || !r.whole(1, "comm type", commtype) || !r.whole(2, "handle", out.handle) ||
        !r.whole(5, "record number", out.recordnumber) || !r.name(6, "real name", out.realname) ||
        !r.name(7, "alias", out.alias) || !r.whole(8, "level", out.level) ||
        !r.whole(9, "minutes left", minutes) || !r.whole(10, "emulation", emulation) ||
        !r.node(11, out.node))
        return false;
    if (commtype < 0 || commtype > 2)
        return fileio::seterror(error,
                                "DOOR32.SYS comm type " + std::to_string(commtype) + " is unknown");
    out.commtype = static_cast<int>(commtype);
    out.baud = leadingnumber(l[3]);
    out.bbsname = printable(l[4]);
    out.door32timeleft = minutes;
    out.timeleftms = msfrom(minutes, minutems);
    out.emulation = knownemulation(emulation);
    return true;
}

bool doorsys(const Lines& l, DropFile& out, std::string* error) {
    Reader r(DropKind::doorsys, l, error);
    long minutes = 0;
    if (!r.atleast(20) || !r.node(4, out.node) || !r.name(10, "caller's name", out.realname) ||
        !r.whole(15, "security level", out.level) || !r.whole(19, "minutes left", minutes) ||
        !r.name(36, "alias", out.alias))
        return false;
    out.port = printable(l[1]);
    out.baud = leadingnumber(l[2]);
    out.timeleftms = msfrom(minutes, minutems);
    long called = -1;
    if (number(l[16], called) == Number::Ok && called >= 0) out.timescalled = called;
    out.haslastcall = mmddyy(l[17], out.lastcall);
    // GR for ANSI graphics; RIP terminals show ANSI too. NG, 7E and
    // anything else: none.
    const std::string_view mode = l[20];
    out.emulation = text::sameletters(mode, "GR") ? 1 : text::sameletters(mode, "RIP") ? 3 : 0;
    // The record number of the 52-line form, when it is one.
    long record = -1;
    if (number(l[26], record) == Number::Ok && record >= 0) out.recordnumber = record;
    return true;
}

bool dorinfo(const Lines& l, DropFile& out, std::string* error) {
    Reader r(DropKind::dorinfo, l, error);
    std::string first, last;
    long graphics = 0, minutes = 0;
    if (!r.atleast(12) || !r.name(7, "first name", first) || !r.name(8, "last name", last) ||
        !r.whole(10, "graphics", graphics) || !r.whole(11, "security level", out.level) ||
        !r.whole(12, "minutes left", minutes))
        return false;
    // Some BBSes write the whole name on the first line and leave the last
    // one empty.
    out.realname = last.empty() ? first : first.empty() ? last : first + " " + last;
    out.bbsname = printable(l[1]);
    out.port = printable(l[4]);
    out.baud = leadingnumber(l[5]);
    out.emulation = knownemulation(graphics);
    out.timeleftms = msfrom(minutes, minutems);
    return true;
}

bool chaintxt(const Lines& l, DropFile& out, std::string* error) {
    Reader r(DropKind::chaintxt, l, error);
    long ansi = 0;
    if (!r.atleast(16) || !r.whole(1, "user number", out.recordnumber) ||
        !r.name(2, "alias", out.alias) || !r.name(3, "real name", out.realname) ||
        !r.whole(11, "security level", out.level) || !r.whole(14, "ANSI", ansi) ||
        !r.seconds(16, "seconds left", out.timeleftms))
        return false;
    out.emulation = ansi == 1 ? 1 : 0;
    out.haslastcall = mmddyy(l[8], out.lastcall);
    out.baud = leadingnumber(l[20]); // KB, a local logon: 0
    out.port = printable(l[21]);
    out.bbsname = printable(l[22]);
    return true;
}

// The DORINFOn.DEF of node (2 to 35); empty for any other.
std::string dorinfoname(int node) {
    if (node < 2 || node > 35) return "";
    const char n = static_cast<char>(node <= 9 ? '0' + node : 'A' + node - 10);
    return std::string("DORINFO") + n + ".DEF";
}

// The first of names (in their order) in dir, whatever its case; of two
// spelt in different cases, the first in byte order. Directories are
// skipped; any other file is named, for the reader to refuse what is no
// regular file.
std::string findin(const std::filesystem::path& dir, const std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> entries;
    // Stepped with an error code: a directory that cannot be read to its end
    // is searched as far as it can be, never thrown out of.
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::error_code kind;
        if (!it->is_directory(kind)) entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& name : names)
        for (const auto& p : entries)
            if (text::sameletters(p.filename().string(), name)) return p.string();
    return "";
}

std::string joinednames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// path made absolute, without . and .. and without a final '/' (a
// directory given as "node3/" is named node3). Symlinks are not followed:
// the names are the sysop's.
std::filesystem::path plain(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    return p;
}

// WWIV writes CHAIN.TXT beside its DOOR32.SYS: when the seconds left there
// are nearer to DOOR32.SYS line 9 than to 60 times it, line 9 is seconds.
void secondsbychain(DropFile& d) {
    if (d.door32timeleft <= 0) return;
    const std::string chain = findin(std::filesystem::path(d.path).parent_path(), {"CHAIN.TXT"});
    std::string text;
    DropFile c;
    if (chain.empty() || !fileio::readsmall(chain, dropfilelimit, text) ||
        !parsedropfile(DropKind::chaintxt, text, c) || c.timeleftms < 0)
        return;
    const long double chainseconds = static_cast<long double>(c.timeleftms) / 1000;
    const long double asseconds = d.door32timeleft;
    const long double asminutes = asseconds * 60;
    const auto distance = [](long double a, long double b) { return a > b ? a - b : b - a; };
    if (distance(asseconds, chainseconds) < distance(asminutes, chainseconds))
        d.timeleftinseconds();
}

int searchnode(const std::string& dir, int node) {
    if (node > 0) return node;
    const int own = nodeofdirectory(dir);
    return own > 0 ? own : 1;
}

} // namespace

const char* dropkindname(DropKind kind) {
    switch (kind) {
    case DropKind::door32: return "DOOR32.SYS";
    case DropKind::doorsys: return "DOOR.SYS";
    case DropKind::dorinfo: return "DORINFOn.DEF";
    case DropKind::chaintxt: return "CHAIN.TXT";
    }
    return "?";
}

void DropFile::timeleftinseconds() {
    if (kind == DropKind::door32) timeleftms = msfrom(door32timeleft, secondms);
}

std::uint32_t DropFile::terminalflags(std::uint32_t flags) const {
    constexpr std::uint32_t modes = userflag_ansi | userflag_graphics;
    if (!ansi()) return flags & ~modes;
    return (flags & modes) != 0 ? flags : flags | userflag_ansi;
}

int doornode(int given, const DropFile& drop) {
    if (given > 0) return given;
    if (drop.node > 0) return drop.node;
    return drop.dirnode > 0 ? drop.dirnode : 1;
}

std::optional<DropKind> dropkindbyname(std::string_view filename, int* node) {
    if (text::sameletters(filename, "door32.sys")) return DropKind::door32;
    if (text::sameletters(filename, "door.sys")) return DropKind::doorsys;
    if (text::sameletters(filename, "chain.txt")) return DropKind::chaintxt;
    if (filename.size() == 12 && text::sameletters(filename.substr(0, 7), "dorinfo") &&
        text::sameletters(filename.substr(8), ".def")) {
        const char c = filename[7];
        int n = -1;
        if (c >= '0' && c <= '9') n = c - '0';
        if (c >= 'A' && c <= 'Z') n = c - 'A' + 10;
        if (c >= 'a' && c <= 'z') n = c - 'a' + 10;
        if (n < 0) return std::nullopt;
        if (node) *node = n;
        return DropKind::dorinfo;
    }
    return std::nullopt;
}

std::optional<DropKind> dropkindbytext(std::string_view text) {
    const Lines l(text);
    if (isport(l[1])) return DropKind::doorsys;
    if (l.count() <= 13 && isport(l[4])) return DropKind::dorinfo;
    if (iswholenumber(l[1])) return l.count() <= 12 ? DropKind::door32 : DropKind::chaintxt;
    return std::nullopt;
}

bool parsedropfile(DropKind kind, std::string_view text, DropFile& out, std::string* error) {
    const Lines lines(text);
    DropFile d;
    d.kind = kind;
    bool ok = false;
    switch (kind) {
    case DropKind::door32: ok = door32(lines, d, error); break;
    case DropKind::doorsys: ok = doorsys(lines, d, error); break;
    case DropKind::dorinfo: ok = dorinfo(lines, d, error); break;
    case DropKind::chaintxt: ok = chaintxt(lines, d, error); break;
    }
    if (ok) out = std::move(d);
    return ok;
}

bool parsedropfile(std::string_view text, DropFile& out, std::string* error) {
    const std::optional<DropKind> kind = dropkindbytext(text);
    if (kind) return parsedropfile(*kind, text, out, error);
    const Lines lines(text);
    return fileio::seterror(
        error, "cannot tell which drop file this is (" + linecount(lines) + ", the first \"" +
                   printable(lines[1].substr(0, 40)) +
                   "\"); the door reads DOOR32.SYS, DOOR.SYS, DORINFOn.DEF and CHAIN.TXT");
}

std::vector<std::string> dropfilenames(int node) {
    std::vector<std::string> names{"DOOR32.SYS", "DOOR.SYS"};
    const std::string own = dorinfoname(node);
    if (!own.empty()) names.push_back(own);
    names.insert(names.end(), {"DORINFO1.DEF", "CHAIN.TXT"});
    return names;
}

int nodeofdirectory(const std::string& dir) {
    const std::string name = plain(dir).filename().string();
    if (name.size() < 5 || !text::sameletters(name.substr(0, 4), "node")) return 0;
    const std::string_view digits = std::string_view(name).substr(4);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    long n = 0;
    return number(digits, n) == Number::Ok && n >= 1 && n <= 9999 ? static_cast<int>(n) : 0;
}

std::string finddropfile(const std::string& path, int node) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_directory(p, ec)) return findin(p, dropfilenames(searchnode(path, node)));
    if (fs::exists(p, ec)) return path;
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    return findin(dir, {p.filename().string()});
}

bool readdropfile(const std::string& path, int node, DropFile& out, std::string* error) {
    namespace fs = std::filesystem;
    const std::string found = finddropfile(path, node);
    if (found.empty()) {
        std::error_code ec;
        if (fs::is_directory(path, ec))
            return fileio::seterror(error, "no drop file in " + path + " (looked for " +
                                               joinednames(dropfilenames(searchnode(path, node))) +
                                               ")");
        return fileio::seterror(error, "no drop file " + path);
    }
    std::string text, why;
    if (!fileio::readsmall(found, dropfilelimit, text, &why))
        return fileio::seterror(error, "cannot read the drop file: " + why);
    int namednode = 0;
    const std::optional<DropKind> byname =
        dropkindbyname(fs::path(found).filename().string(), &namednode);
    DropFile d;
    if (!(byname ? parsedropfile(*byname, text, d, &why) : parsedropfile(text, d, &why)))
        return fileio::seterror(error, found + ": " + why);
    d.path = plain(found).string();
    if (byname == DropKind::dorinfo && namednode > 1) d.node = namednode;
    d.dirnode = nodeofdirectory(plain(found).parent_path().string());
    if (d.kind == DropKind::door32) secondsbychain(d);
    out = std::move(d);
    return true;
}

} // namespace host
