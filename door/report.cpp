// The new-user report to the sysop, and postmessage, the one way every
// sysop message of the door is posted.
#include "report.h"

#include "flows.h"
#include "host.h"
#include "screen.h"
#include "workstate.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace door {

namespace {

// A record or language field as terminated text for the host's calls.
// A labelled line: the label as the code gives it, the value as it stands.
void labelline(int index, const char* label, std::string_view value) {
    msgline(index, "%s%.*s", label, static_cast<int>(value.size()), value.data());
}

template <std::size_t N> std::string terminated(const char (&field)[N]) {
    return std::string(fieldtext(field));
}

constexpr const char* sender = "ORVANEL";

} // namespace

void msgline(int index, const char* format, ...) {
    if (index < 0 || index >= Answers::msglinecount) return;
    char* line = answers.msglines[index];
    std::va_list ap;
    va_start(ap, format);
    // vsnprintf cuts the line at the buffer's end and always terminates it.
    const int n = std::vsnprintf(line, sizeof answers.msglines[index], format, ap);
    va_end(ap);
    if (n < 0) line[0] = 0;
}

void personlines(int first) {
    const User& u = *curuser;
    labelline(first + 0, "\r\n\r\nName         : ", fieldtext(u.name));
    labelline(first + 1, "\r\nCountry      : ", fieldtext(u.country));
    labelline(first + 2, "\r\nAddress      : ", fieldtext(u.address));
    labelline(first + 3, "\r\nZipCode      : ", fieldtext(u.zipcode));
    labelline(first + 4, "\r\nCity         : ", fieldtext(u.city));
}

void reportlines() {
    const User& u = *curuser;
    msgline(0, "%s", "Message written by ORVANEL 1.59\xE1g:The Orvanel for ProBoard.");
    msgline(1, "%s", "\r\nUser entered the following answers:");
    personlines(2);
    msgline(7, "\r\nBirthdate    : %02d/%02d/%02d", u.birthdate.day, u.birthdate.month,
            u.birthdate.year);
    labelline(8, "\r\nVoice#       : ", fieldtext(u.voicephone));
    labelline(9, "\r\nData#        : ", fieldtext(u.dataphone));
    labelline(10, "\r\nBBS info     : ", fieldtext(u.bbsdetails));
    labelline(11, "\r\nExtra questions: ", fieldtext(u.extraanswers));
}

std::string reportblock() {
    const Date& first = curuser->firstlogin;
    char separator[64];
    std::snprintf(separator, sizeof separator,
                  "\r\n\r\n* \xC4\xC4\xC4\xC4\xC4 First Login: %02d/%02d/%02d "
                  "\xC4\xC4\xC4\xC4\xC4\xC4",
                  first.day, first.month, first.year);
    std::string block = separator;
    for (const auto& line : answers.msglines)
        block += fieldtext(line);
    if (phone_unique == 0) block += "\r\nUser entered a phonenumber already in use!";
    return block;
}

std::string reportpath(std::string_view dir) {
    std::string path(dir);
    if (!path.empty() && path.back() != '/') path += '/';
    path += "ORVANEL.NEW";
    return path;
}

bool appendlocked(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    int locked;
    do
        locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    bool ok = locked == 0;
    // One write carries the whole block; the loop only finishes a write the
    // kernel cut short, still under the lock.
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Closing the file releases the lock.
    if (::close(fd) != 0) ok = false;
    return ok;
}

void postmessage(const char* from, const char* to, const char* subject, int area, int count) {
    if (count < 1) count = 1;
    if (count > Answers::msglinecount) count = Answers::msglinecount;
    std::FILE* body = std::fopen("msgtmp", "w");
    if (body == nullptr) return;
    for (int i = 0; i < count; ++i) {
        const std::string_view line = fieldtext(answers.msglines[i]);
        std::fwrite(line.data(), 1, line.size(), body);
    }
    if (phone_unique == 0) std::fputs("\r\nUser entered a phone# already in use!", body);
    // A body that could not be written whole is not posted: the sysop would
    // get a cut message that looks complete.
    const bool written = std::ferror(body) == 0;
    if (std::fclose(body) != 0 || !written) return;
    postmsgfile(from, to, subject, area, 1);
}

void newuserreport() {
    reportlines();

    if (lng.message[0] == 'Y') {
        const std::string receiver = terminated(lng.receiver);
        postmessage(sender, receiver.c_str(), "New-User Answers", fieldnumber(lng.msgarea),
                    Answers::msglinecount);
    } else if (lng.message[0] == 'N') {
        showtext("%s", "\f\x01 Sending a message is turned off...");
        waitms(500);
    }

    if (!flagon(lng.txtfile)) return;
    // A report that cannot be written is lost silently: the caller is not
    // the one to tell.
    appendlocked(reportpath(bbsdir != nullptr ? bbsdir : ""), reportblock());
}

} // namespace door
