#include "otheruser.h"

#include "childwait.h"

#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace otheruser {

bool available() {
    return ::geteuid() == 0;
}

Outcome asnobody(const std::function<std::string()>& fn) {
    int pipefd[2];
    Outcome out;
    if (::pipe(pipefd) != 0) return out;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipefd[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
            ::_exit(126);
        const std::string text = fn();
        std::size_t at = 0;
        while (at < text.size()) {
            const ssize_t n = ::write(pipefd[1], text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipefd[1]);
    if (pid < 0) {
        ::close(pipefd[0]);
        return out;
    }
    out.text = childwait::drain(pipefd[0]);
    out.status = childwait::waitexit(pid);
    return out;
}

void letnobodyreach(const std::string& path, const std::string& stop) {
    namespace fs = std::filesystem;
    fs::path p(path);
    const fs::path last(stop);
    while (!p.empty()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ::chmod(p.c_str(), (st.st_mode & 07777) | S_IXOTH);
        if (p == last || p == p.parent_path()) break;
        p = p.parent_path();
    }
}

} // namespace otheruser
