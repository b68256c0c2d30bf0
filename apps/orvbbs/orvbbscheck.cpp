// orvbbs check: finds what earlier versions or crashes left in a BBS
// directory (a language file that is missing or cut short, message bases
// whose counts are off, data files and directories with looser modes than
// the BBS's, a BBS directory or sysop's file that group or others may
// change, paths of another user) and, with --repair, mends what it can.
#include "checksteps.h"
#include "field.h"
#include "fileio.h"
#include "functies.h"
#include "orvbbs.h"
#include "ownership.h"
#include "recordtext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace orvbbs {

namespace {

// One thing found wrong, and what became of it.
struct Finding {
    std::string what; // "orvanel.lng: empty"
    bool repaired = false;
    std::string how; // what was done, or why nothing was
    // --repair does not mend it (a file it cannot read, another user's
    // path): how is the sysop's to do, and said without --repair too.
    bool byhand = false;
};

class Findings {
  public:
    Findings(bool repair, Glyphs glyphs) : repair_(repair), glyphs_(glyphs) {}
    bool repairing() const { return repair_; }
    // A path or text of the BBS's in a finding, escaped for the terminal.
    std::string escaped(std::string_view bytes) const { return orvbbs::escaped(bytes, glyphs_); }
    // Found and (when repairing) mended.
    void mended(std::string what, std::string how) {
        list_.push_back({std::move(what), repair_, repair_ ? std::move(how) : std::string()});
    }
    // Found and left as it is, with the reason when repairing.
    void left(std::string what, std::string why) {
        list_.push_back({std::move(what), false, repair_ ? std::move(why) : std::string()});
    }
    // Found, and for the sysop to mend: --repair cannot.
    void byhand(std::string what, std::string how) {
        list_.push_back({std::move(what), false, std::move(how), true});
    }
    const std::vector<Finding>& list() const { return list_; }

  private:
    bool repair_;
    Glyphs glyphs_;
    std::vector<Finding> list_;
};

// path as the report names it: relative to the BBS directory when inside it.
std::string shown(const std::string& dir, const std::string& path, const Findings& out) {
    std::string prefix = dir;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
        return out.escaped(path.substr(prefix.size()));
    return out.escaped(path);
}

std::string octal(mode_t m) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(m & 07777));
    return text;
}

// ---- The language file.

constexpr std::size_t lngsize = Language::datasize;

// Where one field of the record lies in the file.
struct Span {
    std::size_t at, width;
};
template <std::size_t N> Span span(const Language& l, const char (&field)[N]) {
    return {static_cast<std::size_t>(field - l.data), N};
}

// Every field of the record, in file order.
std::vector<Span> fields(const Language& l) {
    return {span(l, l.zin0),      span(l, l.zin1),      span(l, l.zin2),         span(l, l.zin3),
            span(l, l.zin4),      span(l, l.zin5),      span(l, l.zin6),         span(l, l.zin7),
            span(l, l.zin8),      span(l, l.zin9),      span(l, l.zin10),        span(l, l.zin11),
            span(l, l.zin12),     span(l, l.zin13),     span(l, l.zin14),        span(l, l.zin15),
            span(l, l.zin16),     span(l, l.zin17),     span(l, l.zin18),        span(l, l.zin19),
            span(l, l.zin20),     span(l, l.zin21),     span(l, l.zin22),        span(l, l.zin23),
            span(l, l.zin24),     span(l, l.zin25),     span(l, l.zin26),        span(l, l.zin27),
            span(l, l.zin28),     span(l, l.zin29),     span(l, l.zin30),        span(l, l.zin31),
            span(l, l.zin32),     span(l, l.zin33),     span(l, l.zin34),        span(l, l.zin35),
            span(l, l.zin36),     span(l, l.zin37),     span(l, l.zin38),        span(l, l.zin39),
            span(l, l.zin40),     span(l, l.zin41),     span(l, l.zin42),        span(l, l.zin43),
            span(l, l.zin44),     span(l, l.zin45),     span(l, l.zin46),        span(l, l.zin47),
            span(l, l.zin48),     span(l, l.zin49),     span(l, l.zin50),        span(l, l.zin51),
            span(l, l.zin52),     span(l, l.zin53),     span(l, l.zin54),        span(l, l.zin55),
            span(l, l.question1), span(l, l.question2), span(l, l.upgradelevel), span(l, l.message),
            span(l, l.msgarea),   span(l, l.receiver),  span(l, l.dobcheck),     span(l, l.calls),
            span(l, l.downgrade), span(l, l.txtfile),   span(l, l.passwmsg)};
}

// The default record, built without touching any file (a record bound
// to no directory writes nothing when it goes).
std::string defaultrecord() {
    Language l(nullptr);
    l.setToDefaults();
    return std::string(l.data, lngsize);
}

// Reads the first lngsize + 1 bytes of path. False with the reason in
// *error.
bool readlanguage(const std::string& path, std::string& bytes, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fileio::seterror(error, fileio::errnotext());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fileio::seterror(error, "not a regular file");
    }
    bytes.assign(lngsize + 1, '\0');
    std::size_t got = 0;
    const bool ok = fileio::preadall(fd, bytes.data(), bytes.size(), 0, got) ||
                    fileio::seterror(error, fileio::errnotext());
    ::close(fd);
    bytes.resize(got);
    return ok;
}

void checklanguage(const std::string& dir, Findings& out) {
    const std::string path = joinpath(dir, "orvanel.lng");
    const std::string name = shown(dir, path, out);
    std::string bytes, why;
    std::string wrong;
    bool whole = false; // the fields the file holds are kept
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        wrong = "missing";
    } else if (!readlanguage(path, bytes, &why)) {
        out.byhand(name + ": cannot be read: " + why, "check it by hand");
        return;
    } else if (bytes.empty()) {
        wrong = "empty";
    } else if (bytes.find_first_not_of('\0', 0) >= std::min(bytes.size(), lngsize)) {
        wrong = "all zero bytes";
    } else if (bytes.size() < lngsize) {
        wrong =
            "short (" + std::to_string(bytes.size()) + " of " + std::to_string(lngsize) + " bytes)";
        whole = true;
    } else {
        return;
    }
    if (!out.repairing()) {
        out.left(name + ": " + wrong, "");
        return;
    }
    fileio::removestaletemps(path);
    const std::string mended = whole ? mendlanguage(bytes) : defaultrecord();
    std::string error;
    // The sysop's mode, owner and group (and a symlink's target) are kept.
    if (!fileio::replace(path, mended, fileio::ReplaceMode::KeepOld, &error)) {
        out.left(name + ": " + wrong, error);
        return;
    }
    out.mended(name + ": " + wrong, whole ? "the fields it holds kept, the rest from the defaults"
                                          : "written with the defaults");
}

// ---- File modes.

// The modes the BBS's data files and directories should have: bbs.ini's
// [files] mode, 0600 and 0700 when it says nothing.
fileio::Modes wantedmodes(const BbsIni& ini) {
    return ini.modes;
}

// How a path of the BBS is judged.
enum class Rule {
    Data,    // callers' data: no mode bit beyond the BBS's data mode
    Private, // the sysop's (the BBS directory, bbs.ini, orvanel.lng): no group or other write
};

// Reports (and when repairing narrows to want) the mode of path when the
// rule finds it loose, and its owner when it is another user than the one
// running (root may keep another user's files): that is never repaired,
// only the running user's own paths are changed. A missing path is no
// finding. A symlink is judged by what it points to, as the programs use
// it (a sysop's node directory linked elsewhere, a symlinked ORVANEL.NEW).
void checkmode(const std::string& dir, const std::string& path, bool isdir, Rule rule, mode_t want,
               Findings& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if (isdir != S_ISDIR(st.st_mode)) return;
    const std::string name = shown(dir, path, out) + (isdir ? "/" : "");
    const uid_t me = ::geteuid();
    const fileio::Untrusted owner =
        fileio::judge(isdir ? fileio::Role::Directory : fileio::Role::DataFile, {st.st_uid, 0}, me);
    if (owner.otherowner)
        out.byhand(name + ": owned by " + fileio::username(st.st_uid) + ", not by " +
                       fileio::username(me) + " who runs orvbbs",
                   "chown " + fileio::username(me) + " " + out.escaped(path) + " (as root)");
    const mode_t now = st.st_mode & 07777;
    const mode_t loose = rule == Rule::Data ? now & ~want : now & (S_IWGRP | S_IWOTH);
    if (loose == 0) return;
    const std::string what =
        name + ": mode " + octal(now) +
        (rule == Rule::Data ? " is looser than " + octal(want)
                            : std::string(" lets ") +
                                  ((loose & S_IWGRP) && (loose & S_IWOTH) ? "group and others"
                                   : (loose & S_IWGRP)                    ? "the group"
                                                                          : "others") +
                                  " change it");
    if (st.st_uid != me) {
        out.byhand(what, "owned by another user (uid " + std::to_string(st.st_uid) + ")");
        return;
    }
    if (!out.repairing()) {
        out.left(what, "");
        return;
    }
    const mode_t narrowed = now & want;
    if (::chmod(path.c_str(), narrowed) != 0) {
        out.left(what, "cannot change it: " + fileio::errnotext());
        return;
    }
    out.mended(what, "set to " + octal(narrowed));
}

// ORVANEL.NEW and orvanel.log as symlinks: followed only when the link and
// its target are the running user's (fileio::openappend); anything else is
// for the sysop to remove.
void checklink(const std::string& dir, const std::string& path, Findings& out) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
    const uid_t me = ::geteuid();
    const std::string name = shown(dir, path, out);
    if (fileio::judge(fileio::Role::Link, {link.st_uid, 0}, me).otherowner) {
        out.byhand(name + ": a symlink owned by " + fileio::username(link.st_uid) +
                       ", which the door does not follow",
                   "remove it (rm " + out.escaped(path) + ")");
        return;
    }
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 &&
        fileio::judge(fileio::Role::LinkTarget, {target.st_uid, 0}, me).otherowner)
        out.byhand(name + ": a symlink to a file owned by " + fileio::username(target.st_uid) +
                       ", which the door does not follow",
                   "link it to a file of " + fileio::username(me) + "'s");
}

const char* const jamexts[] = {".jhr", ".jdt", ".jdx", ".jlr"};

void checkmodes(const std::string& dir, const BbsIni& ini, Findings& out) {
    const fileio::Modes want = wantedmodes(ini);
    // The BBS directory and the sysop's files in it: another user who may
    // change them sets what the door does (the upgrade level in
    // orvanel.lng) or plants what it writes through.
    checkmode(dir, dir, true, Rule::Private, want.dir, out);
    for (const char* name : {"bbs.ini", "orvanel.lng"})
        checkmode(dir, joinpath(dir, name), false, Rule::Private, want.file, out);
    for (const char* name : {"users.dat", "ORVANEL.NEW", "orvanel.log"})
        checkmode(dir, joinpath(dir, name), false, Rule::Data, want.file, out);
    for (const char* name : {"ORVANEL.NEW", "orvanel.log"})
        checklink(dir, joinpath(dir, name), out);
    for (const std::string& node : nodedirs(dir)) {
        checkmode(dir, node, true, Rule::Data, want.dir, out);
        for (const char* name : {"msgtmp", "node.lock", "DOOR32.SYS"})
            checkmode(dir, joinpath(node, name), false, Rule::Data, want.file, out);
    }
    // The message directories (each once; the BBS directory itself is
    // judged above), then the files of every base.
    std::error_code ec;
    const auto top = std::filesystem::weakly_canonical(dir, ec);
    std::set<std::string> seen;
    for (const auto& [number, base] : ini.areas) {
        const std::string parent = std::filesystem::path(base).parent_path().string();
        if (parent.empty() || std::filesystem::weakly_canonical(parent, ec) == top) continue;
        if (seen.insert(parent).second) checkmode(dir, parent, true, Rule::Data, want.dir, out);
    }
    for (const auto& [number, base] : ini.areas)
        for (const char* ext : jamexts)
            checkmode(dir, base + ext, false, Rule::Data, want.file, out);
}

// ---- Message bases.

void checkarea(const std::string& dir, int number, const std::string& base, Findings& out) {
    // A base that was never posted to is no finding: the first post makes it.
    if (!std::filesystem::exists(base + ".jhr")) return;
    const std::string name = "area " + std::to_string(number) + " (" + shown(dir, base, out) + ")";
    jam::Audit a;
    std::string error;
    std::vector<std::string> wrong;
    if (!jam::audit(base, false, a, &error)) {
        wrong.push_back("cannot be read: " + error);
    } else {
        if (a.tornbytes > 0)
            wrong.push_back("a torn record of " + std::to_string(a.tornbytes) +
                            " bytes at the end of the index");
        if (a.countoff())
            wrong.push_back("ActiveMsgs is " + std::to_string(a.header.activemsgs) + ", but " +
                            std::to_string(a.live) +
                            (a.live == 1 ? " message is indexed and not deleted"
                                         : " messages are indexed and not deleted"));
    }
    if (wrong.empty()) return;
    if (!out.repairing()) {
        for (auto& w : wrong)
            out.left(name + ": " + w, "");
        return;
    }
    // Mended under the JAM lock, from a fresh count: a post may have come in
    // between.
    jam::Audit m;
    if (!jam::audit(base, true, m, &error)) {
        for (auto& w : wrong)
            out.left(name + ": " + w, error);
        return;
    }
    std::string how;
    if (m.headerwritten) how = "the base header written anew";
    if (m.tornbytes > 0) how += std::string(how.empty() ? "" : ", ") + "the torn record cut off";
    if (m.countoff())
        how += std::string(how.empty() ? "" : ", ") + "ActiveMsgs set to " + std::to_string(m.live);
    if (how.empty()) how = "put right by a post in the meantime";
    for (auto& w : wrong)
        out.mended(name + ": " + w, how);
}

void checkareas(const std::string& dir, const BbsIni& ini, Findings& out) {
    for (const auto& [number, base] : ini.areas)
        checkarea(dir, number, base, out);
}

// ---- Pending caller records and unsent reports.

// Pending caller records (nodeN/orvanel.pending) and unsent messages and
// report blocks (orvanel-unsent-*.txt), kept by runs that could not write
// them (orvbbs_kept.cpp).
void checkkept(const std::string& dir, const BbsIni& ini, Findings& out) {
    for (const KeptFinding& k : keptfindings(dir, ini, out.repairing())) {
        if (k.repaired)
            out.mended(out.escaped(k.what), k.how);
        else
            out.left(out.escaped(k.what), k.how);
    }
}

} // namespace

std::vector<std::string> nodedirs(const std::string& dir) {
    std::vector<std::string> found;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return found;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(0, 4, "node") == 0 &&
            name.find_first_not_of("0123456789", 4) == std::string::npos)
            found.push_back(joinpath(dir, name));
    }
    ::closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

std::string mendlanguage(std::string_view bytes) {
    Language d(nullptr);
    d.setToDefaults();
    std::string out(d.data, lngsize);
    for (const Span& f : fields(d)) {
        if (f.at >= bytes.size()) break;
        const std::size_t have = std::min(f.width, bytes.size() - f.at);
        const std::string_view part = bytes.substr(f.at, have);
        // A field the file holds whole is kept; so is a text or number cut
        // after its terminator (what follows the terminator means nothing).
        // A field cut before it, and every later one, takes its default.
        if (have == f.width) {
            out.replace(f.at, f.width, part);
        } else if (part.find('\0') != std::string_view::npos) {
            out.replace(f.at, f.width, std::string(f.width, '\0'));
            out.replace(f.at, have, part);
        }
    }
    return out;
}

// Records without a password: serve lets none of them log on.
void checkpasswords(const std::string& dir, Findings& out) {
    // Read only: opening the base to write would tighten its mode unasked.
    const int fd = ::open(joinpath(dir, "users.dat").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return; // the modes' check names it
    User u{};
    std::size_t got = 0;
    for (std::uint32_t i = 0;
         fileio::preadall(fd, &u, sizeof u, off_t{i} * off_t{sizeof u}, got) && got == sizeof u;
         ++i)
        if (text::fieldtext(u.password).empty() && !text::fieldtext(u.name).empty())
            out.byhand("users.dat: record " + std::to_string(i) + " \"" +
                           out.escaped(text::fieldtext(u.name)) +
                           "\" has no password: it cannot log on through orvbbs serve",
                       "orvbbs call DIR NAME N runs the door, which asks for one");
    ::close(fd);
}

// ORVANEL.DOB: the callers who left during the birth-date check, read at
// every interview and rewritten under its lock. One the door cannot read
// lets those callers skip the check again.
void checkduefile(const std::string& dir, Findings& out) {
    const std::string path = joinpath(dir, "ORVANEL.DOB");
    const std::string name = shown(dir, path, out);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    std::string why;
    if (!S_ISREG(st.st_mode)) {
        why = S_ISLNK(st.st_mode) ? "a symlink, which the door does not rewrite"
                                  : "not a regular file";
    } else {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        char byte;
        if (fd < 0 || ::read(fd, &byte, 1) < 0) why = fileio::errnotext();
        if (fd >= 0) ::close(fd);
    }
    if (why.empty()) return;
    out.byhand(name + ": cannot be read: " + why +
                   "; callers who left the birth-date check are not checked again",
               "let the BBS's user read and write it, or remove it");
}

int check(const std::string& dir, bool repair, std::string& report, Glyphs glyphs) {
    report.clear();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        report = escaped(dir, glyphs) + ": not a directory\n";
        return 1;
    }
    Findings out(repair, glyphs);
    BbsIni ini;
    std::string error;
    if (!ini.load(dir, &error))
        out.byhand("bbs.ini: " + out.escaped(error),
                   "mend it by hand (orvbbs init writes a missing one)");
    checklanguage(dir, out);
    // Modes first: mending a base opens its files for writing, which
    // tightens them without a word.
    checkmodes(dir, ini, out);
    checkareas(dir, ini, out);
    checkkept(dir, ini, out);
    checkpasswords(dir, out);
    checkduefile(dir, out);

    std::size_t mended = 0, byhand = 0;
    for (const Finding& f : out.list()) {
        report += f.what;
        if (repair)
            report += (f.repaired ? "; repaired: " : "; not repaired: ") + f.how;
        else if (f.byhand)
            report += "; " + f.how;
        report += '\n';
        if (f.repaired) ++mended;
        if (f.byhand) ++byhand;
    }
    const std::size_t found = out.list().size();
    if (found == 0) {
        report += "nothing wrong\n";
    } else if (!repair) {
        // --repair is offered only for what it can mend.
        report += std::to_string(found) + (found == 1 ? " problem" : " problems");
        if (byhand == found)
            report += found == 1 ? "; orvbbs check --repair cannot mend it\n"
                                 : "; orvbbs check --repair cannot mend them\n";
        else if (byhand == 0)
            report += "; orvbbs check --repair mends what it can\n";
        else
            report +=
                "; orvbbs check --repair mends " + std::to_string(found - byhand) + " of them\n";
    } else {
        report += std::to_string(found) + (found == 1 ? " problem, " : " problems, ") +
                  std::to_string(mended) + " repaired\n";
    }
    return mended == found ? 0 : 1;
}

int check(const std::string& dir, bool repair, Glyphs glyphs) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "orvbbs: %s is not a directory\n", escaped(dir, glyphs).c_str());
        return 1;
    }
    std::string report;
    const int status = check(dir, repair, report, glyphs);
    std::fputs(report.c_str(), stdout);
    return status;
}

} // namespace orvbbs

} // namespace host
