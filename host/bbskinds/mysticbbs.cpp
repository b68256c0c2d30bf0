#include "mysticbbs.h"

#include "jambase.h"

#include <sys/stat.h>

namespace host {

namespace {

class Mystic : public HostBbs {
  public:
    Mystic(std::string emailbase, std::string sysop)
        : emailbase_(std::move(emailbase)), sysop_(std::move(sysop)) {}

    const char* name() const override { return "Mystic"; }

    // No field of Mystic's record is the door's to read or write.
    bool read(const HostCaller&, BbsFields& out, std::string*) override {
        out = BbsFields{};
        return true;
    }

    bool write(const HostCaller&, const BbsFields&, const BbsFields& changed,
               std::string* error) override {
        if (changed.empty()) return true;
        if (error) *error = "Mystic's user record is not the door's to write";
        return false;
    }

    Mail mailsysop(const HostCaller&, const std::string& from, const std::string& subject,
                   const std::string& body, std::string* error) override {
        // A base that is not there is not Mystic's: the door never makes one
        // that Mystic would not read.
        struct stat st {};
        if (::stat((emailbase_ + ".jhr").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            if (error) *error = "no JAM e-mail base " + emailbase_ + " (.jhr)";
            return Mail::failed;
        }
        jam::Post p;
        p.from = from;
        p.to = sysop_;
        p.subject = subject;
        p.text = body;
        p.isprivate = true;
        return jam::post(emailbase_, p, error) != 0 ? Mail::sent : Mail::failed;
    }

  private:
    std::string emailbase_;
    std::string sysop_;
};

} // namespace

std::unique_ptr<HostBbs> makemystic(const BbsIni& ini, std::string* error) {
    (void)error;
    const std::string base = joinpath(ini.hostroot, ini.hostkey("emailbase", "msgs/email"));
    return std::make_unique<Mystic>(base, ini.hostkey("sysop", "Sysop"));
}

} // namespace host
