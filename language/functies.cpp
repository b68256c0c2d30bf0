#include "functies.h"

#include "fileio.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Offsets relative to the start of the data part.
#define AT(member) (offsetof(Language, member) - offsetof(Language, zin0))
static_assert(AT(zin0) == 0 && sizeof(Language::zin0) == 35);
static_assert(AT(zin1) == 35 && sizeof(Language::zin1) == 35);
static_assert(AT(zin2) == 70 && sizeof(Language::zin2) == 35);
static_assert(AT(zin3) == 105 && sizeof(Language::zin3) == 35);
static_assert(AT(zin4) == 140 && sizeof(Language::zin4) == 35);
static_assert(AT(zin5) == 175 && sizeof(Language::zin5) == 35);
static_assert(AT(zin6) == 210 && sizeof(Language::zin6) == 35);
static_assert(AT(zin7) == 245 && sizeof(Language::zin7) == 35);
static_assert(AT(zin8) == 280 && sizeof(Language::zin8) == 35);
static_assert(AT(zin9) == 315 && sizeof(Language::zin9) == 35);
static_assert(AT(zin10) == 350 && sizeof(Language::zin10) == 65);
static_assert(AT(zin11) == 415 && sizeof(Language::zin11) == 35);
static_assert(AT(zin12) == 450 && sizeof(Language::zin12) == 35);
static_assert(AT(zin13) == 485 && sizeof(Language::zin13) == 35);
static_assert(AT(zin14) == 520 && sizeof(Language::zin14) == 35);
static_assert(AT(zin15) == 555 && sizeof(Language::zin15) == 65);
static_assert(AT(zin16) == 620 && sizeof(Language::zin16) == 35);
static_assert(AT(zin17) == 655 && sizeof(Language::zin17) == 65);
static_assert(AT(zin18) == 720 && sizeof(Language::zin18) == 35);
static_assert(AT(zin19) == 755 && sizeof(Language::zin19) == 35);
static_assert(AT(zin20) == 790 && sizeof(Language::zin20) == 35);
static_assert(AT(zin21) == 825 && sizeof(Language::zin21) == 35);
static_assert(AT(zin22) == 860 && sizeof(Language::zin22) == 65);
static_assert(AT(zin23) == 925 && sizeof(Language::zin23) == 65);
static_assert(AT(zin24) == 990 && sizeof(Language::zin24) == 65);
static_assert(AT(zin25) == 1055 && sizeof(Language::zin25) == 65);
static_assert(AT(zin26) == 1120 && sizeof(Language::zin26) == 65);
static_assert(AT(zin27) == 1185 && sizeof(Language::zin27) == 65);
static_assert(AT(zin28) == 1250 && sizeof(Language::zin28) == 65);
static_assert(AT(zin29) == 1315 && sizeof(Language::zin29) == 65);
static_assert(AT(zin30) == 1380 && sizeof(Language::zin30) == 35);
static_assert(AT(zin31) == 1415 && sizeof(Language::zin31) == 65);
static_assert(AT(zin32) == 1480 && sizeof(Language::zin32) == 35);
static_assert(AT(zin33) == 1515 && sizeof(Language::zin33) == 80);
static_assert(AT(zin34) == 1595 && sizeof(Language::zin34) == 80);
static_assert(AT(zin35) == 1675 && sizeof(Language::zin35) == 80);
static_assert(AT(zin36) == 1755 && sizeof(Language::zin36) == 80);
static_assert(AT(zin37) == 1835 && sizeof(Language::zin37) == 11);
static_assert(AT(zin38) == 1846 && sizeof(Language::zin38) == 11);
static_assert(AT(zin39) == 1857 && sizeof(Language::zin39) == 80);
static_assert(AT(zin40) == 1937 && sizeof(Language::zin40) == 26);
static_assert(AT(zin41) == 1963 && sizeof(Language::zin41) == 26);
static_assert(AT(zin42) == 1989 && sizeof(Language::zin42) == 26);
static_assert(AT(zin43) == 2015 && sizeof(Language::zin43) == 26);
static_assert(AT(zin44) == 2041 && sizeof(Language::zin44) == 26);
static_assert(AT(zin45) == 2067 && sizeof(Language::zin45) == 26);
static_assert(AT(zin46) == 2093 && sizeof(Language::zin46) == 26);
static_assert(AT(zin47) == 2119 && sizeof(Language::zin47) == 26);
static_assert(AT(zin48) == 2145 && sizeof(Language::zin48) == 26);
static_assert(AT(zin49) == 2171 && sizeof(Language::zin49) == 26);
static_assert(AT(zin50) == 2197 && sizeof(Language::zin50) == 26);
static_assert(AT(zin51) == 2223 && sizeof(Language::zin51) == 26);
static_assert(AT(zin52) == 2249 && sizeof(Language::zin52) == 26);
static_assert(AT(zin53) == 2275 && sizeof(Language::zin53) == 26);
static_assert(AT(zin54) == 2301 && sizeof(Language::zin54) == 26);
static_assert(AT(zin55) == 2327 && sizeof(Language::zin55) == 26);
static_assert(AT(question1) == 2353 && sizeof(Language::question1) == 31);
static_assert(AT(question2) == 2384 && sizeof(Language::question2) == 31);
static_assert(AT(upgradelevel) == 2415 && sizeof(Language::upgradelevel) == 5);
static_assert(AT(message) == 2420 && sizeof(Language::message) == 1);
static_assert(AT(msgarea) == 2421 && sizeof(Language::msgarea) == 5);
static_assert(AT(receiver) == 2426 && sizeof(Language::receiver) == 20);
static_assert(AT(dobcheck) == 2446 && sizeof(Language::dobcheck) == 1);
static_assert(AT(calls) == 2447 && sizeof(Language::calls) == 5);
static_assert(AT(downgrade) == 2452 && sizeof(Language::downgrade) == 5);
static_assert(AT(txtfile) == 2457 && sizeof(Language::txtfile) == 1);
static_assert(AT(passwmsg) == 2458 && sizeof(Language::passwmsg) == 1);
#undef AT
static_assert(sizeof(Language::data) == Language::datasize);

struct Default {
    std::size_t offset; // within the whole object
    const char* text;
};

const Default defaults[] = {
    {offsetof(Language, zin0), "What is your address?"},
    {offsetof(Language, zin1), "Address:"},
    {offsetof(Language, zin2), "What is your zipcode?"},
    {offsetof(Language, zin3), "Zipcode:"},
    {offsetof(Language, zin4), "In which city do you live?"},
    {offsetof(Language, zin5), "City:"},
    {offsetof(Language, zin6), "In which country do you live?"},
    {offsetof(Language, zin7), "Country:"},
    {offsetof(Language, zin8), "What is your password?"},
    {offsetof(Language, zin9), "Please enter again:"},
    {offsetof(Language, zin10), "Passwords do not match!"},
    {offsetof(Language, zin11), "Are you male or female?"},
    {offsetof(Language, zin12), "Sex:"},
    {offsetof(Language, zin13), "Birthday:"},
    {offsetof(Language, zin14), "Give your (voice)phonenumber:"},
    {offsetof(Language, zin15), "That number already exists"},
    {offsetof(Language, zin16), "Phonenumber:"},
    {offsetof(Language, zin17), "Have you got a BBS yourself?"},
    {offsetof(Language, zin18), "BBS name:"},
    {offsetof(Language, zin19), "BBS phonenumber:"},
    {offsetof(Language, zin20), "Online hours:"},
    {offsetof(Language, zin21), "Your Nodenumber:"},
    {offsetof(Language, zin22), "It's time to check your birthday."},
    {offsetof(Language, zin23), "Are you sure?"},
    {offsetof(Language, zin24), "Your date didn't match your record!"},
    {offsetof(Language, zin25), "The sysop will be warned..."},
    {offsetof(Language, zin26), "OK, you remembered!"},
    {offsetof(Language, zin27), "Press ENTER..."},
    {offsetof(Language, zin28), "Let ORVANEL change your settings?"},
    {offsetof(Language, zin29), "Let ORVANEL change your settings back?"},
    {offsetof(Language, zin30), "Again please:"},
    {offsetof(Language, zin31), "Asking the to change your password:"},
    {offsetof(Language, zin32), "(Data)Phonenumber:"},
    {offsetof(Language, zin33), "Hello!"},
    {offsetof(Language, zin34), "Lets check if there is any missing info"},
    {offsetof(Language, zin35), "in your record...please wait a moment!"},
    {offsetof(Language, zin36), "No missing information found returning to BBS..."},
    {offsetof(Language, zin37), "Man"},
    {offsetof(Language, zin38), "Female"},
    {offsetof(Language, zin39), "Thank you for answering! Back to the BBS now..."},
    {offsetof(Language, zin40), "Name:"},
    {offsetof(Language, zin41), "Address:"},
    {offsetof(Language, zin42), "ZipCode:"},
    {offsetof(Language, zin43), "City:"},
    {offsetof(Language, zin44), "Password:"},
    {offsetof(Language, zin45), "VoicePhone:"},
    {offsetof(Language, zin46), "DataPhone:"},
    {offsetof(Language, zin47), "BBS:"},
    {offsetof(Language, zin48), "BirthDate:"},
    {offsetof(Language, zin49), "Times Called:"},
    {offsetof(Language, zin50), "First Login:"},
    {offsetof(Language, zin51), "Last Called:"},
    {offsetof(Language, zin52), "kb Downloaded:"},
    {offsetof(Language, zin53), "kb Uploaded:"},
    {offsetof(Language, zin54), "#Msg. Posted:"},
    {offsetof(Language, zin55), "Time Used:"},
    {offsetof(Language, question1), "What do you hope to find here?"},
    {offsetof(Language, question2), "Where did you get this number?"},
    {offsetof(Language, upgradelevel), "100"},
    {offsetof(Language, message), "Y"},
    {offsetof(Language, msgarea), "1"},
    {offsetof(Language, receiver), "Sysop"},
    {offsetof(Language, dobcheck), "Y"},
    {offsetof(Language, calls), "5"},
    {offsetof(Language, downgrade), "10"},
    {offsetof(Language, txtfile), "Y"},
    {offsetof(Language, passwmsg), "Y"},
};

const char filename[] = "orvanel.lng";

// Reads the start of the file at path, at most datasize bytes, into data; a
// shorter file replaces only the start. False, with data untouched, when the
// file is missing, is not a regular file or cannot be read. A directory, a
// FIFO or a device is looked at but never opened as a file would be: a FIFO
// opened for reading waits for a writer, and a device may act on an open.
bool readimage(const char* path, char* data) {
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Something else may have taken the name since: the open never waits and
    // never makes a terminal ours, and what it opened is looked at again.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    char image[Language::datasize];
    std::size_t got = 0;
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      fileio::preadall(fd, image, sizeof image, 0, got);
    // Nothing was written through this descriptor: its close loses nothing.
    ::close(fd);
    if (!read) return false;
    std::memcpy(data, image, got);
    return true;
}

// Removes the temporary files that writes of runs now gone left next to the
// file at path, and next to the file it links to, where a write makes them.
void removestale(const char* path) {
    fileio::removestaletemps(path);
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (!ec && target.string() != path) fileio::removestaletemps(target.string());
}

} // namespace

Language::Language(const char* dir) : ok(False), langPath(nullptr), data{} {
    init(dir);
}

Language::Language(const char* dir, Access how)
    : ok(False), langPath(nullptr), data{}, access(how) {
    init(dir);
}

Language::~Language() {
    const bool due = writesback();
    if (save() == False) {
        if (onlost != nullptr) onlost(*this);
    } else if (due && onsaved != nullptr) {
        onsaved(*this);
    }
    std::free(langPath);
}

bool1 Language::init(const char* dir) {
    if (dir == nullptr) {
        ok = False;
        return ok;
    }
    write();
    std::free(langPath);
    std::size_t dirlen = std::strlen(dir);
    // Room for the directory, one separator, the file name and the terminator.
    langPath = static_cast<char*>(std::malloc(dirlen + 14));
    if (langPath == nullptr) {
        ok = False;
        return ok;
    }
    std::memcpy(langPath, dir, dirlen);
    std::size_t len = dirlen;
    if (dirlen > 0 && dir[dirlen - 1] != '/') langPath[len++] = '/';
    std::memcpy(langPath + len, filename, sizeof filename);

    if (access == Access::ReadWrite) removestale(langPath);
    ok = readimage(langPath, data) ? True : False;
    return ok;
}

void Language::write() {
    (void)save();
}

bool Language::writesback() const {
    return ok != False && langPath != nullptr && access == Access::ReadWrite;
}

bool1 Language::save() {
    failure.clear();
    if (!writesback()) return True;
    // Whole or not at all: the old file stays until the new one is complete
    // and synced, a symlinked file is replaced where it really lies, and the
    // file keeps its mode.
    std::string why;
    if (fileio::replace(langPath, std::string_view(data, datasize), fileio::ReplaceMode::KeepOld,
                        &why))
        return True;
    failure = why.empty() ? std::string("cannot write ") + langPath : why;
    return False;
}

void Language::setToDefaults() {
    std::memset(data, 0, datasize);
    char* base = reinterpret_cast<char*>(this);
    for (const Default& d : defaults)
        // Texts keep the terminator left by the fill; a flag byte is just 'Y'.
        std::memcpy(base + d.offset, d.text, std::strlen(d.text));
    ok = True;
}
