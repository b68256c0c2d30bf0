#include "jambase.h"

#include "fileio.h"
#include "ownership.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace host {

namespace jam {

namespace {

constexpr std::size_t baseheadersize = 1024;
constexpr std::size_t msgheadersize = 76;
constexpr std::size_t indexsize = 8;
constexpr std::size_t subfieldmax = 100; // sender, receiver and subject
constexpr std::uint32_t none = 0xffffffffu;
// ModCounter and ActiveMsgs, side by side in the base header.
constexpr std::size_t countsoffset = 8;

void put32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
std::uint32_t get32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint16_t get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
bool signature(const unsigned char* p) {
    return p[0] == 'J' && p[1] == 'A' && p[2] == 'M' && p[3] == 0;
}

// Reads exactly n bytes at at. In a JAM base a file that ends before what a
// header or the index points at is damaged, so a short read (which
// fileio::preadall reports as the count read) is a failure here: EIO.
bool readwhole(int fd, void* out, std::size_t n, std::uint64_t at) {
    std::size_t got = 0;
    if (!fileio::preadall(fd, out, n, static_cast<off_t>(at), got)) return false;
    if (got != n) {
        errno = EIO;
        return false;
    }
    return true;
}

std::uint64_t filesize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

enum class Access { Read, Write };

// The files of one base, open, with the JAM lock held while alive.
class Files {
  public:
    int jhr = -1, jdt = -1, jdx = -1, jlr = -1;

    Files() = default;
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;
    ~Files() {
        lock.release();
        // What was written is synced by then, or was never posted: a close
        // that reports an error changes nothing.
        for (int fd : {jhr, jdt, jdx, jlr})
            fileio::closefd(fd);
    }

    // Write: open all four read-write, creating missing ones with the data
    // file mode and bringing ours to it, and take the write lock. Read:
    // open the three a reader needs read-only and take a shared lock.
    bool open(const std::string& base, Access how, std::string* error) {
        const bool forwrite = how == Access::Write;
        const int flags = forwrite ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
        int* fds[] = {&jhr, &jdt, &jdx, &jlr};
        const char* exts[] = {".jhr", ".jdt", ".jdx", ".jlr"};
        for (int i = 0; i < 4; ++i) {
            if (!forwrite && i == 3) break; // readers need no last-read pointers
            const std::string path = base + exts[i];
            *fds[i] = ::open(path.c_str(), flags, fileio::modes().file);
            if (*fds[i] < 0) return fileio::setsyserror(error, "cannot open " + path);
            const bool used = forwrite ? fileio::trustandtighten(*fds[i], path, error)
                                       : fileio::trusteddatafile(*fds[i], path, error);
            if (!used) return false;
        }
        return lock.take(jhr, forwrite ? F_WRLCK : F_RDLCK, 0, 1, base + ".jhr", error);
    }

  private:
    fileio::RangeLock lock; // the JAM lock
};

void encodebaseheader(const BaseHeader& h, unsigned char* p) {
    std::memset(p, 0, baseheadersize);
    p[0] = 'J', p[1] = 'A', p[2] = 'M', p[3] = 0;
    put32(p + 4, h.datecreated);
    put32(p + 8, h.modcounter);
    put32(p + 12, h.activemsgs);
    put32(p + 16, none); // no area password
    put32(p + 20, h.basemsgnum);
}

// Reads the base header. When forwrite and the .jhr holds no whole header
// while the base holds nothing else (a base created just now, or one whose
// creation was cut short), a new header is written and synced first;
// *wrote then says so.
bool loadbaseheader(Files& f, bool forwrite, BaseHeader& h, unsigned char* raw, bool* wrote,
                    std::string* error) {
    const std::uint64_t size = filesize(f.jhr);
    if (size < baseheadersize && forwrite && filesize(f.jdt) == 0 && filesize(f.jdx) == 0) {
        h = BaseHeader{};
        h.datecreated = localstamp(std::time(nullptr));
        h.modcounter = 1;
        encodebaseheader(h, raw);
        if (!fileio::pwriteall(f.jhr, raw, baseheadersize, 0))
            return fileio::setsyserror(error, "cannot write the base header");
        if (fileio::fsync(f.jhr) != 0)
            return fileio::setsyserror(error, "cannot sync the base header");
        if (wrote) *wrote = true;
        return true;
    }
    if (size < baseheadersize || !readwhole(f.jhr, raw, baseheadersize, 0) || !signature(raw))
        return fileio::seterror(error, "not a JAM base (bad .jhr header)");
    h.datecreated = get32(raw + 4);
    h.modcounter = get32(raw + 8);
    h.activemsgs = get32(raw + 12);
    h.basemsgnum = get32(raw + 20);
    return true;
}

// Rewrites ModCounter and ActiveMsgs of the base header from h.
bool writecounts(Files& f, const BaseHeader& h, unsigned char* raw) {
    put32(raw + 8, h.modcounter);
    put32(raw + 12, h.activemsgs);
    return fileio::pwriteall(f.jhr, raw + countsoffset, 8, countsoffset);
}

// The messages of the first records of the index that are not deleted:
// records that point at a header with its signature whose attribute lacks
// DELETED. False (reason in *error) when a file cannot be read.
bool countlive(Files& f, std::uint64_t records, std::uint32_t& live, std::string* error) {
    live = 0;
    std::string index(records * indexsize, '\0');
    if (records > 0 && !readwhole(f.jdx, index.data(), index.size(), 0))
        return fileio::setsyserror(error, "cannot read the index");
    const std::uint64_t jhrsize = filesize(f.jhr);
    for (std::uint64_t i = 0; i < records; ++i) {
        const auto* rec = reinterpret_cast<const unsigned char*>(index.data()) + i * indexsize;
        const std::uint32_t offset = get32(rec + 4);
        if (get32(rec) == none && offset == none) continue; // a deleted message
        if (std::uint64_t{offset} + msgheadersize > jhrsize) continue;
        unsigned char head[msgheadersize];
        if (!readwhole(f.jhr, head, msgheadersize, offset))
            return fileio::setsyserror(error, "cannot read the message headers");
        if (signature(head) && (get32(head + 52) & attr_deleted) == 0) ++live;
    }
    return true;
}

void addsubfield(std::string& out, std::uint16_t id, std::string_view data) {
    if (data.size() > subfieldmax) data = data.substr(0, subfieldmax);
    unsigned char head[8];
    put16(head, id);
    put16(head + 2, 0);
    put32(head + 4, static_cast<std::uint32_t>(data.size()));
    out.append(reinterpret_cast<const char*>(head), sizeof head);
    out.append(data);
}

// The directory holding the base's files, made with the directory mode
// when missing. One that is there is left as it is: it may be the BBS
// directory itself or one a tosser shares (orvbbs check reports a loose one).
bool makebasedir(const std::string& base, std::string* error) {
    const std::string dir = std::filesystem::path(base).parent_path().string();
    std::error_code ec;
    return dir.empty() || std::filesystem::is_directory(dir, ec) || fileio::makedirs(dir, error);
}

} // namespace

std::uint32_t crc(std::string_view bytes) {
    uLong c = ::crc32(0L, Z_NULL, 0);
    c = ::crc32_z(c, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    return static_cast<std::uint32_t>(c) ^ 0xffffffffu;
}

std::uint32_t namecrc(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return crc(lowered);
}

std::uint32_t localstamp(std::time_t t) {
    struct tm tm {};
    if (::localtime_r(&t, &tm) == nullptr) return static_cast<std::uint32_t>(t);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(t) + tm.tm_gmtoff);
}

std::string crlines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += '\r';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += '\r';
        } else {
            out += c;
        }
    }
    return out;
}

bool create(const std::string& base, std::string* error) {
    if (!makebasedir(base, error)) return false;
    Files f;
    if (!f.open(base, Access::Write, error)) return false;
    BaseHeader h;
    unsigned char raw[baseheadersize];
    return loadbaseheader(f, true, h, raw, nullptr, error);
}

std::uint32_t post(const std::string& base, const Post& msg, std::string* error) {
    if (!makebasedir(base, error)) return 0;
    Files f;
    if (!f.open(base, Access::Write, error)) return 0;
    BaseHeader h;
    unsigned char raw[baseheadersize];
    if (!loadbaseheader(f, true, h, raw, nullptr, error)) return 0;

    // Where everything goes: the ends of the .jdt and .jhr, and the index
    // record after the last whole one. A torn last index record (a poster
    // that died half-way) is overwritten: its message was never posted.
    const std::uint64_t textoffset = filesize(f.jdt);
    const std::uint64_t headoffset = filesize(f.jhr);
    const std::uint64_t records = filesize(f.jdx) / indexsize;
    const std::string text = crlines(msg.text);
    if (textoffset > 0xffffffffu || text.size() > 0xffffffffu - textoffset ||
        headoffset > 0xffffffffu || std::uint64_t{h.basemsgnum} + records > 0xffffffffu) {
        fileio::seterror(error, "the message base is full");
        return 0;
    }
    const auto number = static_cast<std::uint32_t>(h.basemsgnum + records);

    // ActiveMsgs is taken as it stands only when it is the number of index
    // records; otherwise (deleted messages, a post cut short after its
    // index record, a foreign base's impossible count) the messages are
    // counted. A count that was wrong is put right before anything else is
    // written, so that whatever happens to this post, ActiveMsgs on disk
    // stays below the index records until the post is whole, and the next
    // poster counts again.
    std::uint32_t active = h.activemsgs;
    if (active != records) {
        std::uint32_t live = 0;
        if (!countlive(f, records, live, error)) return 0;
        if (live != active) {
            h.activemsgs = live;
            h.modcounter += 1; // wraps to 0 after 0xffffffff
            if (!writecounts(f, h, raw)) {
                fileio::setsyserror(error, "cannot write " + base + ".jhr");
                return 0;
            }
        }
        active = live;
    }

    std::string subfields;
    addsubfield(subfields, sub_sendername, msg.from);
    addsubfield(subfields, sub_receivername, msg.to);
    addsubfield(subfields, sub_subject, msg.subject);
    if (!msg.msgid.empty()) addsubfield(subfields, sub_msgid, msg.msgid);

    const std::uint32_t when = localstamp(msg.when ? msg.when : std::time(nullptr));
    const std::uint32_t attribute =
        attr_local | attr_typelocal | (msg.isprivate ? attr_private : 0);
    unsigned char head[msgheadersize] = {};
    head[0] = 'J', head[1] = 'A', head[2] = 'M', head[3] = 0;
    put16(head + 4, 1);
    put32(head + 8, static_cast<std::uint32_t>(subfields.size()));
    // The MSGID's CRC, its letters lowered as JAM's readers do.
    put32(head + 16, msg.msgid.empty() ? none : namecrc(msg.msgid.substr(0, subfieldmax)));
    put32(head + 20, none); // no REPLY
    put32(head + 36, when);
    put32(head + 44, when);
    put32(head + 48, number);
    put32(head + 52, attribute);
    put32(head + 60, text.empty() ? 0 : static_cast<std::uint32_t>(textoffset));
    put32(head + 64, static_cast<std::uint32_t>(text.size()));
    put32(head + 68, none); // no password
    std::string whole(reinterpret_cast<const char*>(head), msgheadersize);
    whole += subfields;

    // A failure before the message is indexed cuts the files back to where
    // they ended (nothing else writes them while we hold the lock); should
    // that fail too, what is left is unindexed and harmless.
    auto cutback = [&](const std::string& what, bool indexwritten) -> std::uint32_t {
        fileio::setsyserror(error, what);
        fileio::ftruncate(f.jdt, static_cast<off_t>(textoffset));
        fileio::ftruncate(f.jhr, static_cast<off_t>(headoffset));
        if (indexwritten) fileio::ftruncate(f.jdx, static_cast<off_t>(records * indexsize));
        return 0;
    };
    if (!text.empty() &&
        !fileio::pwriteall(f.jdt, text.data(), text.size(), static_cast<off_t>(textoffset)))
        return cutback("cannot write " + base + ".jdt", false);
    if (!fileio::pwriteall(f.jhr, whole.data(), whole.size(), static_cast<off_t>(headoffset)))
        return cutback("cannot write " + base + ".jhr", false);
    // The text and header are on disk before an index record points at
    // them, so not even a power cut leaves an index record without its
    // message.
    if (!text.empty() && fileio::fsync(f.jdt) != 0)
        return cutback("cannot sync " + base + ".jdt", false);
    if (fileio::fsync(f.jhr) != 0) return cutback("cannot sync " + base + ".jhr", false);

    unsigned char index[indexsize];
    put32(index, namecrc(msg.to));
    put32(index + 4, static_cast<std::uint32_t>(headoffset));
    if (!fileio::pwriteall(f.jdx, index, indexsize, static_cast<off_t>(records * indexsize)))
        return cutback("cannot write " + base + ".jdx", true);
    if (fileio::fsync(f.jdx) != 0) return cutback("cannot sync " + base + ".jdx", true);

    // Posted. Should the base header not take the new count, ActiveMsgs
    // stays one below the index records, and the next poster counts again.
    h.activemsgs = active + 1;
    h.modcounter += 1; // wraps to 0 after 0xffffffff
    writecounts(f, h, raw);
    return number;
}

bool readall(const std::string& base, BaseHeader& header, std::vector<Message>& out,
             std::vector<Damage>& damaged, std::string* error) {
    out.clear();
    damaged.clear();
    Files f;
    if (!f.open(base, Access::Read, error)) return false;
    unsigned char raw[baseheadersize];
    if (!loadbaseheader(f, false, header, raw, nullptr, error)) return false;

    const std::uint64_t jhrsize = filesize(f.jhr);
    const std::uint64_t jdtsize = filesize(f.jdt);
    const std::uint64_t count = filesize(f.jdx) / indexsize;
    std::string index(count * indexsize, '\0');
    if (count > 0 && !readwhole(f.jdx, index.data(), index.size(), 0))
        return fileio::setsyserror(error, "cannot read " + base + ".jdx");

    for (std::uint64_t i = 0; i < count; ++i) {
        const auto* rec = reinterpret_cast<const unsigned char*>(index.data()) + i * indexsize;
        const std::uint32_t usercrc = get32(rec);
        const std::uint32_t offset = get32(rec + 4);
        if (usercrc == none && offset == none) continue; // a deleted message
        const auto place = static_cast<std::uint32_t>(header.basemsgnum + i);
        auto bad = [&](std::string why) { damaged.push_back({place, std::move(why)}); };
        unsigned char head[msgheadersize];
        if (std::uint64_t{offset} + msgheadersize > jhrsize) {
            bad("no header at offset " + std::to_string(offset));
            continue;
        }
        if (!readwhole(f.jhr, head, msgheadersize, offset))
            return fileio::setsyserror(error, "cannot read " + base + ".jhr");
        if (!signature(head)) {
            bad("no header at offset " + std::to_string(offset));
            continue;
        }
        Message m;
        m.usercrc = usercrc;
        const std::uint32_t sublen = get32(head + 8);
        m.datewritten = get32(head + 36);
        m.datereceived = get32(head + 40);
        m.number = get32(head + 48);
        m.attribute = get32(head + 52);
        const std::uint32_t txtoffset = get32(head + 60);
        const std::uint32_t txtlen = get32(head + 64);
        if (m.attribute & attr_deleted) continue;
        if (std::uint64_t{offset} + msgheadersize + sublen > jhrsize) {
            bad("subfields cut off");
            continue;
        }
        std::string subs(sublen, '\0');
        if (sublen > 0 && !readwhole(f.jhr, subs.data(), sublen, offset + msgheadersize))
            return fileio::setsyserror(error, "cannot read " + base + ".jhr");
        bool whole = true;
        for (std::size_t p = 0; p < subs.size();) {
            const auto* s = reinterpret_cast<const unsigned char*>(subs.data()) + p;
            const std::uint32_t len = subs.size() - p < 8 ? 0 : get32(s + 4);
            if (subs.size() - p < 8 || len > subs.size() - p - 8) {
                whole = false;
                break;
            }
            const std::uint16_t id = get16(s);
            Subfield sf{id, subs.substr(p + 8, len)};
            if (id == sub_sendername)
                m.from = sf.data;
            else if (id == sub_receivername)
                m.to = sf.data;
            else if (id == sub_subject)
                m.subject = sf.data;
            m.subfields.push_back(std::move(sf));
            p += 8 + std::size_t{len};
        }
        if (!whole) {
            bad("bad subfield");
            continue;
        }
        if (txtlen > 0) {
            if (std::uint64_t{txtoffset} + txtlen > jdtsize) {
                bad("text cut off");
                continue;
            }
            m.text.resize(txtlen);
            if (!readwhole(f.jdt, m.text.data(), txtlen, txtoffset))
                return fileio::setsyserror(error, "cannot read " + base + ".jdt");
        }
        out.push_back(std::move(m));
    }
    return true;
}

bool read(const std::string& base, BaseHeader& header, std::vector<Message>& out,
          std::string* error) {
    std::vector<Damage> damaged;
    if (!readall(base, header, out, damaged, error)) return false;
    if (damaged.empty()) return true;
    out.clear();
    return fileio::seterror(error, "message " + std::to_string(damaged.front().number) + ": " +
                                       damaged.front().why);
}

bool audit(const std::string& base, bool mend, Audit& out, std::string* error) {
    out = Audit{};
    Files f;
    if (!f.open(base, mend ? Access::Write : Access::Read, error)) return false;
    unsigned char raw[baseheadersize];
    if (!loadbaseheader(f, mend, out.header, raw, &out.headerwritten, error)) return false;
    const std::uint64_t jdxsize = filesize(f.jdx);
    out.records = jdxsize / indexsize;
    out.tornbytes = static_cast<std::uint32_t>(jdxsize % indexsize);
    if (!countlive(f, out.records, out.live, error)) return false;
    if (!mend) return true;
    if (out.tornbytes > 0) {
        if (fileio::ftruncate(f.jdx, static_cast<off_t>(out.records * indexsize)) != 0 ||
            fileio::fsync(f.jdx) != 0)
            return fileio::setsyserror(error, "cannot cut the torn record off " + base + ".jdx");
        out.mended = true;
    }
    if (out.countoff()) {
        BaseHeader h = out.header;
        h.activemsgs = out.live;
        h.modcounter += 1; // wraps to 0 after 0xffffffff
        if (!writecounts(f, h, raw) || fileio::fsync(f.jhr) != 0)
            return fileio::setsyserror(error, "cannot write " + base + ".jhr");
        out.mended = true;
    }
    return true;
}

std::string attributenames(std::uint32_t attribute) {
    static constexpr const char* names[32] = {
        "LOCAL",       "INTRANSIT",  "PRIVATE",   "READ",      "SENT",       "KILLSENT",
        "ARCHIVESENT", "HOLD",       "CRASH",     "IMMEDIATE", "DIRECT",     "GATE",
        "FILEREQUEST", "FILEATTACH", "TRUNCFILE", "KILLFILE",  "RECEIPTREQ", "CONFIRMREQ",
        "ORPHAN",      "ENCRYPT",    "COMPRESS",  "ESCAPED",   "FPU",        "TYPELOCAL",
        "TYPEECHO",    "TYPENET",    nullptr,     nullptr,     nullptr,      "NODISP",
        "LOCKED",      "DELETED"};
    std::string out;
    for (unsigned bit = 0; bit < 32; ++bit) {
        const std::uint32_t mask = std::uint32_t{1} << bit;
        if ((attribute & mask) == 0) continue;
        if (!out.empty()) out += ' ';
        if (names[bit] != nullptr) {
            out += names[bit];
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", mask);
            out += hex;
        }
    }
    return out;
}

} // namespace jam

} // namespace host
