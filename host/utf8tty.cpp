#include "utf8tty.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>

bool utf8terminal(int fd) {
    if (!::isatty(fd)) return false;
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}
