/*
 * Answers the logon questions of one call from guard state shared with other processes, counting
 * by source address rather than by name. Plain questions read the state, while failures, successes
 * and new callers go through change, and a change that fails is logged. maynewcaller only asks;
 * takenewcaller decides again and counts.
 */
#include "servegate.h"

namespace host {

namespace orvbbs {

LogonLimits servelimits(unsigned newcallers) {
    LogonLimits l;
    l.newcallers = newcallers;
    return l;
}

// state is kept by reference, so it must outlive the gate.
ServeGate::ServeGate(const std::string& dir, const std::string& peer, LogonState& state,
                     Glyphs glyphs, Log log)
    : dir_(dir), address_(sourceaddress(peer)), state_(state), glyphs_(glyphs),
      log_(std::move(log)) {}

std::string ServeGate::madetoomany() const {
    return "no new caller: " + address_ + " made " + std::to_string(state_.limits().newcallers) +
           " within an hour";
}

std::int64_t ServeGate::refused() const {
    return state_.read().refused(address_, state_.now());
}

std::uint32_t ServeGate::wrongpassword(std::string_view name) {
    failed_ = true;
    const LogonLimits& limits = state_.limits();
    // Stands if the change fails before the guard sets it, so a wrong password still gets a delay.
    std::int64_t delay = limits.firstdelay;
    bool refusing = false;
    std::string error;
    if (!state_.change(
            [&](LogonGuard& g, std::int64_t now) { delay = g.failure(address_, now, &refusing); },
            &error))
        log_("the logon state is not kept: " + error);
    log_("\"" + escaped(name, glyphs_) + "\" wrong password");
    if (refusing)
        log_(address_ + " refused for " + std::to_string(limits.refusal) +
             " s: " + std::to_string(limits.failures) + " wrong passwords within " +
             std::to_string(limits.failurewindow) + " s");
    // Scaled by 1000 on return: a delay of 2 gives 2000.
    return static_cast<std::uint32_t>(delay * 1000);
}

// failed_ covers this call, the read covers failures already kept for the address. failed_ stays
// set after a success.
void ServeGate::rightpassword() {
    // Only an address that has failed has a delay to reset: a right
    // password after none writes nothing.
    if (!failed_ && !state_.read().failing(address_)) return;
    std::string error;
    if (!state_.change([&](LogonGuard& g, std::int64_t) { g.success(address_); }, &error))
        log_("the logon state is not kept: " + error);
}

bool ServeGate::maynewcaller() {
    const bool none = state_.limits().newcallers == 0;
    // With a limit of 0 the state is not read at all.
    const bool may = !none && state_.read().maynewcaller(address_, state_.now());
    if (!may) log_(none ? "no new callers: bbs.ini has newcallers = 0" : madetoomany());
    return may;
}

// False means either that the limit is reached or that the state could not be kept.
bool ServeGate::takenewcaller() {
    bool taken = false;
    std::string error;
    if (!state_.change(
            [&](LogonGuard& g, std::int64_t now) { taken = g.takenewcaller(address_, now); },
            &error)) {
        // Without the count the limit cannot hold: no record is made.
        log_("no new caller: the logon state is not kept: " + error);
        return false;
    }
    if (!taken) log_(madetoomany());
    return taken;
}

// The lock is a member, so it lasts no longer than the gate.
OnlineLock::Take ServeGate::holdonline(std::uint32_t number, std::string* error) {
    return online_.take(dir_, number, error);
}

} // namespace orvbbs

} // namespace host
