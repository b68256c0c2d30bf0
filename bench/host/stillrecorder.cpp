#include "stillrecorder.h"

#include "door.h"
#include "functies.h"
#include "nullstore.h"
#include "scriptlink.h"
#include "terminalsession.h"
#include "vtscreen.h"
#include "workstate.h"

#include <utility>

namespace screenbytes {

namespace {

std::string keyname(char key) {
    if (key == '\r') return "key ENTER";
    return std::string("key '") + key + "'";
}

// The session answering for the caller: at each wait it keeps what the
// caller sees, then hands the link the next key.
class Recorder : public host::TerminalSession {
  public:
    Recorder(host::ScriptLink& link, host::NullStore& store, const host::TerminalOptions& options,
             std::string keys)
        : TerminalSession(link, store, options), link_(link), keys_(std::move(keys)),
          screen_(emulatorbytes(options.charset)) {}

    void waitms(std::uint32_t ms) override {
        record();
        after_ = "pause " + std::to_string(ms) + " ms";
        TerminalSession::waitms(ms);
    }
    // The run is over: the terminal is handed back, the last still screen.
    void end() {
        finish();
        record();
    }
    std::vector<Step> steps;
    std::size_t keysleft() const { return keys_.size() - next_; }

  protected:
    void beforeinput() override {
        record();
        if (next_ < keys_.size()) {
            const char key = keys_[next_++];
            link_.data(std::string(1, key));
            after_ = keyname(key);
        }
    }

  private:
    host::ScriptLink& link_;
    std::string keys_;
    std::size_t next_ = 0;
    VtScreen screen_;
    std::size_t mark_ = 0;
    std::string after_ = "start";

    void record() {
        flush();
        std::string part = link_.output.substr(mark_);
        mark_ = link_.output.size();
        screen_.feed(part);
        steps.push_back({after_, std::move(part), capture(screen_)});
    }
};

} // namespace

Recording recordrun(const char* arg, const User& caller, const std::string& keys,
                    host::Charset charset, const std::filesystem::path& bbs) {
    Recording r;
    r.caller = caller;
    BbsConfig config{};
    host::ScriptLink link;
    host::NullStore store(runday);
    host::TerminalOptions options;
    options.charset = charset;
    Recorder session(link, store, options, keys);
    host::setsession(&session);
    curuser = &r.caller;
    usercount = 1;
    const std::string dir = bbs.string();
    bbsdir = dir.c_str();
    bbsconfig = &config;
    std::string a0 = "ORVANEL", a1 = arg;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    // The door reads the language file afresh, and never writes it back.
    door::lng.ok = False;
    door::main(2, argv);
    door::lng.ok = False;
    session.end();
    host::setsession(nullptr);
    curuser = nullptr;
    if (session.ended() != host::TerminalSession::End::None)
        unsound(std::string("the run ") + arg +
                " ended early: the door waited for a key the script does not have");
    if (session.keysleft() != 0)
        unsound(std::string("the run ") + arg + " ended with " +
                std::to_string(session.keysleft()) + " keys untyped");
    r.steps = std::move(session.steps);
    return r;
}

} // namespace screenbytes
