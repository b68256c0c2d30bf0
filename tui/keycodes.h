// The key bytes and extended-key scan codes the toolkit's widgets answer to
// (an extended key arrives from getch as 0, then its scan code).
#pragma once

namespace tui::keys {

constexpr int key_backspace = 8;
constexpr int key_tab = 9;
constexpr int key_enter = 13;
constexpr int key_esc = 27;
constexpr int key_space = 32;

constexpr int scan_home = 71;
constexpr int scan_up = 72;
constexpr int scan_left = 75;
constexpr int scan_right = 77;
constexpr int scan_end = 79;
constexpr int scan_down = 80;
constexpr int scan_del = 83;

} // namespace tui::keys
