// Entry fields of the toolkit: a one-line text field (Tstring), a numeric
// field that fills from the right like a calculator display (Tnumeral) and a
// date field on the template "  /  /  " (Tdate).
//
// A field is constructed empty and set up by its init call; it then draws
// itself on the text page and reads the keyboard through the PC's console.
// Every copy into a field is bounded by the field's buffer, whatever is
// typed or preset.
#pragma once

#include <cstdint>

namespace tui {

// True when the mouse pointer's text cell lies in columns first to last of
// row row. The driver's coordinates count 8 units a cell (16 across in the
// 40-column mode); in any other video mode nothing is hit.
bool pointeron(int first, int last, int row);

class Tstring {
  public:
    // Room for the text and the band: 80 characters and a terminator.
    static constexpr int capacity = 80;

    void init(int x, int y, int length, int ucase);
    void show();
    void input();
    int get_input();
    int get_form_input();
    int get_form_mouse_input();
    void reset();
    void preset(const char* text);
    void erase(int bg);
    char* getstring();
    int escapehit() const { return escape; }
    int returnhit() const { return retrn; }
    int tabhit() const { return tab; }
    int uparrowhit() const { return uparrow; }
    int dnarrowhit() const { return dnarrow; }
    int isshown() const { return shown; }
    int isbarred() const { return barred; }
    int hit();
    void setincolors(int fg, int bg);

  protected:
    // One step of input(); true when a key was read. The input loops rest
    // between steps that read nothing instead of spinning.
    bool step();
    // The length of the text, never more than the buffer holds.
    int textlength() const;
    // Writes text at (col, y) in the field's colours.
    void put(int col, const char* text) const;

    char laststring[capacity + 1] = {};
    char bar[capacity + 1] = {};
    std::int16_t xpos = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t length = 0;
    std::int16_t ucase = 0;
    std::int16_t escape = 0;
    std::int16_t retrn = 0;
    std::int16_t tab = 0;
    std::int16_t uparrow = 0;
    std::int16_t dnarrow = 0;
    std::int16_t shown = 0;
    std::int16_t barred = 0;
    std::int16_t firstchar = 0;
    std::int16_t infgd = 14;
    std::int16_t inbgd = 1;
};

class Tnumeral : public Tstring {
  public:
    void init(int x, int y, int length, int real);
    void show();
    int get_input();
    int get_form_input();
    int get_form_mouse_input();
    void input();
    double getfloat();
    int getint();
    std::int32_t getlong();

  protected:
    bool step();
    // Writes the number right-aligned so that its last digit is on end.
    void putnumber() const;

    std::int16_t real = 0;
    std::int16_t end = 0;
};

class Tdate : public Tstring {
  public:
    void init(int x, int y);
    void show();
    void get_input();
    void validate();
    int verified();
    char* getdatestring();
    std::int32_t getdate() const;

  protected:
    // The character at 0-based position p of the text, 0 past its end.
    char at(int p) const;
    // Sets position p of the text to c when p lies inside the text.
    void setat(int p, char c);
    void redraw() const;

    std::int16_t valid = 0;
};

} // namespace tui
