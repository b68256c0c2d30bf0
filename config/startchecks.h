// What ORVCFG finds out about its file before it edits: whether an
// orvanel.lng that did not load is there all the same (then it must never be
// replaced by the defaults), and whether a save could be written at all, so
// that the sysop learns it at the start and not after the editing.
#pragma once

#include <string>

namespace orvcfg {

// Why the file at path, which is there, cannot be read: "Permission denied".
// Empty when it can be read, and when there is no file at path (nothing, a
// dangling link, or no regular file: a directory, FIFO or device under the
// name counts as no file).
std::string unreadable(const std::string& path);

// The file a save of path replaces: where a symlink at path points, else
// path made absolute (a file not there yet). Empty when neither can be told.
std::string savetarget(const std::string& path);
// The directory holding savetarget(path), "." when none can be told.
std::string savedir(const std::string& path);

// Where a save of the file at path is written and why it could not be: the
// directory holding the file (savedir), and the reason it refuses a new
// file there.
struct Unwritable {
    std::string dir;
    std::string why; // empty: a save can be written
};
Unwritable unwritable(const std::string& path);

// The main screen's line for a directory a save cannot be written in:
// "Read-only: cannot save in DIR (why)", at most width characters (a long
// directory loses its start, marked "...").
std::string readonlyline(const Unwritable& u, std::size_t width);

} // namespace orvcfg
