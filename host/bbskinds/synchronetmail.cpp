/*
 * Sends one message by writing the body to a file and running smbutil on it. The mail base is
 * checked first, then the body is written with LF line ends, then the tool runs in the same
 * directory. Success needs both a good exit and output without a failure text.
 */
#include "synchronetmail.h"

#include "bbsini.h"
#include "fileio.h"

#include <sys/stat.h>
#include <unistd.h>

namespace host::synchronet {

namespace {

// LF line ends, which smbutil turns into the CR LF of a Synchronet
// message; the door's CR and CR LF ends alike.
std::string lfends(const std::string& body) {
    std::string out;
    out.reserve(body.size() + 1);
    // A CR followed by LF gives one LF, and a CR alone gives one too, so "a\r\nb\rc" becomes
    // "a\nb\nc".
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r') {
            out += '\n';
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else {
            out += body[i];
        }
    }
    return out;
}

bool regularfile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// smbutil reports a base it cannot open, and one that is empty, on its
// output and still exits with 0.
bool saysfailure(const std::string& output) {
    // "Empty" counts only at the start of a line, hence the two searches: after a line feed, or at
    // the very start of the output.
    return output.find("!Error") != std::string::npos ||
           output.find("!ERROR") != std::string::npos ||
           output.find("\nEmpty") != std::string::npos || output.rfind("Empty", 0) == 0;
}

} // namespace

ToolRun smbutilrun(const SmbMail& mail, const std::string& from, const std::string& subject,
                   const std::string& bodyfile, const std::string& workdir) {
    ToolRun run;
    run.argv = {mail.smbutil, "-zUTC", "-t" + mail.sysop, "-u" + std::to_string(mail.sysopnumber),
                "-f" + from,  "-e",    "-s" + subject,    "e" + bodyfile,
                mail.mailbase};
    run.cwd = workdir;
    run.cancelfd = mail.cancelfd;
    return run;
}

HostBbs::Mail mailbysmbutil(const SmbMail& mail, const std::string& from,
                            const std::string& subject, const std::string& body,
                            const std::string& workdir, std::string* error) {
    // Checked before the body file is written, so a wrong path leaves nothing behind.
    if (!regularfile(mail.mailbase + ".shd")) {
        fileio::seterror(error, "no Synchronet mail base " + mail.mailbase + " (.shd)");
        return HostBbs::Mail::failed;
    }
    // The process number keeps doors running at the same time in one directory from sharing a body
    // file.
    const std::string bodyfile = "orvmail" + std::to_string(::getpid()) + ".txt";
    ToolFile file;
    if (!file.write(joinpath(workdir, bodyfile), lfends(body), error)) return HostBbs::Mail::failed;
    const ToolRun run = smbutilrun(mail, from, subject, bodyfile, workdir);
    const ToolResult result = runtool(run);
    if (result.ok() && !saysfailure(result.output)) return HostBbs::Mail::sent;
    // When the tool exited well but its output told of a failure, there is no error text yet, so
    // one is filled in for describe.
    ToolResult said = result;
    if (said.error.empty()) said.error = "reported a failure";
    fileio::seterror(error, describe(run, said));
    return HostBbs::Mail::failed;
}

} // namespace host::synchronet
