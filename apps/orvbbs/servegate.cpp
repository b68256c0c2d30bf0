#include "servegate.h"

namespace host {

namespace orvbbs {

LogonLimits servelimits(unsigned newcallers) {
    LogonLimits l;
    l.newcallers = newcallers;
    return l;
}

ServeGate::ServeGate(const std::string& dir, unsigned newcallers, const std::string& peer,
                     LogonState& state, Glyphs glyphs, Log log)
    : dir_(dir), newcallers_(newcallers), peer_(peer), address_(sourceaddress(peer)), state_(state),
      glyphs_(glyphs), log_(std::move(log)) {}

std::string ServeGate::who() const {
    return "node - " + (peer_.empty() ? std::string("?") : peer_);
}

std::int64_t ServeGate::refused() const {
    return state_.read().refused(address_, state_.now());
}

std::uint32_t ServeGate::wrongpassword(std::string_view name) {
    failed_ = true;
    const LogonLimits& limits = state_.limits();
    std::int64_t delay = limits.firstdelay;
    bool refusing = false;
    std::string error;
    if (!state_.change(
            [&](LogonGuard& g, std::int64_t now) { delay = g.failure(address_, now, &refusing); },
            &error))
        log_(who() + " the logon state is not kept: " + error);
    log_(who() + " \"" + escaped(name, glyphs_) + "\" wrong password");
    if (refusing)
        log_(who() + " " + address_ + " refused for " + std::to_string(limits.refusal) +
             " s: " + std::to_string(limits.failures) + " wrong passwords within " +
             std::to_string(limits.failurewindow) + " s");
    return static_cast<std::uint32_t>(delay * 1000);
}

void ServeGate::rightpassword() {
    // Only an address that has failed has a delay to reset: a right
    // password after none writes nothing.
    if (!failed_ && !state_.read().failing(address_)) return;
    std::string error;
    if (!state_.change([&](LogonGuard& g, std::int64_t) { g.success(address_); }, &error))
        log_(who() + " the logon state is not kept: " + error);
}

bool ServeGate::maynewcaller() {
    const bool may = newcallers_ > 0 && state_.read().maynewcaller(address_, state_.now());
    if (!may)
        log_(who() + (newcallers_ == 0 ? " no new callers: bbs.ini has newcallers = 0"
                                       : " no new caller: " + address_ + " made " +
                                             std::to_string(newcallers_) + " within an hour"));
    return may;
}

bool ServeGate::takenewcaller() {
    bool taken = false;
    std::string error;
    if (!state_.change(
            [&](LogonGuard& g, std::int64_t now) { taken = g.takenewcaller(address_, now); },
            &error)) {
        // Without the count the limit cannot hold: no record is made.
        log_(who() + " no new caller: the logon state is not kept: " + error);
        return false;
    }
    if (!taken)
        log_(who() + " no new caller: " + address_ + " made " + std::to_string(newcallers_) +
             " within an hour");
    return taken;
}

OnlineLock::Take ServeGate::holdonline(std::uint32_t number, std::string* error) {
    return online_.take(dir_, number, error);
}

} // namespace orvbbs

} // namespace host
