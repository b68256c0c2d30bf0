// The one reader of a whole file inside fileio, behind readsmall and the
// rewrite under a lock: what each opens, this reads.
#pragma once

#include <cstddef>
#include <string>

namespace fileio {

// Reads the whole of the file open as fd (found at path, the name the
// reasons give) into out and closes fd. False with the reason in *error
// when it is no regular file (a FIFO or a device planted under the name),
// holds more than maxbytes, or cannot be read.
bool readregular(int fd, const std::string& path, std::size_t maxbytes, std::string& out,
                 std::string* error);

} // namespace fileio
