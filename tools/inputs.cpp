#include "inputs.h"

#include "cur_hash.h"
#include "names.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Hashes what fd holds in fixed-size pieces, chaining each piece's result
// into the next, so memory use does not grow with the input.
int hash_fd(int fd, uint32_t &hash)
{
    static unsigned char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        hash = __hash_more(buffer, size_t(n), hash);
    }
}

}  // namespace

int hash_entry(const Entry &entry, uint32_t &hash)
{
    if (entry.is_text) {
        hash = __hash_more(entry.value.data(), entry.value.size(), hash);
        return 0;
    }
    if (entry.value == "-")
        return hash_fd(STDIN_FILENO, hash);
    int fd = open(entry.value.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = hash_fd(fd, hash);
    close(fd);
    return error;
}

void message(const char *format, ...)
{
    std::fflush(stdout);
    std::fputs("hash-more: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void file_error(const std::string &name, int error)
{
    message("%s: %s", quote_for_message(name).c_str(), std::strerror(error));
}
