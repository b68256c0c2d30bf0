// orvbbs init, users, user and mail.
#include "callsteps.h"
#include "fileio.h"
#include "functies.h"
#include "orvbbs.h"
#include "ownership.h"
#include "recordtext.h"
#include "userbase.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace host {

namespace orvbbs {

namespace {

// Writes text to path unless the file exists (bbs.ini, the sysop's file:
// the umask's mode). A file that cannot be written whole is removed, so
// the next init writes it again instead of keeping a part.
bool writenew(const std::string& path, const std::string& text, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST || fileio::setsyserror(error, "cannot create " + path);
    std::string why;
    bool ok = (fileio::writeall(fd, text.data(), text.size()) && fileio::fsync(fd) == 0) ||
              fileio::setsyserror(&why, "cannot write " + path);
    if (!fileio::closefd(fd) && ok) ok = fileio::setsyserror(&why, "cannot write " + path);
    if (!ok) ::unlink(path.c_str());
    return ok || fileio::seterror(error, why);
}

} // namespace

int fail(const std::string& what) {
    std::fprintf(stderr, "orvbbs: %s\n", what.c_str());
    return 1;
}

int init(const std::string& dir) {
    std::string error;
    // The BBS directory holds callers' data: made with the data directory
    // mode, whatever the umask (an existing one is the sysop's and stays).
    if (!std::filesystem::is_directory(dir) && !fileio::makedirs(dir, &error)) return fail(error);
    // A directory another user can change (or owns) is never made a BBS.
    if (!fileio::trusteddirectory("the BBS directory", dir, &error)) return fail(error);
    if (!writenew(joinpath(dir, "bbs.ini"), BbsIni::defaulttext(), &error)) return fail(error);
    BbsIni ini;
    if (!ini.load(dir, &error)) return fail(error);
    fileio::setmodes(ini.modes);
    if (!UserBase::create(joinpath(dir, "users.dat"), &error)) return fail(error);
    for (const auto& [number, base] : ini.areas)
        if (!jam::create(base, &error))
            return fail("area " + std::to_string(number) + ": " + error);

    std::string lng = joinpath(dir, "orvanel.lng");
    if (!std::filesystem::exists(lng)) {
        Language l(dir.c_str());
        if (!l) {
            l.setToDefaults();
            if (l.save() == False) return fail("cannot write " + lng + ": " + l.failure);
            l.ok = False; // written: not again at destruction
        }
    }
    std::printf("BBS directory %s is ready.\n", dir.c_str());
    return 0;
}

namespace {

// "1 message", "2 messages".
std::string counted(std::size_t n, const char* thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

} // namespace

int users(const std::string& dir, Glyphs glyphs) {
    UserBase ub;
    std::string error;
    if (!trustedbbsdir(dir, &error)) return fail(error);
    if (!ub.open(joinpath(dir, "users.dat"), &error)) return fail(error);
    std::printf("%5s  %5s %6s  %-9s %s\n", "#", "Level", "Calls", "Last call", "Name");
    User u;
    std::uint32_t i = 0;
    for (; ub.fetch(i, u); ++i)
        std::printf("%s\n", userline(u, i, glyphs).c_str());
    std::printf("%s\n", counted(i, "user").c_str());
    return 0;
}

int user(const std::string& dir, const std::string& name, Glyphs glyphs) {
    UserBase ub;
    std::string error;
    if (!trustedbbsdir(dir, &error)) return fail(error);
    if (!ub.open(joinpath(dir, "users.dat"), &error)) return fail(error);
    std::int64_t i = ub.findbyname(name);
    User u;
    if (i < 0 || !ub.read(static_cast<std::uint32_t>(i), u))
        return fail("no user named \"" + escaped(name, glyphs) + "\"");
    std::fputs(describeuser(u, static_cast<std::uint32_t>(i), glyphs).c_str(), stdout);
    return 0;
}

int mail(const std::string& dir, int area, Glyphs glyphs) {
    BbsIni ini;
    std::string error;
    if (!trustedbbsdir(dir, &error)) return fail(error);
    if (!ini.load(dir, &error)) return fail(error);
    if (area != 0 && ini.areapath(area).empty())
        return fail("message area " + std::to_string(area) + " is not configured");
    int status = 0;
    for (const auto& [number, base] : ini.areas) {
        if (area != 0 && number != area) continue;
        std::printf("Area %d (%s)\n", number, escaped(base, glyphs).c_str());
        jam::BaseHeader hdr;
        std::vector<jam::Message> msgs;
        std::vector<jam::Damage> damaged;
        if (!std::filesystem::exists(base + ".jhr")) {
            std::printf("no messages\n\n");
            continue;
        }
        // A damaged message is named where it stands; the others are shown.
        // Only a base that cannot be read at all makes the command fail.
        if (!jam::readall(base, hdr, msgs, damaged, &error)) {
            status = fail("area " + std::to_string(number) + ": " + error);
            continue;
        }
        if (damaged.empty())
            std::printf("%s\n\n", counted(msgs.size(), "message").c_str());
        else
            std::printf("%s, %zu damaged\n\n", counted(msgs.size(), "message").c_str(),
                        damaged.size());
        auto bad = damaged.begin();
        for (const auto& m : msgs) {
            for (; bad != damaged.end() && bad->number < m.number; ++bad)
                std::printf("%s\n\n", damagedline(*bad, glyphs).c_str());
            std::printf("%s\n", describemessage(m, glyphs).c_str());
        }
        for (; bad != damaged.end(); ++bad)
            std::printf("%s\n\n", damagedline(*bad, glyphs).c_str());
    }
    return status;
}

} // namespace orvbbs

} // namespace host
