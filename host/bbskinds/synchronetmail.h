// The sysop's mail into Synchronet's mail base (data/mail, an SMB base),
// by Synchronet's own smbutil, as one e-mail to the sysop's user number:
//   smbutil -zUTC -tSYSOP -uNUMBER -fFROM -e -sSUBJECT eBODYFILE MAILBASE
// -e with no number gives the sender no user number (without it smbutil
// asks for one on standard input, which is empty). The body goes in a file
// in the node's work directory, named relative to it (smbutil keeps only
// 127 bytes of its command), removed afterwards.
#pragma once

#include "hostbbs.h"
#include "toolrun.h"

#include <string>

namespace host::synchronet {

struct SmbMail {
    std::string smbutil;  // the tool's path
    std::string mailbase; // without its extension
    std::string sysop = "Sysop";
    long sysopnumber = 1;
    int cancelfd = -1;
};

// The run of smbutil for a body in bodyfile (a name in workdir).
ToolRun smbutilrun(const SmbMail& mail, const std::string& from, const std::string& subject,
                   const std::string& bodyfile, const std::string& workdir);

// Mails body (CP437, CR or LF line ends) from from with subject; workdir
// is where the body file goes and smbutil runs ("": the current directory). sent, or failed with
// what smbutil said in *error.
HostBbs::Mail mailbysmbutil(const SmbMail& mail, const std::string& from,
                            const std::string& subject, const std::string& body,
                            const std::string& workdir, std::string* error);

} // namespace host::synchronet
