// Pseudo-terminals for tests and benchmarks: a plain pair of ends of a given
// size, and one whose far side is read all the time into a string, keys
// typed into it, with a watchdog that ends the test program should a test
// wait on it for longer than any test needs (a blocked getch with no key
// coming would otherwise hang).
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A pseudo-terminal's two ends, of cols x lines cells, closed when it goes.
// Both are -1 when the system gave none.
class PtyPair {
  public:
    explicit PtyPair(int cols = 80, int lines = 25);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Gives the terminal a new size, as a person resizing it does (the
    // program gets SIGWINCH only if it is the terminal's foreground).
    void resize(int cols, int lines);

    // In a forked child, before it executes the program: a session of its
    // own whose controlling terminal is this one, as standard input and
    // output (and standard error with witherrors), the far side closed.
    void becomechildsterminal(bool witherrors) const;

    int master = -1; // the far side: what the program writes comes out here
    int slave = -1;  // the program's terminal
};

// A pseudo-terminal whose far side is read all the time (so that the program
// never blocks on a full buffer) into a string. The reading thread sleeps in
// poll until the program writes or the pseudo-terminal goes.
class Pty : public PtyPair {
  public:
    // The longest a test may keep a pseudo-terminal open, unless told.
    static constexpr unsigned watchdogseconds = 30;

    // reading false: the far side is not read until start(). A test that
    // forks must fork before the reader thread exists: a child forked while
    // that thread holds a lock of the allocator would hang in its first
    // malloc. watchdog: seconds until SIGALRM ends the program (which the
    // terminal form does not catch: the test fails), 0 for none.
    explicit Pty(int cols = 80, int lines = 25, bool reading = true,
                 unsigned watchdog = watchdogseconds);
    ~Pty();

    void start();
    // Types s, as keys on the terminal's keyboard.
    void type(const std::string& s);
    // Everything the program wrote so far: a marker written behind it (an
    // OSC string, which a terminal ignores) tells when the reader has
    // caught up; waited for 5 seconds at most.
    std::string output();
    // Waits (blocked, woken by each write of the program) until text is in the output, 5
    // seconds at most; false when it never came.
    bool waitfor(const std::string& text);

  private:
    void read();

    std::thread reader;
    int wake[2] = {-1, -1}; // written to at the end: the reader stops
    unsigned watchdog;
    std::mutex m;
    std::condition_variable grown;
    std::string out;
    int markers = 0;
};
