#include "generatedusers.h"

#include "field.h"
#include "testsession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host {

User generatedcaller(std::uint32_t i) {
    User u = makeuser("Caller " + std::to_string(i));
    text::setfield(u.voicephone, "555-" + std::to_string(1000000u + i));
    return u;
}

bool growusers(const std::string& path, std::uint32_t records) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_size % static_cast<off_t>(sizeof(User)) == 0;
    std::vector<User> batch;
    for (auto i = static_cast<std::uint32_t>(st.st_size / static_cast<off_t>(sizeof(User)));
         ok && i < records; ++i) {
        batch.push_back(generatedcaller(i));
        if (batch.size() == 4096 || i + 1 == records) {
            const std::size_t bytes = batch.size() * sizeof(User);
            ok = ::write(fd, batch.data(), bytes) == static_cast<ssize_t>(bytes);
            batch.clear();
        }
    }
    return ::close(fd) == 0 && ok;
}

} // namespace host
