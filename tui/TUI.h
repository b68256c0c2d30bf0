// The text user interface toolkit: direct screen output, windows, menus, entry
// fields, buttons, check boxes, the mouse pointer, sliding text and a sound
// queue. It draws straight into the PC's colour text page and reads the
// keyboard, the mouse and the clock through the PC stand-in (pc/).
//
// Several of the toolkit's names (atoi, random, clear, ...) are also names of
// the C library, so everything lives in namespace tui.
//
// Screen coordinates are 1-based, (1, 1) at the top left; colours are the 16
// PC text colours and an attribute byte is background * 16 + foreground.
#pragma once

#include "pc.h"

#include <atomic>
#include <cstdint>

namespace tui {

// ---------------------------------------------------------------------------
// Screen output, attributes, keyboard and timing
// ---------------------------------------------------------------------------

// The longest text a formatting function writes; longer results are cut.
constexpr int formatlimit = 81;

// Writes text from cell (x, y) on, every cell in attribute bg * 16 + fg. A text
// that runs past the end of a row goes on at column 1 of the next row; nothing
// past the last cell of the page is written. Bytes are copied unchanged.
void printat(int x, int y, int fg, int bg, const char* text);
// Writes text centred on row y.
void printc(int y, int fg, int bg, const char* text);
// printf-style forms of printat and printc (at most 81 characters are written).
void vprintat(int x, int y, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void vprintc(int y, int fg, int bg, const char* format, ...) __attribute__((format(printf, 4, 5)));
// As vprintat and vprintc, then the console cursor is put on the cell just
// after the text.
void cprintat(int x, int y, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void cprintc(int y, int fg, int bg, const char* format, ...) __attribute__((format(printf, 4, 5)));

// Sets the attribute of the whole 80 x 25 page; characters stay.
void chsattr(int fg, int bg);
// Sets the attribute of n cells from (x, y) on; characters stay.
void chcattr(int x, int y, int n, int fg, int bg);
// Fills the whole page with character c in attribute bg * 16 + fg.
void clear(int c, int fg, int bg);

void cursoroff();
void cursoron();
// Sets the console's current text colours.
void settext(int fg, int bg);

// Waits ticks timer ticks (18.2 a second), sleeping; ends also when midnight
// passes.
void dlay(int ticks);
// The BIOS timer tick count since midnight.
std::int32_t getticks();

// 1 while the key is held, else 0.
int altkey();
int ctrlkey();
int lshiftkey();
int rshiftkey();
// Reads and discards every key waiting.
void flushkeys();
// The BIOS video mode number.
int getvidmode();

// Removes the character at 1-based position p; returns s.
char* strdel(char* s, int p);
// Inserts c in front of the character at 0-based position p; returns s. The
// string needs room for one more character.
char* strins(char* s, int p, char c);

// The retrace wait: returns once the display's vertical retrace is seen; the
// widgets call it before they touch the screen.
inline void retrace() {
    pc::waitretrace();
}
// A rest of about one display frame for input loops that found no key, so
// that polling never spins.
inline void idle() {
    pc::waitretrace();
}

// 440 Hz for 100 ms, 880 Hz for 100 ms, then the speaker off.
void beep();
// Decimal text to a number, cut to 16 bits (70000 gives 4464).
int atoi(const char* text);

// ---------------------------------------------------------------------------
// Mouse pointer
// ---------------------------------------------------------------------------

// The mouse driver: detection, pointer shown and hidden, position, buttons,
// left-button click runs, position and movement bounds.
class Mcursor {
  public:
    // Sends m1 to m4 to the driver as one request and stores its answer in them.
    void mouse_interrupt();
    // Detects the driver; nonzero when one is present. Leaves the pointer
    // locked off until arm().
    int init();
    void unarm();
    void arm();
    void show();
    void hide();
    void get_status();
    // 1 when exactly the left button is down; counts the presses of a run.
    int LBP();
    // 1 when exactly the right button is down.
    int RBP();
    int mousex();
    int mousey();
    int mx() { return mousex(); }
    int my() { return mousey(); }
    void conditional_off(int left, int top, int right, int bottom);
    void position(int x, int y);
    void set_hor_bounds(int minimum, int maximum);
    void set_ver_bounds(int minimum, int maximum);
    // 1 when two presses were counted in the current run (and starts a new one).
    int LBDCLK();

    std::int16_t visible = 0;
    std::int16_t posx = 0;
    std::int16_t posy = 0;
    std::uint16_t m1 = 0;
    std::uint16_t m2 = 0;
    std::uint16_t m3 = 0;
    std::uint16_t m4 = 0;
    std::int16_t buttons = 0;
    std::int16_t clicks = 0;
    std::int32_t lastclick = 0;
    std::int16_t unarmed = 0;
};

// The toolkit's one pointer; every widget hides it around its screen writes.
// Starts with every member 0 (not visible, not locked off).
extern Mcursor the_mouse;

// Sliding text: the text moves one cell per display frame from the start to
// the end position, leaving invisible copies (bg on bg) in the cells passed.
void smover(int row, int start, int end, int fg, int bg, const char* text);
void smovel(int row, int start, int end, int fg, int bg, const char* text);
void smoveu(int column, int start, int end, int fg, int bg, const char* text);
void smoved(int column, int start, int end, int fg, int bg, const char* text);

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------

// The frame characters, set by Twindow::getstyle before every frame paint.
extern unsigned char upperleft, horizontal, upperright, vertical, lowerleft, lowerright, titlel,
    titler;

// The frame painter's state: screen points to the colour text page (set at
// the start of every paint; cells are written at screen[cell * 2] and the
// attribute after it, for cells inside the page only), count is the
// painter's loop counter, and ti holds the console's window state while
// Twindow::fill clears the interior.
extern std::uint8_t* screen;
extern int count;
extern pc::text_info ti;

// A framed rectangle of the screen with an optional title and shadow; it keeps
// a copy of the cells it covers so that it can be taken away again.
class Twindow {
  public:
    // The longest title stored: the width of the page, so a title as wide
    // as its window is kept whole (longer ones are cut).
    static constexpr int titlecapacity = pc::columns;

    Twindow() = default;
    ~Twindow();
    Twindow(const Twindow&) = delete;
    Twindow& operator=(const Twindow&) = delete;

    int getstyle();
    void init(int x, int y, int x1, int y1, int fgd, int bgd, int shad, int shadcolor);
    void border();
    void setborder(int type) { bordertype = static_cast<std::int16_t>(type); }
    int getborder() const { return bordertype; }
    void cfgd(int colour);
    void cbgd(int colour);
    int getfgd() const { return fgd; }
    int getbgd() const { return bgd; }
    void fill();
    void divider(int orientation, int style, int position);
    void show();
    void zoom();
    void hide();
    void elim();
    void title(const char* text);
    int istitle() const { return existtitle; }
    int isshown() const { return shown; }
    void wprintat(int column, int row, int fg, int bg, const char* text);
    void wprintc(int row, int fg, int bg, const char* text);
    int isx() const { return x; }
    int isy() const { return y; }
    int isx1() const { return x1; }
    int isy1() const { return y1; }
    int issize() const { return size; }
    // The save area held, or null.
    const unsigned char* savearea() const { return save; }
    const char* gettitle() const { return id; }

  protected:
    // The rectangle the save area covers (with the shadow when there is one)
    // and its size in bytes, two a cell.
    void saverect(int& left, int& top, int& right, int& bottom) const;
    long saverectbytes() const;
    // Releases the area held and takes a new one of size bytes; none is held
    // when size does not match the rectangle or the memory cannot be had.
    void takesave();
    // Copies the screen under the window into the area held; the copy is
    // refused (and later restores write nothing) when the rectangle lies off
    // the screen.
    void copysave();
    // How many characters of the title the frame shows in rows of w cells:
    // the title is let into the top line from column x + 5 and may run over
    // the right frame line (whose corner is painted after it), but ends, with
    // its right mark, on the page's row; 0 when there is no title or not one
    // character fits.
    int shownlength(int w) const;

    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;
    std::int16_t fgd = 0;
    std::int16_t bgd = 0;
    std::int16_t shad = 0;
    std::int16_t shadcolor = 0;
    std::int16_t size = 0;
    char id[titlecapacity + 1] = {};
    std::int16_t existtitle = 0;
    std::int16_t bordertype = 0;
    std::int16_t shown = 0;
    unsigned char* save = nullptr;

  private:
    long savebytes = 0; // bytes of the area held
    bool saved = false; // the area holds a copy of the screen
};

// ---------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------

// A vertical pick list in a window: Up and Down move the bar (wrapping round),
// Enter chooses, Esc leaves.
class Tmenu : public Twindow {
  public:
    static constexpr int maxitems = 23;
    static constexpr int itemwidth = 80;

    // items is read 1-based: row i holds item i, row 0 is not used.
    void init(int itemcount, const char (*items)[itemwidth], int x, int y, int width, int fgd,
              int bgd, int hifore, int hiback, int shad, int shadcolor);
    void move(int x, int y);
    // Runs the menu: the chosen item, 1 to itemcount, or 0 for Esc.
    int show();
    int choice() const { return menuchoice; }
    const char* item(int i) const { return i >= 0 && i <= maxitems ? items[i] : ""; }

  protected:
    void highlight(int fg, int bg);

    std::int16_t itemcount = 0;
    char items[maxitems + 1][itemwidth] = {};
    std::int16_t hifore = 0;
    std::int16_t hiback = 0;
    std::int16_t menuchoice = 1;
};

// ---------------------------------------------------------------------------
// Sound queue and random numbers
// ---------------------------------------------------------------------------

constexpr int soundqueuesize = 8192;

// The note queue: {duration in timer interrupts, frequency in Hz}.
struct SoundEntry {
    std::uint16_t duration;
    std::uint16_t frequency;
};
extern SoundEntry background[soundqueuesize];
extern std::int16_t topindex;     // next free entry
extern std::int16_t backindex;    // next entry to play
extern std::int16_t backduration; // interrupts left before the next entry may start
extern std::int16_t sound_in_queue;
// Set by the program while the handler runs, hence atomic.
extern std::atomic<std::int16_t> back_sound; // random noise while the queue is idle
extern std::atomic<std::int16_t> frequency;  // noise from 0 to frequency - 1 Hz
extern std::int16_t insound;
extern std::int16_t tickcount;
// The handler that ran before, called every 27th interrupt (none on this platform).
extern void (*oldint8)();

// The sped-up timer's rate: 1.193182 MHz / 2386.
constexpr double soundtimerhz = 1193182.0 / 2386.0;

void init_sound();
void restore_sound();
// One timer interrupt.
void soundsystem();
// Appends a note; 0, or -1 when the queue is full.
int submit_sound(int frequency, int duration);
// Drops every waiting note and queues one inaudible note.
void empty_sound_queue();

class SoundQ {
  public:
    SoundQ();
    ~SoundQ();
    SoundQ(const SoundQ&) = delete;
    SoundQ& operator=(const SoundQ&) = delete;
    int play(int frequency, int duration);
    void adjust_speed(float factor) { speed_factor = factor; }

    float speed_factor = 1.0f;
};

// Seeds the standard generator from the calendar time.
void randomize();
// A number from 0 to n - 1 for n > 0.
int random(int n);

} // namespace tui

#include "buttons.h"
#include "fields.h"
