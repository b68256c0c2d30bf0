// orvbbs serve's dialogue with a caller before and between the door's runs:
// the logon (name, new caller, password) and the offer of the door's I.
// It runs on the terminal session, so the caller's typing goes through the
// same telnet filter, input decoder and line editor as in the door.
#include "orvbbslogin.h"
#include "caller.h"
#include "callsteps.h"
#include "field.h"
#include "functies.h"
#include "names.h"
#include "terminalsession.h"

#include <algorithm>
#include <array>

namespace host {

namespace orvbbs {

namespace {

// A name as long as the user list shows; the record holds more.
constexpr int namelength = 35;
constexpr int passwordlength = sizeof(User::password) - 1;
// A new password is as long as the door lets a caller choose one.
constexpr int newpasswordlength = 10;
constexpr int tries = 3;

// Asks for the password of u up to three times; true when one was right.
// Each wrong one is answered after the gate's delay.
bool passwordright(TerminalSession& s, const User& u, LogonGate& gate) {
    const std::string_view stored = text::fieldtext(u.password);
    std::array<char, passwordlength + 1> typed{};
    for (int i = 0; i < tries; ++i) {
        s.text("Password: ");
        s.askline(typed.data(), passwordlength, askmode_password);
        s.text("\n");
        const bool right = stored == std::string_view(typed.data());
        // No copy of what was typed outlives the check.
        std::fill(typed.begin(), typed.end(), '\0');
        if (right) {
            gate.rightpassword();
            return true;
        }
        s.waitms(gate.wrongpassword(text::fieldtext(u.name)));
        s.text("That is not the password.\n");
    }
    return false;
}

// A new caller's password, typed twice as the door asks it: a mismatch or
// an empty one is asked again, three times at most. Empty when none was set.
std::string newpassword(TerminalSession& s, const LogonTexts& t) {
    std::array<char, newpasswordlength + 1> first{}, second{};
    std::string chosen;
    for (int i = 0; i < tries && chosen.empty(); ++i) {
        s.text(t.password + " ");
        s.askline(first.data(), newpasswordlength, askmode_password);
        s.text("\n" + t.again + " ");
        s.askline(second.data(), newpasswordlength, askmode_password);
        s.text("\n");
        if (first[0] == '\0')
            s.text("A password is needed: it keeps your record yours.\n");
        else if (std::string_view(first.data()) != std::string_view(second.data()))
            s.text(t.mismatch + "\n");
        else
            chosen = first.data();
        std::fill(first.begin(), first.end(), '\0');
        std::fill(second.begin(), second.end(), '\0');
    }
    return chosen;
}

std::string field(std::string_view f, const std::string& fallback) {
    return f.empty() ? fallback : std::string(f);
}

} // namespace

LogonTexts LogonTexts::from(const std::string& dir) {
    LogonTexts t;
    Language l(dir.c_str(), Language::Access::ReadOnly);
    if (l.ok == False) return t;
    t.password = field(text::fieldtext(l.zin8), t.password);
    t.again = field(text::fieldtext(l.zin9), t.again);
    t.mismatch = field(text::fieldtext(l.zin10), t.mismatch);
    t.receiver = normalname(text::fieldtext(l.receiver));
    return t;
}

Login login(TerminalSession& s, UserBase& users, const BbsIni& ini, Date today, LogonGate& gate,
            const LogonTexts& texts) {
    Login out;
    auto goodbye = [&](const std::string& why, Login::End end) {
        s.text(why);
        s.flush();
        out.end = end;
        return out;
    };
    try {
        s.text("ORVBBS, the demo BBS of the ORVANEL door.\n\n");
        for (int i = 0; i < tries; ++i) {
            std::array<char, namelength + 1> typed{};
            s.text("What is your name? ");
            s.askline(typed.data(), namelength, askmode_capitalise);
            s.text("\n");
            const std::string name = normalname(typed.data());
            if (name.empty()) continue;
            if (const std::string why = badname(name); !why.empty()) {
                s.text("That name cannot be used: " + why + ".\n\n");
                continue;
            }
            bool created = false;
            std::int64_t number = users.findbyname(name);
            if (number < 0) {
                if (!texts.receiver.empty() && text::sameletters(name, texts.receiver)) {
                    s.text("That name cannot be used: the sysop's messages go to it.\n\n");
                    continue;
                }
                s.text("Nobody called " + name +
                       " has called here before.\nLog on as a new caller? [Y/n] ");
                const bool yes = s.askyesno(1) != 0;
                s.text("\n\n");
                if (!yes) continue;
                if (!gate.maynewcaller())
                    return goodbye("No more new callers from your address now. Please call again "
                                   "later.\n",
                                   Login::End::NoNewCallers);
                s.text("Choose a password for " + name + ".\n");
                std::string password = newpassword(s, texts);
                if (password.empty())
                    return goodbye("\nNo password, no record. Goodbye.\n",
                                   Login::End::NoNewPassword);
                if (!gate.takenewcaller())
                    return goodbye("No more new callers from your address now. Please call again "
                                   "later.\n",
                                   Login::End::NoNewCallers);
                User fresh = newcaller(name, ini, today, true);
                text::putfield(fresh.password, sizeof fresh.password, password);
                std::fill(password.begin(), password.end(), '\0');
                // Searched again under the append lock: the record is made
                // only when nobody of that name logged on meanwhile.
                number = users.findorappend(name, fresh, &created, &out.why);
                std::fill(std::begin(fresh.password), std::end(fresh.password), '\0');
                if (number >= 0 && !created) {
                    s.text("Somebody called " + name +
                           " has just logged on for the first time. Please choose another "
                           "name.\n\n");
                    continue;
                }
            }
            if (number < 0 ||
                !users.read(static_cast<std::uint32_t>(number), out.record, &out.why)) {
                out.end = Login::End::Failed;
                return out;
            }
            if (!created) {
                if (text::fieldtext(out.record.password).empty())
                    return goodbye("This record has no password. Please ask the sysop.\n",
                                   Login::End::NoPassword);
                if (!passwordright(s, out.record, gate))
                    return goodbye("\nThree wrong passwords. Goodbye.\n",
                                   Login::End::WrongPassword);
            }
            switch (gate.holdonline(static_cast<std::uint32_t>(number), &out.why)) {
            case OnlineLock::Take::Taken: break;
            case OnlineLock::Take::OnLine:
                return goodbye(std::string(text::fieldtext(out.record.name)) +
                                   " is already on line.\n",
                               Login::End::OnLine);
            case OnlineLock::Take::Failed: out.end = Login::End::Failed; return out;
            }
            out.number = static_cast<std::uint32_t>(number);
            out.newcaller = created;
            out.end = Login::End::LoggedOn;
            return out;
        }
        return goodbye("\nNo name, no call. Goodbye.\n", Login::End::NoName);
    } catch (const EarlyExit&) {
        out.end = Login::End::Gone;
    }
    return out;
}

bool offerinfo(TerminalSession& s) {
    try {
        s.text("Would you like to see your answers? [Y/n] ");
        const bool yes = s.askyesno(1) != 0;
        s.text("\n");
        s.flush();
        return yes;
    } catch (const EarlyExit&) {
        return false;
    }
}

} // namespace orvbbs

} // namespace host
