// serve's dialogue on the terminal session: what the logon asks of the BBS
// around it (LogonGate), the door's texts it asks a new password with, the
// logon itself and the offer of the door's I after the interview.
#pragma once

#include "bbsini.h"
#include "host.h"
#include "onlinelock.h"
#include "userbase.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

class TerminalSession;

namespace orvbbs {

// What the logon asks of the BBS around it: the rules for the place the
// caller comes from (serve's logon guard) and who is on line.
class LogonGate {
  public:
    virtual ~LogonGate() = default;
    // A wrong password typed for the record called name: logged (never what
    // was typed), and the milliseconds to wait before it is answered.
    virtual std::uint32_t wrongpassword(std::string_view name) = 0;
    // The right password: the next failure waits the first delay again.
    virtual void rightpassword() = 0;
    // Whether this caller may make a new record now (nothing counted)...
    virtual bool maynewcaller() = 0;
    // ...and counting the one about to be made: false when there may be no more.
    virtual bool takenewcaller() = 0;
    // Holds record number as on line for this call: OnLine when another
    // call holds it already.
    virtual OnlineLock::Take holdonline(std::uint32_t number, std::string* error) = 0;
};

// The door's texts the logon asks a new password with, and the name the
// door's messages go to (which no new caller may take); from orvanel.lng
// when it can be read, the door's defaults otherwise.
struct LogonTexts {
    std::string password = "What is your password?";
    std::string again = "Please enter again:";
    std::string mismatch = "Passwords do not match!";
    std::string receiver = "Sysop";
    static LogonTexts from(const std::string& dir);
};

// The logon of a caller who telnets in: the name; for a new one (once the
// caller says so) a password typed twice, as the door asks it (at most 10
// characters, not shown), before any record is made; for a record the
// password, three tries, each wrong one answered after the gate's delay.
// A record without a password cannot log on. What the caller types is
// echoed by the session, a password as '*'; it is never logged.
struct Login {
    enum class End {
        LoggedOn,
        WrongPassword, // three wrong passwords
        NoName,        // three names that could not be used, or none
        NoPassword,    // the record has no password
        NoNewPassword, // a new caller who set no password
        NoNewCallers,  // no more new callers from the caller's address now
        OnLine,        // the caller is on line already
        Gone,          // the session ended the run: session.ended() says why
        Failed,        // the user base failed: why
    } end = End::Gone;
    std::uint32_t number = 0;
    User record{};
    bool newcaller = false;
    std::string why;
};
Login login(TerminalSession& session, UserBase& users, const BbsIni& ini, Date today,
            LogonGate& gate, const LogonTexts& texts = {});
// After the interview: whether the caller wants to see their answers (the
// door with I). False for no, or when the session ended the run.
bool offerinfo(TerminalSession& session);

} // namespace orvbbs

} // namespace host
