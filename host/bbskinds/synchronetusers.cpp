/*
 * Reads and changes single records of the user base in place. Both entry points open the file,
 * check that the record exists, lock its 1000 bytes and read it into a UserRecord, which finds
 * fields by counting TABs. A change alters that copy through the callback and writes the whole
 * record back under the same lock. The copy keeps its length through each change, so a write never
 * reaches a neighbouring record.
 */
#include "synchronetusers.h"

#include "fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::synchronet {

namespace {

// The record's text: all but its LF.
constexpr std::size_t textlen = userrecordlen - 1;

// Closes the descriptor on each early return. changeuserrecord sets fd to -1 when it closes the
// file itself.
struct File {
    int fd = -1;
    ~File() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the user base and checks that it holds record number.
bool openbase(const std::string& path, long number, int flags, File& f, std::string* error) {
    if (number < 1) return fileio::seterror(error, "the drop file names no user number");
    f.fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (f.fd < 0) return fileio::setsyserror(error, "cannot open " + path);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return fileio::setsyserror(error, path);
    if (!S_ISREG(st.st_mode)) return fileio::seterror(error, path + " is not a regular file");
    // The division counts whole records only: a file of 2500 bytes holds two, so user 3 is
    // refused.
    if (st.st_size / static_cast<off_t>(userrecordlen) < number)
        return fileio::seterror(error, path + " has no user " + std::to_string(number));
    return true;
}

// Record 3 starts at 2000. The lock, the read and the write all take their offset from here, so
// they cover the same bytes.
off_t recordat(long number) {
    return static_cast<off_t>(number - 1) * static_cast<off_t>(userrecordlen);
}

bool readat(const File& f, const std::string& path, long number, UserRecord& out,
            std::string* error) {
    std::string bytes(userrecordlen, '\0');
    std::size_t got = 0;
    if (!fileio::preadall(f.fd, bytes.data(), bytes.size(), recordat(number), got))
        return fileio::setsyserror(error, "cannot read " + path);
    if (got != userrecordlen || !out.assign(std::move(bytes)))
        return fileio::seterror(error, path + ": user " + std::to_string(number) +
                                           " is no 1000-byte record ended by LF");
    return true;
}

} // namespace

bool UserRecord::assign(std::string bytes) {
    if (bytes.size() != userrecordlen || bytes.back() != '\n') return false;
    bytes_ = std::move(bytes);
    return true;
}

// Finds field i by skipping i TABs; end is the place of the TAB that closes it. A TAB must come
// before the final LF, so an unclosed last field counts as missing, and so does any field of a
// record never assigned.
bool UserRecord::span(int i, std::size_t& start, std::size_t& end) const {
    if (bytes_.size() != userrecordlen || i < 0) return false;
    std::size_t at = 0;
    for (int n = 0; n < i; ++n) {
        const std::size_t tab = bytes_.find('\t', at);
        if (tab == std::string::npos || tab >= textlen) return false;
        at = tab + 1;
    }
    const std::size_t tab = bytes_.find('\t', at);
    if (tab == std::string::npos || tab >= textlen) return false;
    start = at;
    end = tab;
    return true;
}

// The view points into bytes_, so it is good only until the next put or assign.
std::string_view UserRecord::field(int i) const {
    std::size_t start = 0, end = 0;
    if (!span(i, start, end)) return {};
    return std::string_view(bytes_).substr(start, end - start);
}

bool UserRecord::put(int i, std::string_view value, std::string* error) {
    // A TAB or LF in the value would shift the fields after it or break the record, so control
    // bytes are refused before anything changes.
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return fileio::seterror(error, "a text with a control character is not stored");
    std::size_t start = 0, end = 0;
    if (!span(i, start, end))
        return fileio::seterror(error, "the record has no field " + std::to_string(i));
    std::string text = bytes_.substr(0, start);
    text.append(value);
    // Copies from the TAB that closes the field up to, but not including, the LF.
    text.append(bytes_, end, textlen - end);
    if (text.size() > textlen) {
        // Only padding may go: the last field keeps the TAB that ends it.
        const std::size_t over = text.size() - textlen;
        // With 3 bytes too many the text is 1002 long. The last byte that is no TAB may then stand
        // at 997 at most (997 + 3 + 2 = 1002), which leaves the TAB at 998 after the cut to 999.
        const std::size_t last = text.find_last_not_of('\t');
        if (last == std::string::npos || last + over + 2 > text.size())
            return fileio::seterror(error, "the record would not hold the new text");
        text.resize(textlen);
    }
    // A shorter value leaves a gap at the end, filled with TABs before the LF goes back on.
    text.resize(textlen, '\t');
    text.push_back('\n');
    bytes_ = std::move(text);
    return true;
}

bool readuserrecord(const std::string& path, long number, UserRecord& out, std::string* error) {
    File f;
    if (!openbase(path, number, O_RDONLY, f, error)) return false;
    // Declared after f, so it is destroyed first, while the descriptor is still open.
    fileio::RangeLock lock;
    if (!lock.take(f.fd, F_RDLCK, recordat(number), userrecordlen, path, error)) return false;
    return readat(f, path, number, out, error);
}

bool changeuserrecord(const std::string& path, long number,
                      const std::function<bool(UserRecord&, std::string*)>& change,
                      std::string* error) {
    File f;
    if (!openbase(path, number, O_RDWR, f, error)) return false;
    fileio::RangeLock lock;
    // Taken before the read, so no other holder of this lock can change the record between reading
    // it and writing it back.
    if (!lock.take(f.fd, F_WRLCK, recordat(number), userrecordlen, path, error)) return false;
    UserRecord record;
    if (!readat(f, path, number, record, error)) return false;
    if (!change(record, error)) return false;
    if (!fileio::pwriteall(f.fd, record.bytes().data(), userrecordlen, recordat(number)))
        return fileio::setsyserror(error, "cannot write " + path);
    // Synced before the lock is released, so the next holder finds a finished record.
    if (fileio::fsync(f.fd) != 0) return fileio::setsyserror(error, "cannot sync " + path);
    lock.release();
    const int fd = f.fd;
    // Keeps the destructor from closing the descriptor a second time; the close is done by hand so
    // that its failure can be reported.
    f.fd = -1;
    if (!fileio::closefd(fd)) return fileio::setsyserror(error, "cannot close " + path);
    return true;
}

} // namespace host::synchronet
