#include "jambase.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace jam {

namespace {

constexpr std::size_t baseheadersize = 1024;
constexpr std::size_t msgheadersize = 76;
constexpr std::size_t indexsize = 8;
constexpr std::size_t subfieldmax = 100; // sender, receiver and subject
constexpr std::uint32_t none = 0xffffffffu;

#ifdef F_OFD_SETLKW
constexpr int cmd_setlkw = F_OFD_SETLKW;
constexpr int cmd_setlk = F_OFD_SETLK;
#else
constexpr int cmd_setlkw = F_SETLKW;
constexpr int cmd_setlk = F_SETLK;
#endif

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

std::string errnotext(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool setfail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

bool fullpread(int fd, void* out, std::size_t n, std::uint64_t at) {
    auto* p = static_cast<unsigned char*>(out);
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r == 0) errno = EIO;
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool fullpwrite(int fd, const void* in, std::size_t n, std::uint64_t at) {
    const auto* p = static_cast<const unsigned char*>(in);
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd, p + done, n - done, static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

std::uint64_t filesize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// The four files of one base, open, with the JAM lock held while alive.
class Files {
  public:
    int jhr = -1, jdt = -1, jdx = -1, jlr = -1;

    ~Files() {
        if (locked) {
            struct flock fl {};
            fl.l_type = F_UNLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = 0;
            fl.l_len = 1;
            ::fcntl(jhr, cmd_setlk, &fl);
        }
        for (int fd : {jhr, jdt, jdx, jlr})
            if (fd >= 0) ::close(fd);
    }

    // forwrite: open read-write, creating missing files, and take the write
    // lock; otherwise open read-only and take a shared lock.
    bool open(const std::string& base, bool forwrite, std::string* error) {
        int flags = forwrite ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
        int* fds[] = {&jhr, &jdt, &jdx, &jlr};
        const char* exts[] = {".jhr", ".jdt", ".jdx", ".jlr"};
        for (int i = 0; i < 4; ++i) {
            if (!forwrite && i == 3) break; // readers need no last-read pointers
            std::string path = base + exts[i];
            *fds[i] = ::open(path.c_str(), flags, 0600);
            if (*fds[i] < 0) return setfail(error, errnotext("cannot open " + path));
        }
        struct flock fl {};
        fl.l_type = forwrite ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 1;
        while (::fcntl(jhr, cmd_setlkw, &fl) != 0)
            if (errno != EINTR) return setfail(error, errnotext("cannot lock " + base + ".jhr"));
        locked = true;
        return true;
    }

  private:
    bool locked = false;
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

// Reads the base header; writes a new one first when forwrite and the .jhr
// is empty (a base created just now).
bool loadbaseheader(Files& f, bool forwrite, BaseHeader& h, unsigned char* raw,
                    std::string* error) {
    std::uint64_t size = filesize(f.jhr);
    if (size == 0 && forwrite) {
        h = BaseHeader{};
        h.datecreated = localstamp(std::time(nullptr));
        h.modcounter = 1;
        encodebaseheader(h, raw);
        if (!fullpwrite(f.jhr, raw, baseheadersize, 0))
            return setfail(error, errnotext("cannot write the base header"));
        return true;
    }
    if (size < baseheadersize || !fullpread(f.jhr, raw, baseheadersize, 0) || !signature(raw))
        return setfail(error, "not a JAM base (bad .jhr header)");
    h.datecreated = get32(raw + 4);
    h.modcounter = get32(raw + 8);
    h.activemsgs = get32(raw + 12);
    h.basemsgnum = get32(raw + 20);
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

std::uint32_t postfail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return 0;
}

bool makedirs(const std::string& base, std::string* error) {
    std::filesystem::path dir = std::filesystem::path(base).parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    if (ec) return setfail(error, "cannot create " + dir.string() + ": " + ec.message());
    return true;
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
    if (!makedirs(base, error)) return false;
    Files f;
    if (!f.open(base, true, error)) return false;
    BaseHeader h;
    unsigned char raw[baseheadersize];
    return loadbaseheader(f, true, h, raw, error);
}

std::uint32_t post(const std::string& base, const Post& msg, std::string* error) {
    if (!makedirs(base, error)) return 0;
    Files f;
    if (!f.open(base, true, error)) return 0;
    BaseHeader h;
    unsigned char raw[baseheadersize];
    if (!loadbaseheader(f, true, h, raw, error)) return 0;

    // The text, at the end of the .jdt.
    std::string text = crlines(msg.text);
    std::uint64_t textoffset = filesize(f.jdt);
    if (textoffset > 0xffffffffu || text.size() > 0xffffffffu - textoffset)
        return postfail(error, "the message base is full");
    if (!text.empty() && !fullpwrite(f.jdt, text.data(), text.size(), textoffset))
        return postfail(error, errnotext("cannot write " + base + ".jdt"));

    // The message number from the index size. A torn last index record (a
    // poster that died half-way) is overwritten: its message was never
    // counted in the base header.
    std::uint64_t indexcount = filesize(f.jdx) / indexsize;
    std::uint32_t number = static_cast<std::uint32_t>(indexcount + h.basemsgnum);

    std::string subfields;
    addsubfield(subfields, sub_sendername, msg.from);
    addsubfield(subfields, sub_receivername, msg.to);
    addsubfield(subfields, sub_subject, msg.subject);

    std::uint32_t when = localstamp(msg.when ? msg.when : std::time(nullptr));
    std::uint32_t attribute = attr_local | attr_typelocal | (msg.isprivate ? attr_private : 0);
    unsigned char head[msgheadersize] = {};
    head[0] = 'J', head[1] = 'A', head[2] = 'M', head[3] = 0;
    put16(head + 4, 1);
    put32(head + 8, static_cast<std::uint32_t>(subfields.size()));
    put32(head + 16, none); // no MSGID
    put32(head + 20, none); // no REPLY
    put32(head + 36, when);
    put32(head + 44, when);
    put32(head + 48, number);
    put32(head + 52, attribute);
    put32(head + 60, text.empty() ? 0 : static_cast<std::uint32_t>(textoffset));
    put32(head + 64, static_cast<std::uint32_t>(text.size()));
    put32(head + 68, none); // no password

    std::uint64_t headoffset = filesize(f.jhr);
    if (headoffset > 0xffffffffu) return postfail(error, "the message base is full");
    std::string whole(reinterpret_cast<const char*>(head), msgheadersize);
    whole += subfields;
    if (!fullpwrite(f.jhr, whole.data(), whole.size(), headoffset))
        return postfail(error, errnotext("cannot write " + base + ".jhr"));

    unsigned char index[indexsize];
    put32(index, namecrc(msg.to));
    put32(index + 4, static_cast<std::uint32_t>(headoffset));
    if (!fullpwrite(f.jdx, index, indexsize, indexcount * indexsize))
        return postfail(error, errnotext("cannot write " + base + ".jdx"));

    h.activemsgs += 1;
    h.modcounter += 1; // wraps to 0 after 0xffffffff
    put32(raw + 8, h.modcounter);
    put32(raw + 12, h.activemsgs);
    if (!fullpwrite(f.jhr, raw, baseheadersize, 0))
        return postfail(error, errnotext("cannot write " + base + ".jhr"));
    return number;
}

bool read(const std::string& base, BaseHeader& header, std::vector<Message>& out,
          std::string* error) {
    out.clear();
    Files f;
    if (!f.open(base, false, error)) return false;
    unsigned char raw[baseheadersize];
    if (!loadbaseheader(f, false, header, raw, error)) return false;

    std::uint64_t jhrsize = filesize(f.jhr);
    std::uint64_t jdtsize = filesize(f.jdt);
    std::uint64_t count = filesize(f.jdx) / indexsize;
    std::string index(count * indexsize, '\0');
    if (count > 0 && !fullpread(f.jdx, index.data(), index.size(), 0))
        return setfail(error, errnotext("cannot read " + base + ".jdx"));

    for (std::uint64_t i = 0; i < count; ++i) {
        const auto* rec = reinterpret_cast<const unsigned char*>(index.data()) + i * indexsize;
        std::uint32_t usercrc = get32(rec);
        std::uint32_t offset = get32(rec + 4);
        if (usercrc == none && offset == none) continue; // a deleted message
        unsigned char head[msgheadersize];
        if (std::uint64_t{offset} + msgheadersize > jhrsize ||
            !fullpread(f.jhr, head, msgheadersize, offset) || !signature(head))
            return setfail(error, "message " + std::to_string(header.basemsgnum + i) +
                                      ": no header at offset " + std::to_string(offset));
        Message m;
        m.usercrc = usercrc;
        std::uint32_t sublen = get32(head + 8);
        m.datewritten = get32(head + 36);
        m.datereceived = get32(head + 40);
        m.number = get32(head + 48);
        m.attribute = get32(head + 52);
        std::uint32_t txtoffset = get32(head + 60);
        std::uint32_t txtlen = get32(head + 64);
        if (m.attribute & attr_deleted) continue;
        if (std::uint64_t{offset} + msgheadersize + sublen > jhrsize)
            return setfail(error, "message " + std::to_string(m.number) + ": subfields cut off");
        std::string subs(sublen, '\0');
        if (sublen > 0 && !fullpread(f.jhr, subs.data(), sublen, offset + msgheadersize))
            return setfail(error, errnotext("cannot read " + base + ".jhr"));
        for (std::size_t p = 0; p < subs.size();) {
            if (subs.size() - p < 8)
                return setfail(error, "message " + std::to_string(m.number) + ": bad subfield");
            const auto* s = reinterpret_cast<const unsigned char*>(subs.data()) + p;
            std::uint16_t id = get16(s);
            std::uint32_t len = get32(s + 4);
            if (len > subs.size() - p - 8)
                return setfail(error, "message " + std::to_string(m.number) + ": bad subfield");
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
        if (txtlen > 0) {
            if (std::uint64_t{txtoffset} + txtlen > jdtsize)
                return setfail(error, "message " + std::to_string(m.number) + ": text cut off");
            m.text.resize(txtlen);
            if (!fullpread(f.jdt, m.text.data(), txtlen, txtoffset))
                return setfail(error, errnotext("cannot read " + base + ".jdt"));
        }
        out.push_back(std::move(m));
    }
    return true;
}

} // namespace jam
