#include "bbsstore.h"

#include "fileio.h"
#include "msgpost.h"
#include "usermerge.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace host {

namespace {

std::tm localnow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

} // namespace

void BbsStore::attach(CallerRecord& record, const kept::Context& where,
                      const std::string& nodedir) {
    record_ = &record;
    where_ = where;
    nodedir_ = nodedir;
    ownpending_.clear();
    failuresaid_ = false;
}

void BbsStore::log(std::string_view what) {
    if (!where_.bbsdir.empty()) kept::log(where_, what);
}

int BbsStore::fetchuser(User* buffer, std::int32_t number) {
    if (number < 0 || buffer == nullptr) return 0;
    const auto i = static_cast<std::uint32_t>(number);
    if (scan_ != nullptr && i < scan_->phones()) {
        std::memset(buffer, 0, sizeof(User));
        std::memcpy(buffer->voicephone, scan_->voicephone(i).data(), sizeof buffer->voicephone);
        return 1;
    }
    // fetch copies the record once, straight from its chunk, and only when
    // there is one: a buffer is never left half-written.
    return users_.fetch(i, *buffer) ? 1 : 0;
}

std::uint16_t doorusercount(std::uint32_t records) {
    return static_cast<std::uint16_t>(records > 0xffffu ? 0xffffu : records);
}

void BbsStore::postmsgfile(const char* from, const char* to, const char* subject, int area,
                           int flag) {
    std::string error;
    if (outer_ != nullptr && who_ != nullptr) {
        std::string body;
        if (!fileio::readsmall("msgtmp", kept::maxbody, body, &error)) {
            log(std::string("message \"") + (subject ? subject : "") +
                "\" not mailed: msgtmp: " + error);
            return;
        }
        const HostBbs::Mail sent =
            outer_->mailsysop(*who_, from ? from : "", subject ? subject : "", body, &error);
        if (sent == HostBbs::Mail::sent) {
            log(std::string("message \"") + (subject ? subject : "") +
                "\" mailed to the sysop in " + outer_->name());
            return;
        }
        if (sent == HostBbs::Mail::failed) {
            keepmessage(from, to, subject, area, body,
                        std::string("mail to the sysop in ") + outer_->name() + ": " + error);
            return;
        }
    }
    if (postareafile(ini_, area, from, to, subject, "msgtmp", flag, &error) != 0) return;
    // The body is still in msgtmp; it is kept with the reason the post failed.
    std::string body;
    fileio::readsmall("msgtmp", kept::maxbody, body);
    keepmessage(from, to, subject, area, body, error);
}

Date BbsStore::today() {
    return localtoday();
}

TimeOfDay BbsStore::timeofday() {
    return localtimeofday();
}

bool BbsStore::writeback(const User& mine, std::string* error) {
    if (record_ == nullptr) return fileio::seterror(error, "no caller's record");
    std::string failed;
    if (record_->save(mine, &failed)) {
        // Everything this run's pending record held is in users.dat now. A
        // pending record an earlier run left (one that could not be applied
        // when this run began) holds changes users.dat does not have: it
        // waits for applypending.
        if (!ownpending_.empty()) ::unlink(ownpending_.c_str());
        ownpending_.clear();
        failuresaid_ = false;
        return true;
    }
    std::string why;
    bool keptit = false;
    if (!nodedir_.empty()) {
        if (ownpending_.empty()) ownpending_ = kept::newpendingpath(nodedir_);
        keptit = kept::writepending(ownpending_,
                                    kept::Pending{record_->number(), record_->base(), mine}, &why);
        if (!keptit) ownpending_.clear();
    }
    // One line per run: a later try that fails again only brings the
    // pending record up to date, unless the record cannot be kept.
    const bool said = failuresaid_;
    failuresaid_ = keptit;
    if (said && keptit) return fileio::seterror(error, failed);
    kept::log(
        where_,
        "caller's record " + std::to_string(record_->number()) + " not written to users.dat (" +
            failed + "); " +
            kept::wherekept(
                keptit ? fileio::baseof(nodedir_) + "/" + fileio::baseof(ownpending_) : "", why));
    return fileio::seterror(error, failed);
}

int BbsStore::saveuser(const User& mine) {
    return writeback(mine) ? 1 : 0;
}

void BbsStore::keepmessage(const char* from, const char* to, const char* subject, int area,
                           std::string_view body, std::string_view why) {
    kept::Unsent u;
    u.message = true;
    u.area = area;
    u.from = from ? from : "";
    u.to = to ? to : "";
    u.subject = subject ? subject : "";
    u.why = std::string(why);
    u.bytes = std::string(body);
    std::string error;
    const std::string name = kept::keep(where_, u, &error);
    kept::log(where_, "message \"" + u.subject + "\" to " + u.to + " in area " +
                          std::to_string(area) + " not posted (" + u.why + "); " +
                          kept::wherekept(name, error));
}

void BbsStore::keepreport(const char* path, std::string_view bytes, std::string_view why) {
    kept::Unsent u;
    u.message = false;
    u.appendto = path ? path : "";
    u.why = std::string(why);
    u.bytes = std::string(bytes);
    std::string error;
    const std::string name = kept::keep(where_, u, &error);
    kept::log(where_, "report block for " + u.appendto + " not written (" + u.why + "); " +
                          kept::wherekept(name, error));
}

Date localtoday() {
    const std::tm tm = localnow();
    return Date{static_cast<std::uint8_t>(tm.tm_mday), static_cast<std::uint8_t>(tm.tm_mon + 1),
                static_cast<std::uint8_t>(tm.tm_year % 100)};
}

TimeOfDay localtimeofday() {
    const std::tm tm = localnow();
    return TimeOfDay{static_cast<std::uint8_t>(tm.tm_hour), static_cast<std::uint8_t>(tm.tm_min),
                     static_cast<std::uint8_t>(tm.tm_sec)};
}

} // namespace host
