// SPDX-License-Identifier: MIT
#include "inputs.h"

#include "cur_hash.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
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

bool is(int fd, const Stream *stream)
{
    struct stat st;
    if (!stream)
        return false;
    if (stream->terminal && isatty(fd))
        return true;
    return fstat(fd, &st) == 0 && st.st_dev == stream->device && st.st_ino == stream->inode;
}

}  // namespace

bool stream_of(int fd, Stream &stream)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !isatty(fd))
        return false;
    stream = {st.st_dev, st.st_ino, isatty(fd) != 0};
    return true;
}

int hash_entry(const Entry &entry, uint32_t &hash, const Stream *keep_off)
{
    const std::string_view v = entry.name_or_text;
    if (entry.is_text) {
        hash = __hash_more(v.data(), v.size(), hash);
        return 0;
    }
    if (v == "-")
        return is(STDIN_FILENO, keep_off) ? same_stream : hash_fd(STDIN_FILENO, hash);
    // A FIFO that is the list itself, whose writer may be gone, would block
    // open() for ever: it is found by its name first. Opening it to look,
    // even without waiting, would let a waiting writer of another FIFO
    // write into a pipe that is then closed, and its data would be lost.
    struct stat st;
    if (keep_off && stat(v.data(), &st) == 0 && S_ISFIFO(st.st_mode) && st.st_dev == keep_off->device &&
        st.st_ino == keep_off->inode)
        return same_stream;
    int fd = open(v.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = is(fd, keep_off) ? same_stream : hash_fd(fd, hash);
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
