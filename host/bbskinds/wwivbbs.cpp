/*
 * Reads and updates the caller's record in WWIV's user.lst and sends mail to the sysop by running
 * wwivutil. make checks the configuration and the tool before it builds an object. read and write
 * go through users_ and use iscaller to test that the numbered record belongs to the caller before
 * a field leaves or enters it. mailsysop touches no record itself: it writes the body to a file,
 * runs the tool on it and maps the result to sent or failed.
 */
#include "wwivbbs.h"

#include "bbsini.h"
#include "fileio.h"
#include "toolrun.h"
#include "wwivemail.h"
#include "wwivuserrec.h"

#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace host {

namespace {

int systemyear() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    // tm_year counts from 1900, so 125 becomes 2025.
    return t.tm_year + 1900;
}

// The name of the text file wwivutil is given, in the node's directory.
constexpr const char* mailfile = "wwivmail.txt";

} // namespace

WwivBbs::WwivBbs(wwiv::Config config, std::string root, std::string wwivutil, int cancelfd)
    : thisyear(systemyear), users_(std::move(config)), root_(std::move(root)),
      wwivutil_(std::move(wwivutil)), cancelfd_(cancelfd) {}

std::unique_ptr<WwivBbs> WwivBbs::make(const BbsIni& ini, int cancelfd, std::string* error) {
    wwiv::Config config;
    if (!wwiv::readconfig(ini.hostroot, config, error)) return nullptr;
    const std::string tool = joinpath(ini.hostroot, ini.hostkey("wwivutil", "wwivutil"));
    if (::access(tool.c_str(), X_OK) != 0) {
        fileio::setsyserror(error, "wwivutil " + tool + " cannot be run");
        return nullptr;
    }
    return std::make_unique<WwivBbs>(std::move(config), ini.hostroot, tool, cancelfd);
}

bool WwivBbs::read(const HostCaller& who, BbsFields& out, std::string* error) {
    std::string rec;
    if (!users_.read(who.recordnumber, rec, error)) return false;
    std::string why;
    if (!wwiv::iscaller(rec, who, &why))
        return fileio::seterror(error, "user " + std::to_string(who.recordnumber) +
                                           " of user.lst is not the caller: " + why);
    out = wwiv::fieldsof(rec);
    return true;
}

bool WwivBbs::write(const HostCaller& who, const BbsFields& old, const BbsFields& changed,
                    std::string* error) {
    (void)old;
    const int year = thisyear();
    // The lambda runs inside update, between its reading and its writing of the record; returning
    // false from it leaves user.lst as it was.
    return users_.update(
        who.recordnumber,
        [&](std::string& rec, std::string* why) {
            // The record is the caller's still, under the lock it is
            // written under.
            std::string whynot;
            if (!wwiv::iscaller(rec, who, &whynot))
                return fileio::seterror(why,
                                        "user " + std::to_string(who.recordnumber) +
                                            " of user.lst is not the caller any more: " + whynot);
            return wwiv::putfields(rec, changed, year, why);
        },
        error);
}

HostBbs::Mail WwivBbs::mailsysop(const HostCaller& who, const std::string& from,
                                 const std::string& subject, const std::string& body,
                                 std::string* error) {
    (void)from; // wwivutil names the sender from names.lst by user number
    auto failed = [&](std::string why) {
        fileio::seterror(error, std::move(why));
        return Mail::failed;
    };
    if (who.recordnumber < 1)
        return failed("the drop file gives no WWIV user number to send the mail from");
    // wwivutil runs in the BBS's directory: the file is named by its
    // absolute path in the node's work directory, the current one.
    std::error_code ec;
    const std::string dir = std::filesystem::current_path(ec).string();
    if (ec) return failed("cannot tell the node's directory: " + ec.message());
    const std::string path = joinpath(dir, mailfile);
    // The file has to stay until runtool has returned; this object's destructor removes it on
    // every return after a successful write.
    ToolFile file;
    // write has already put its reason in *error, so failed() is not used here.
    if (!file.write(path, wwiv::emailtext(body), error)) return Mail::failed;
    ToolRun run;
    run.argv = wwiv::emailadd(wwivutil_, wwiv::emailtitle(subject), who.recordnumber, path);
    run.cwd = root_;
    run.cancelfd = cancelfd_;
    const ToolResult result = runtool(run);
    // ok() needs a normal exit with status 0, so a tool stopped at the limit or by a hang-up is
    // reported as failed too.
    if (!result.ok()) return failed(describe(run, result));
    return Mail::sent;
}

} // namespace host
