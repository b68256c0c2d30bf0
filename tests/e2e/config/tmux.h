// A private tmux server that runs one program in a pane (80 x 25 unless told
// otherwise), types keys into it and reads back what the pane shows. Every wait polls the pane up
// to a deadline; nothing sleeps longer than one short polling step.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// True when a tmux binary can be run.
bool tmuxavailable();

class Tmux {
  public:
    Tmux();
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Starts command (run by sh) in directory dir, in a new pane of cols x
    // rows cells.
    bool start(const std::string& dir, const std::string& command, int cols = 80, int rows = 25);
    // Gives the pane a new size, as a person resizing the terminal does.
    void resize(int cols, int rows);
    // Keys by their tmux names ("Down", "Enter", "M-y", "Escape", "Space").
    void keys(const std::vector<std::string>& names);
    // Text typed literally.
    void type(const std::string& text);
    // The pane's rows as text (UTF-8), or with -e its colours as SGR too.
    std::vector<std::string> screen(bool colours = false);
    // A format of tmux display-message for the pane, e.g. #{alternate_on}.
    std::string display(const std::string& format);
    // Polls until check holds or the deadline passes; true when it held.
    bool waitfor(const std::function<bool()>& check,
                 std::chrono::milliseconds deadline = std::chrono::seconds(15));
    // Waits until text shows anywhere in the pane.
    bool waitfortext(const std::string& text,
                     std::chrono::milliseconds deadline = std::chrono::seconds(15));
    // The whole pane as one text, rows joined by newlines.
    std::string dump();

  private:
    std::string run(const std::string& args);
    std::string socket;
    bool started = false;
};

// The background colour (0-7 ANSI order, or 8-15 bright; -1 default) of the
// given 1-based column in a row captured with colours.
int backgroundat(const std::string& row, int column);

} // namespace e2e
