// The terminal session: the host services for a real caller on a terminal
// or a telnet connection.
//
// Output goes through the ANSI encoder (CP437 bytes or UTF-8), input
// through telnet (on a raw telnet connection), the input decoder and the
// line editor. The output follows the caller's record (curuser) as the door
// changes it: a caller without ANSI gets plain text, with no escape sequence
// at all, until the record says ANSI (the door's switch to ANSI); with no
// record, the output is ANSI.
//
// The caller hanging up, the idle timeout and the end of the caller's time
// end the run through the door's early exit (a bell rings shortly before
// either); a line being typed when that happens is not stored.
//
// The start: on a telnet connection the door's telnet offers (telnet.h) go
// out with the first output, and nothing waits for the client's answers.
// Asked to probe the charset, the session sends the offers and the probe
// (charsetprobe.h) at once while it is constructed, waits at most half a
// second on the link's clock for the answer and then sends in the charset
// found; keys typed meanwhile are kept for the door's first read, and an
// answer that comes later is dropped as every terminal report is. Without
// the probe nothing is sent before the door's first output.
//
// Keys typed ahead wait in a queue of at most typeahead keys, as in a
// terminal's type-ahead buffer: what does not fit is dropped. With the
// probe's own cap (charsetprobe.h), the telnet machine's and the link's
// reads of at most a few KiB, nothing a caller sends makes the session
// hold more than a few KiB of it, however much comes.
//
// Telnet replies go out as soon as what they answer comes. A client that
// refuses the door's echo (DONT ECHO) echoes the caller's typing itself: the
// door then stops echoing typed text (a bell for a refused key stays), the
// terminal's cursor counts as unknown after every key, and the sysop log
// says so once. A client that sends its window size (NAWS) has it kept.
//
// The door's drawing goes out at each wait for the caller (a key or line
// read, a pause, the end of the run), as the update of what the caller's
// screen shows to what the door drew (the encoder's screen model): a door
// that clears and redraws its screen to change one field sends that field.
// The model holds while the caller's terminal is known to show what it was
// sent: from the run's first clear (none without resetscreen), in ANSI, and
// while no window smaller than 80 x 25 is reported; otherwise the output
// goes as the door draws.
//
// The door draws on rows 1 to 22 of 80 columns. At its first output the
// session looks at the caller's window: the NAWS size on telnet, the local
// terminal's size otherwise. One narrower than 80 or shorter than 23 gets a
// plain message saying so (text/toosmall.h) instead of the door's screen,
// and the session waits, blocked, until the window is large enough (the
// door's screen then comes as usual) or a key comes (the run ends through
// the door's early exit, End::Left). On telnet the size may come only after
// the first output: the output so far is kept, and the first size is looked
// at the next wait for input; after the message the kept output is sent
// again, so the caller's screen is as it was.
#pragma once

#include "ansiencoder.h"
#include "deadlines.h"
#include "hoststore.h"
#include "inputdecoder.h"
#include "lineeditor.h"
#include "link.h"
#include "session.h"
#include "telnet.h"
#include "windowgate.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace host {

struct TerminalOptions {
    Charset charset = Charset::cp437;
    bool telnet = false; // the link is a raw telnet connection
    // The telnet options were offered on this connection already (a second
    // session on it): the session takes the client's telnet commands but
    // offers nothing again, as RFC 854 asks.
    bool telnetoffered = false;
    std::uint32_t idlems = 300000; // no key for this long ends the run; 0: never
    std::int64_t timeleftms = -1;  // the caller's time from the start; negative: no limit
    // Reset and clear the screen before the first output (a caller in plain
    // text gets a form feed).
    bool resetscreen = true;
    // Ask the caller's terminal which charset it shows; charset is then not
    // used.
    bool probecharset = false;
    // The door runs on the sysop's own terminal: Ctrl-C ends the run as a
    // hang-up does (for a caller on a line it is a key like any other).
    bool localbreak = false;
};

class TerminalSession : public Session {
  public:
    // Left: the caller pressed a key at the too-small message.
    enum class End { None, Hangup, Idle, TimeUp, Left };
    // The most keys typed ahead that are kept.
    static constexpr std::size_t typeahead = 4096;

    TerminalSession(Link& link, HostStore& store, const TerminalOptions& options);
    ~TerminalSession() override;

    void text(std::string_view bytes) override;
    void movecursor(int column, int row) override;
    void setcolour(int colour) override;
    void setattrib(int attribute) override;
    void clearline() override;
    void askline(char* buffer, int maxlen, int mode) override;
    char pickkey(const char* keys) override;
    int askyesno(int dflt) override;
    void waitms(std::uint32_t ms) override;
    int fetchuser(User* buffer, std::int32_t number) override;
    void postmsgfile(const char* from, const char* to, const char* subject, int area,
                     int flag) override;
    int validfirstchar(char c) override;
    Date today() override;
    TimeOfDay timeofday() override;
    int saveuser() override;
    void keepmessage(const char* from, const char* to, const char* subject, int area,
                     std::string_view body, std::string_view why) override;
    void keepreport(const char* path, std::string_view bytes, std::string_view why) override;

    // Sends what is still buffered; quietly drops it when the caller is gone.
    void flush() noexcept;
    // The end of the run: the terminal gets its default colours back and the
    // cursor goes to the start of the line below the door's cursor; a run
    // ended for the idle limit or time up says so there in one line.
    void finish() noexcept;
    // Why the session ended the run, if it did.
    End ended() const { return ended_; }
    const AnsiEncoder& encoder() const { return encoder_; }
    Charset charset() const { return encoder_.charset(); }
    WindowSize windowsize() const { return window_; }
    // False once the caller's client has refused the door's echo.
    bool echoing() const { return echo_; }

  protected:
    // Called before every wait for input, after the output is flushed.
    virtual void beforeinput() {}

  private:
    Link& link_;
    HostStore& store_;
    TerminalOptions options_;
    AnsiEncoder encoder_;
    InputDecoder decoder_;
    Telnet telnet_;
    // Raw bytes to go before the encoder's: telnet offers and replies, the
    // blanking after the charset probe.
    std::string before_;
    WindowSize window_;
    bool echo_ = true;
    bool echologged_ = false;
    std::deque<Key> keys_;
    std::vector<Key> decoded_;
    std::vector<LineEditor::Echo> echoes_;
    Deadlines deadlines_;
    WindowGate gate_;
    // A window that holds the screen again, or Ctrl-L: the door's whole
    // screen goes again at the next wait.
    bool repaintdue_ = false;
    // Ctrl-C on the sysop's own terminal (localbreak).
    bool interrupted_ = false;
    End ended_ = End::None;
    bool gone_ = false;
    bool started_ = false; // the first output was made
    // On telnet before the first window size: the output since the start,
    // to send again after the too-small message.
    bool keepshown_ = false;
    std::string shown_;
    // Adds to shown_; past its limit nothing is kept and the late size is
    // not looked at.
    void keepshown(std::string_view bytes) noexcept;

    void follow(bool checkwindow = true);
    WindowSize callerwindow();
    // A change of the caller's window: the model ends when the window no
    // longer holds it, and the screen is painted again when it is back.
    void watchwindow();
    // The door's whole screen sent again (Ctrl-L, a window grown back).
    void repaint();
    // The end of the caller's time, or the idle limit at now, ends the run.
    void checkdeadlines(std::uint64_t now);
    // The keys a session acts on itself as the door reads them: Ctrl-L and
    // Ctrl-R, which paint the screen again. (Ctrl-C on the sysop's terminal
    // is caught as it is queued: queuekeys.)
    bool sessionkey(const Key& k);
    // When the caller's window is known and too small: the message, and the
    // wait for a larger window (true) or a key (the run ends).
    bool waitforwindow();
    int readwait(std::uint64_t until, std::uint64_t now) const;
    // The message's bytes sent; the lines it took.
    int showtoosmall(WindowSize window);
    void send();
    void probecharset();
    // What came from the caller as data for the input decoder: telnet
    // commands taken out, their replies sent, their events acted on.
    void fromcaller(const std::string& raw, std::string& data);
    // Queues what fits of decoded_ behind the keys typed ahead.
    void queuekeys();
    // Decodes the caller's data and queues what fits of its keys; true
    // when it held a key.
    bool takekeys(std::string_view data);
    Key readkey();
    void waitenter();
    void erasebefore();
    void checktime();
    [[noreturn]] void end(End why);
};

} // namespace host
