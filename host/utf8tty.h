// Whether a descriptor is a terminal whose locale says UTF-8: such a
// terminal gets the PC's characters as UTF-8 instead of CP437 bytes.
#pragma once

// Sets the process's LC_CTYPE from the environment on first use.
bool utf8terminal(int fd);
