// The caller's terminal for the door's end-to-end tests: one 80 x 25 pane of
// a private tmux server. Waits poll the pane up to a deadline in short steps.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

bool tmuxavailable();

class Terminal {
  public:
    Terminal();
    ~Terminal(); // hangs up if still connected
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Runs command (by sh) in dir on a UTF-8 terminal.
    bool start(const std::string& dir, const std::string& command);
    void type(const std::string& text);               // literally
    void keys(const std::vector<std::string>& names); // tmux key names: "Enter"
    std::string dump();                               // the pane, rows joined by '\n'
    // The line drops: the tmux server goes, and with it the pane's terminal;
    // the programs on it get SIGHUP.
    void hangup();

    bool waitfor(const std::function<bool()>& check,
                 std::chrono::milliseconds deadline = std::chrono::seconds(20));
    bool waitfortext(const std::string& text,
                     std::chrono::milliseconds deadline = std::chrono::seconds(20));

  private:
    std::string tmux(const std::string& args);
    std::string socket;
    bool running = false;
};

} // namespace e2e
