#include "session.h"

#include "fileio.h"

#include <cstdarg>
#include <cstdio>
#include <string>

User* curuser = nullptr;
std::uint16_t usercount = 0;
const char* bbsdir = "";
BbsConfig* bbsconfig = nullptr;
bool passwordbybbs = false;

namespace host {

namespace {
Session* current = nullptr;
int notes = 0;

// A door run without a session has no caller to talk to.
Session& session() {
    if (current == nullptr) throw EarlyExit{};
    return *current;
}
} // namespace

void setsession(Session* s) {
    current = s;
}
Session* currentsession() {
    return current;
}

int runnotes() {
    return notes;
}
void clearrunnotes() {
    notes = 0;
}

} // namespace host

using host::session;

void showtext(const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    session().text(out);
}

void movecursor(int column, int row) {
    session().movecursor(column, row);
}
void setcolour(int colour) {
    session().setcolour(colour);
}
void setattrib(int attribute) {
    session().setattrib(attribute);
}
void clearline() {
    session().clearline();
}
void askline(char* buffer, int maxlen, int mode) {
    session().askline(buffer, maxlen, mode);
}
char pickkey(const char* keys) {
    return session().pickkey(keys);
}
int askyesno(int dflt) {
    return session().askyesno(dflt);
}
void waitms(std::uint32_t ms) {
    session().waitms(ms);
}
int fetchuser(User* buffer, std::int32_t number) {
    return session().fetchuser(buffer, number);
}
void postmsgfile(const char* from, const char* to, const char* subject, int area, int flag) {
    session().postmsgfile(from, to, subject, area, flag);
}
int validfirstchar(char c) {
    return session().validfirstchar(c);
}
Date hosttoday() {
    return session().today();
}
TimeOfDay hosttime() {
    return session().timeofday();
}

void noterun(int note) {
    host::notes |= note;
}

int saveuser() {
    return session().saveuser();
}

int writefile(const char* path, const char* bytes, std::size_t n) {
    if (path == nullptr || (bytes == nullptr && n > 0)) return 0;
    return fileio::replace(path, std::string_view(bytes, n), fileio::ReplaceMode::Data) ? 1 : 0;
}

int appendreport(const char* path, const char* bytes, std::size_t n) {
    if (path == nullptr || (bytes == nullptr && n > 0)) return 0;
    std::string why;
    const std::string_view block(bytes, n);
    if (fileio::appendlocked(path, block, &why)) return 1;
    session().keepreport(path, block, why);
    return 0;
}

int appendfile(const char* path, const char* bytes, std::size_t n) {
    if (path == nullptr || (bytes == nullptr && n > 0)) return 0;
    return fileio::appendlocked(path, std::string_view(bytes, n)) ? 1 : 0;
}

int rewritefile(const char* path, std::string (*edit)(std::string_view old, void* arg), void* arg) {
    if (path == nullptr || edit == nullptr) return 0;
    return fileio::rewritelocked(path, [&](std::string_view old) { return edit(old, arg); }) ? 1
                                                                                             : 0;
}

void keepmessage(const char* from, const char* to, const char* subject, int area, const char* bytes,
                 std::size_t n, const char* why) {
    session().keepmessage(from ? from : "", to ? to : "", subject ? subject : "", area,
                          std::string_view(bytes ? bytes : "", bytes ? n : 0), why ? why : "");
}

void keepreport(const char* path, const char* bytes, std::size_t n, const char* why) {
    session().keepreport(path ? path : "", std::string_view(bytes ? bytes : "", bytes ? n : 0),
                         why ? why : "");
}
