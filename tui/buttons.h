// Push buttons and check boxes of the toolkit.
//
// Tbutton is a green face of full blocks with a light grey drop shadow and a
// yellow hot-key letter; pressed, the face moves one cell right over its
// shadow. Tcheckbox is a "[ ]" box that shows an X when checked. Both are
// constructed empty, set up by init, and offer a mouse hit test.
#pragma once

#include <cstdint>

namespace tui {

class Tbutton {
  public:
    // The longest label a face holds.
    static constexpr int labelcapacity = 40;

    void init(int x, int y, const char* label, int hilite);
    void show(int bg);
    int buttonpressed();
    int hit();
    void press(int bg);
    int ispressed() const { return pressed; }

  private:
    std::int16_t xpos = 0;
    std::int16_t ypos = 0;
    std::int16_t width = 0;
    std::int16_t pressed = 0;
    std::int16_t hilite = 0;
    char button[81] = {};
    char shadow[81] = {};
    char id[labelcapacity + 1] = {};
};

class Tcheckbox {
  public:
    void init(int x, int y, int fg, int bg);
    void show();
    void grabcursor();
    int hit();
    void check();
    void uncheck();
    int ischecked() const { return checked; }

  private:
    std::int16_t xpos = 0;
    std::int16_t ypos = 0;
    std::int16_t fgd = 0;
    std::int16_t bgd = 0;
    std::int16_t checked = 0;
};

} // namespace tui
