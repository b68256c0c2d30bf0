#include "terminalsession.h"

#include "answertext.h"
#include "charsetprobe.h"
#include "cp437.h"
#include "field.h"
#include "palette.h"
#include "telnet.h"
#include "toosmall.h"

#include <algorithm>

namespace host {

namespace {
// Output is sent when this much has gathered, and before every wait.
constexpr std::size_t sendsize = 4096;
static_assert(WindowGate::modelcolumns == AnsiEncoder::columns &&
              WindowGate::modelrows == AnsiEncoder::rows);
// The output kept for showing again after a late too-small message; more
// than this and the late size is not looked at.
constexpr std::size_t keeplimit = 65536;
} // namespace

TerminalSession::TerminalSession(Link& link, HostStore& store, const TerminalOptions& options)
    : link_(link), store_(store), options_(options), encoder_(options.charset),
      decoder_(options.charset), deadlines_(options.idlems, options.timeleftms, link.nowms()) {
    // The telnet offers and the charset probe go first; the reset of the
    // screen waits for the door's first output (follow).
    if (options_.telnet && !options_.telnetoffered) before_ = telnet_.start();
    if (options_.probecharset) probecharset();
}

void TerminalSession::probecharset() {
    CharsetProbe probe;
    // The telnet offers first: the client's answers to them may come
    // before the terminal's.
    std::string request = std::move(before_);
    before_.clear();
    request += CharsetProbe::request;
    if (!link_.write(request)) gone_ = true;
    const std::uint64_t until = link_.nowms() + CharsetProbe::waitms;
    std::string raw, data;
    while (!gone_ && !probe.answered()) {
        const std::uint64_t now = link_.nowms();
        if (now >= until) break;
        raw.clear();
        const Link::Read got = link_.read(raw, static_cast<int>(until - now));
        if (got == Link::Read::Hangup) gone_ = true;
        // A window change is no answer: the probe waits on.
        if (got == Link::Read::Resized) continue;
        if (got != Link::Read::Data) break;
        data.clear();
        fromcaller(raw, data);
        probe.feed(data);
    }
    probe.expire();
    const Charset found = probe.verdict();
    encoder_ = AnsiEncoder(found);
    decoder_ = InputDecoder(found);
    // The blanking goes with the first output.
    before_ += probe.cleanup();
    // What the caller typed meanwhile, in the charset now known.
    if (takekeys(probe.kept())) deadlines_.restart(link_.nowms());
}

bool TerminalSession::takekeys(std::string_view data) {
    bool key = false;
    for (char ch : data) {
        decoded_.clear();
        decoder_.feed(static_cast<unsigned char>(ch), decoded_);
        key = key || !decoded_.empty();
        queuekeys();
    }
    return key;
}

void TerminalSession::queuekeys() {
    for (const Key& k : decoded_) {
        // Ctrl-C on the sysop's terminal is no key for the door: it is
        // seen however many keys wait before it.
        if (options_.localbreak && k.kind == Key::Refused && k.ch == 0x03) interrupted_ = true;
        if (keys_.size() < typeahead) keys_.push_back(k);
    }
}

void TerminalSession::fromcaller(const std::string& raw, std::string& data) {
    if (!options_.telnet) {
        data += raw;
        return;
    }
    Telnet::Output got;
    telnet_.input(raw, got);
    data += got.data;
    for (const Telnet::Event& e : got.events) {
        switch (e.kind) {
        case Telnet::Event::Window:
            window_ = WindowSize{e.columns, e.rows};
            if (started_) watchwindow();
            break;
        case Telnet::Event::EchoOn: echo_ = true; break;
        case Telnet::Event::EchoOff:
            echo_ = false;
            if (!echologged_) {
                echologged_ = true;
                store_.log("the caller's telnet client refused the door's echo (DONT ECHO) and "
                           "echoes typing itself; the door does not echo typed text");
            }
            break;
        }
    }
    if (!got.reply.empty()) {
        before_ += got.reply;
        flush();
    }
}

void TerminalSession::keepshown(std::string_view bytes) noexcept {
    if (!keepshown_) return;
    shown_ += bytes;
    if (shown_.size() > keeplimit) {
        keepshown_ = false;
        shown_ = std::string();
    }
}

TerminalSession::~TerminalSession() {
    flush();
    if (currentsession() == this) setsession(nullptr);
}

void TerminalSession::flush() noexcept {
    std::string bytes = std::move(before_);
    before_.clear();
    std::string out = encoder_.take();
    keepshown(out);
    bytes += options_.telnet ? telnetescape(out) : out;
    if (gone_ || bytes.empty()) return;
    if (!link_.write(bytes)) gone_ = true;
}

void TerminalSession::finish() noexcept {
    follow(false);
    encoder_.release();
    flush();
    // A caller the run leaves for the idle limit or the end of their time
    // is told why, on the line below the door's screen (plain ASCII, the
    // same in every charset).
    const char* why = ended_ == End::Idle     ? "No key for too long: the door ends here.\r\n"
                      : ended_ == End::TimeUp ? "Your time is up: the door ends here.\r\n"
                                              : nullptr;
    if (why != nullptr) {
        before_ += why;
        flush();
    }
}

void TerminalSession::end(End why) {
    if (ended_ == End::None) ended_ = why;
    if (why == End::Hangup) gone_ = true;
    throw EarlyExit{};
}

// Sets the encoder to what the caller's record says now; called before every
// output, since the door changes the record (the switch to ANSI and back).
// The start-of-run reset waits for the first output, so that it is made in
// the caller's mode.
void TerminalSession::follow(bool checkwindow) {
    encoder_.setansi(curuser == nullptr || (curuser->flags & userflags_ansiscreen) != 0);
    if (started_) return;
    started_ = true;
    bool shown = false;
    if (checkwindow) {
        shown = waitforwindow();
        // A telnet size still to come is looked at the next wait for input.
        keepshown_ = options_.telnet && callerwindow().columns == 0;
    }
    // The screen model needs the run's first clear, and a window that
    // holds the whole model.
    gate_.start(callerwindow());
    encoder_.setmodelled(options_.resetscreen && !WindowGate::belowmodel(callerwindow()));
    if (options_.resetscreen || shown) encoder_.reset();
}

void TerminalSession::watchwindow() {
    switch (gate_.resized(callerwindow())) {
    case WindowGate::Change::EndModel:
        encoder_.setmodelled(false);
        repaintdue_ = false;
        break;
    case WindowGate::Change::Repaint: repaintdue_ = true; break;
    case WindowGate::Change::None: break;
    }
}

void TerminalSession::repaint() {
    repaintdue_ = false;
    // The model holds again on a window that holds it, from the repaint on.
    if (options_.resetscreen && !WindowGate::belowmodel(callerwindow())) encoder_.setmodelled(true);
    if (encoder_.repaint()) send();
}

bool TerminalSession::sessionkey(const Key& k) {
    if (k.kind != Key::Refused) return false;
    if (k.ch == 0x0c || k.ch == 0x12) { // Ctrl-L, Ctrl-R
        repaint();
        return true;
    }
    return false;
}

WindowSize TerminalSession::callerwindow() {
    return options_.telnet ? window_ : link_.windowsize();
}

int TerminalSession::showtoosmall(WindowSize window) {
    const auto lines = text::toosmalltext(window.columns, window.rows, WindowGate::needcolumns,
                                          WindowGate::needrows, "The door needs a window",
                                          "Please make it larger, or press a key to leave.");
    // Each line placed: the window is narrower than the encoder's screen.
    // Plain text: a form feed and the lines.
    std::string msg = encoder_.ansi() ? "\x1b[0m\x1b[2J\x1b[H" : "\f\r";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (encoder_.ansi())
            msg += "\x1b[" + std::to_string(i + 1) + ";1H";
        else if (i > 0)
            msg += "\r\n";
        msg += lines[i];
    }
    before_ += msg;
    send();
    return static_cast<int>(lines.size());
}

// How long a read may wait, in ms (-1: for ever), for something due at
// until (UINT64_MAX: nothing): no longer than a started escape sequence may
// take to finish either.
int TerminalSession::readwait(std::uint64_t until, std::uint64_t now) const {
    if (decoder_.pending())
        until = std::min<std::uint64_t>(until, now + InputDecoder::sequencewait);
    if (until == UINT64_MAX) return -1;
    return until <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(until - now, 1u << 30));
}

bool TerminalSession::waitforwindow() {
    WindowSize window = callerwindow();
    if (!WindowGate::toosmall(window)) return false;
    int shownlines = showtoosmall(window);
    deadlines_.restart(link_.nowms());
    std::string raw, data;
    for (;;) {
        const std::uint64_t now = link_.nowms();
        checkdeadlines(now);
        // No bell at the message: it only waits.
        const int wait = readwait(deadlines_.next(false), now);
        raw.clear();
        decoded_.clear();
        switch (link_.read(raw, wait)) {
        case Link::Read::Hangup: end(End::Hangup);
        case Link::Read::Timeout:
            if (decoder_.pending()) decoder_.expire(decoded_);
            break;
        case Link::Read::Resized: break;
        case Link::Read::Data:
            data.clear();
            fromcaller(raw, data);
            // The first key is enough.
            for (char ch : data) {
                decoder_.feed(static_cast<unsigned char>(ch), decoded_);
                if (!decoded_.empty()) break;
            }
            break;
        }
        // Any key leaves; a terminal's report or a telnet command is none.
        if (!decoded_.empty()) {
            decoded_.clear();
            // The run's end goes below the message.
            encoder_.losecursor();
            encoder_.moveto(1, std::max(shownlines, 1));
            end(End::Left);
        }
        const WindowSize grown = callerwindow();
        if (!WindowGate::toosmall(grown)) {
            // The screen is sent whole after the message: no repaint is due.
            // (The gate has followed the window: watchwindow at each telnet
            // size, and follow starts it afresh at the first output.)
            repaintdue_ = false;
            return true;
        }
        if (grown != window) {
            window = grown;
            shownlines = showtoosmall(window);
        }
    }
}

void TerminalSession::send() {
    flush();
    if (gone_) end(End::Hangup);
}

void TerminalSession::text(std::string_view bytes) {
    follow();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
        case 0x0c: encoder_.clearscreen(); break;
        case '\n': encoder_.newline(); break;
        case '\r': encoder_.carriagereturn(); break;
        case 0x07: encoder_.bell(); break;
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x06: encoder_.setattribute(colourattribute(c)); break;
        case 0x09:
            // Only a final tab asks for ENTER; another shows nothing.
            if (i + 1 == bytes.size()) waitenter();
            break;
        default: encoder_.put(c); break;
        }
        if (encoder_.pending().size() >= sendsize) send();
    }
}

void TerminalSession::movecursor(int column, int row) {
    encoder_.moveto(column, row);
}
void TerminalSession::setcolour(int colour) {
    encoder_.setattribute(colourattribute(colour));
}
void TerminalSession::setattrib(int attribute) {
    encoder_.setattribute(static_cast<std::uint8_t>(attribute));
}
void TerminalSession::clearline() {
    follow();
    encoder_.clearline();
}

void TerminalSession::checktime() {
    if (deadlines_.timeup(link_.nowms())) end(End::TimeUp);
}

void TerminalSession::checkdeadlines(std::uint64_t now) {
    if (deadlines_.timeup(now)) end(End::TimeUp);
    // Input that is no key does not keep the caller on, however much of it
    // comes.
    if (deadlines_.idle(now)) end(End::Idle);
}

Key TerminalSession::readkey() {
    // What the key's echo shows follows the record too.
    follow();
    std::string raw, data;
    for (;;) {
        // Ctrl-C on the sysop's terminal: the run ends as on a hang-up,
        // with the terminal handed back in order.
        if (interrupted_) {
            if (ended_ == End::None) ended_ = End::Hangup;
            throw EarlyExit{};
        }
        if (!keys_.empty()) {
            Key k = keys_.front();
            keys_.pop_front();
            // The client echoed the key where the cursor was, or not.
            if (!echo_) encoder_.losecursor();
            if (sessionkey(k)) continue;
            return k;
        }
        encoder_.sync();
        send();
        // The first telnet window size, come after the first output.
        if (keepshown_ && window_.columns > 0) {
            keepshown_ = false;
            if (waitforwindow()) {
                // The caller's screen as it was, sent again after the message.
                before_ += options_.telnet ? telnetescape(shown_) : shown_;
                send();
                encoder_.losecursor();
            }
            shown_ = std::string();
        }
        if (repaintdue_) repaint();
        beforeinput();
        const std::uint64_t now = link_.nowms();
        checkdeadlines(now);
        for (int n = deadlines_.bells(now); n > 0; --n) {
            encoder_.bell();
            send();
        }
        // The nearest of: the idle limit, the end of the caller's time, the
        // warnings before them, the rest of a pending escape sequence.
        const int wait = readwait(deadlines_.next(), now);
        raw.clear();
        switch (link_.read(raw, wait)) {
        case Link::Read::Hangup: end(End::Hangup);
        // A window too small for the screen model ends the model; one that
        // holds it again gets the whole screen again.
        case Link::Read::Resized: watchwindow(); break;
        case Link::Read::Timeout: {
            const std::uint64_t after = link_.nowms();
            if (decoder_.pending()) {
                decoded_.clear();
                decoder_.expire(decoded_);
                queuekeys();
            }
            checkdeadlines(after);
            break;
        }
        case Link::Read::Data:
            data.clear();
            fromcaller(raw, data);
            // Only a key restarts the idle limit: telnet commands, terminal
            // reports, the NUL after a CR and a sequence still incomplete
            // give none (a sequence cut off when its wait runs out neither).
            // A key dropped from a full queue was still pressed.
            if (takekeys(data)) deadlines_.restart(link_.nowms());
            break;
        }
    }
}

void TerminalSession::waitenter() {
    deadlines_.restart(link_.nowms());
    // Keys other than ENTER are ignored.
    while (readkey().kind != Key::Enter) {
    }
}

void TerminalSession::erasebefore() {
    int column = encoder_.column(), row = encoder_.row();
    if (column > 1) {
        --column;
    } else if (row > 1 && encoder_.ansi()) {
        // (Plain text cannot go back up to the line above.)
        column = AnsiEncoder::columns;
        --row;
    } else {
        return;
    }
    encoder_.moveto(column, row);
    encoder_.blank();
}

void TerminalSession::askline(char* buffer, int maxlen, int mode) {
    if (buffer == nullptr) return;
    if (maxlen < 0) maxlen = 0;
    LineEditor editor(maxlen, mode);
    deadlines_.restart(link_.nowms());
    while (!editor.done()) {
        const Key k = readkey();
        echoes_.clear();
        editor.key(k, echoes_);
        for (const auto& e : echoes_) {
            // A client that echoes typing itself has shown it already: the
            // screen model follows, the bytes are not sent.
            const bool shown = !echo_ && e.kind != LineEditor::Echo::Refuse;
            // (The screen model sent everything at the wait for the key.)
            if (shown && !encoder_.modelling()) flush();
            switch (e.kind) {
            case LineEditor::Echo::Put: encoder_.put(e.ch); break;
            case LineEditor::Echo::Erase: erasebefore(); break;
            case LineEditor::Echo::Refuse: encoder_.bell(); break;
            }
            if (shown) {
                // Kept as the client showed it, for a screen sent again.
                keepshown(encoder_.take());
                // The client's cursor is wherever its echo left it.
                encoder_.losecursor();
            }
        }
    }
    // Only a finished line reaches the buffer, and never more than maxlen
    // characters.
    text::putfield(buffer, static_cast<std::size_t>(maxlen) + 1, editor.text());
}

char TerminalSession::pickkey(const char* keys) {
    if (keys == nullptr) keys = "";
    deadlines_.restart(link_.nowms());
    for (;;) {
        const Key k = readkey();
        unsigned char typed = 0;
        if (k.kind == Key::Enter) typed = '\r';
        if (k.kind == Key::Char) typed = k.ch;
        if (typed != 0)
            for (const char* p = keys; *p; ++p)
                if (text::upper(static_cast<unsigned char>(*p)) == text::upper(typed)) return *p;
        encoder_.bell();
    }
}

int TerminalSession::askyesno(int dflt) {
    deadlines_.restart(link_.nowms());
    for (;;) {
        const Key k = readkey();
        int answer = -1;
        if (k.kind == Key::Enter) answer = dflt != 0;
        if (k.kind == Key::Char && text::upper(k.ch) == 'Y') answer = 1;
        if (k.kind == Key::Char && text::upper(k.ch) == 'N') answer = 0;
        if (answer < 0) {
            encoder_.bell();
            continue;
        }
        for (char ch : std::string_view(answer ? "Yes" : "No"))
            encoder_.put(static_cast<unsigned char>(ch));
        return answer;
    }
}

void TerminalSession::waitms(std::uint32_t ms) {
    send();
    if (!link_.pause(ms)) end(End::Hangup);
    checktime();
}

int TerminalSession::fetchuser(User* buffer, std::int32_t number) {
    if (buffer == nullptr) return 0;
    return store_.fetchuser(buffer, number);
}

void TerminalSession::postmsgfile(const char* from, const char* to, const char* subject, int area,
                                  int flag) {
    store_.postmsgfile(from ? from : "", to ? to : "", subject ? subject : "", area, flag);
}

int TerminalSession::validfirstchar(char c) {
    return answerstart(static_cast<unsigned char>(c)) ? 1 : 0;
}

Date TerminalSession::today() {
    return store_.today();
}

TimeOfDay TerminalSession::timeofday() {
    return store_.timeofday();
}

int TerminalSession::saveuser() {
    if (curuser == nullptr) return 0;
    return store_.saveuser(*curuser);
}

void TerminalSession::keepmessage(const char* from, const char* to, const char* subject, int area,
                                  std::string_view body, std::string_view why) {
    store_.keepmessage(from, to, subject, area, body, why);
}

void TerminalSession::keepreport(const char* path, std::string_view bytes, std::string_view why) {
    store_.keepreport(path, bytes, why);
}

} // namespace host
