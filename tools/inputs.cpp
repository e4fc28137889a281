#include "inputs.h"

#include "cur_hash.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

// On a 32-bit target, open() and fopen() refuse a file of 2 GiB or more
// unless offsets are 64 bits wide, which the build asks for.
static_assert(sizeof(off_t) >= 8, "hash-more must be built with _FILE_OFFSET_BITS=64");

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
    const std::string_view v = entry.name_or_text;
    if (entry.is_text) {
        hash = __hash_more(v.data(), v.size(), hash);
        return 0;
    }
    if (v == "-")
        return hash_fd(STDIN_FILENO, hash);
    int fd = open(v.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = hash_fd(fd, hash);
    close(fd);
    return error;
}

bool open_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor is fd itself: those below it are open.
        if (open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) != fd)
            return false;
    }
    return true;
}
