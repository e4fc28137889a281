// SPDX-License-Identifier: MIT
// Where hash-more writes lines, reports and messages: to a stream through a
// small buffer, or onto a string. A long name goes out in pieces and is never
// held twice; a short message still leaves in one write.
#ifndef CUR_HASH_TOOLS_SINK_H
#define CUR_HASH_TOOLS_SINK_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class Sink {
public:
    explicit Sink(std::FILE *stream) : stream_(stream) {}
    explicit Sink(std::string &text) : text_(&text) {}
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;
    ~Sink() { flush(); }

    void put(char c)
    {
        if (used_ == sizeof buffer_)
            flush();
        buffer_[used_++] = c;
    }
    void put(std::string_view text);
    // Hands what is buffered on to the stream or string. Write errors stay
    // on the stream, for its owner to find with ferror().
    void flush();

private:
    void write(const char *data, size_t size);

    std::FILE *stream_ = nullptr;
    std::string *text_ = nullptr;
    char buffer_[4096];
    size_t used_ = 0;
};

// Flushes stdout, unless it was closed. Sinks and this remember the errno
// of the first write to stdout that failed, as later calls would overwrite
// it before the failure is reported.
void flush_stdout();
int stdout_write_error();
// Closes stdout; false, and errno set, if that failed.
bool close_stdout();

#endif
