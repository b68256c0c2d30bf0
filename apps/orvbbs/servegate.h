// The logon gate of orvbbs serve (LogonGate): the logon guard that every
// process of the BBS shares (logonstate.h) for the caller's source address,
// the bbs.ini limit on new callers, the log line of every failure, and the
// caller's name held as on line (onlinelock.h) for the rest of the call.
#pragma once

#include "logonstate.h"
#include "orvbbslogin.h"
#include "recordtext.h"

#include <functional>
#include <string>

namespace host {

namespace orvbbs {

class ServeGate : public LogonGate {
  public:
    // Takes each line the gate logs, for the caller's prefix to go before.
    using Log = std::function<void(const std::string&)>;
    // peer: where the caller is ("1.2.3.4:5678"); its source address is
    // what the guard counts by. state: the guard, with the limits from
    // bbs.ini (servelimits). glyphs: how the log shows a name typed.
    ServeGate(const std::string& dir, const std::string& peer, LogonState& state, Glyphs glyphs,
              Log log);

    // Seconds the caller's address is still refused; 0 when it is not.
    std::int64_t refused() const;
    const std::string& address() const { return address_; }

    std::uint32_t wrongpassword(std::string_view name) override;
    void rightpassword() override;
    bool maynewcaller() override;
    bool takenewcaller() override;
    OnlineLock::Take holdonline(std::uint32_t number, std::string* error) override;

  private:
    std::string dir_;
    std::string address_;
    LogonState& state_;
    Glyphs glyphs_;
    Log log_;
    OnlineLock online_;
    bool failed_ = false; // this call typed a wrong password

    // The line for an address that has made its new callers of the hour.
    std::string madetoomany() const;
};

// The limits serve's logon guard works with, new callers per address from
// bbs.ini.
LogonLimits servelimits(unsigned newcallers);

} // namespace orvbbs

} // namespace host
