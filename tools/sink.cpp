// SPDX-License-Identifier: MIT
#include "sink.h"

#include <cerrno>

namespace {

int first_stdout_error = 0;
bool stdout_closed = false;

void note_stdout_error()
{
    // Zero stands for no error, so a failure that left errno at 0 is kept as EIO.
    if (first_stdout_error == 0)
        first_stdout_error = errno != 0 ? errno : EIO;
}

}  // namespace

void Sink::write(const char *data, size_t size)
{
    if (text_) {
        text_->append(data, size);
        return;
    }
    errno = 0;
    if (std::fwrite(data, 1, size, stream_) != size && stream_ == stdout)
        note_stdout_error();
}

void Sink::put(std::string_view text)
{
    // With 4000 bytes held, a 200-byte text forces a flush and is then buffered; one of 4096 or
    // more goes straight to write, after the flush to keep the order.
    if (text.size() > sizeof buffer_ - used_) {
        flush();
        if (text.size() >= sizeof buffer_) {
            write(text.data(), text.size());
            return;
        }
    }
    text.copy(buffer_ + used_, text.size());
    used_ += text.size();
}

void Sink::flush()
{
    if (used_ == 0)
        return;
    write(buffer_, used_);
    used_ = 0;
}

void flush_stdout()
{
    if (stdout_closed)
        return;
    errno = 0;
    if (std::fflush(stdout) != 0)
        note_stdout_error();
}

int stdout_write_error()
{
    return first_stdout_error;
}

bool close_stdout()
{
    // Set whatever fclose returns, since even a failed one leaves stdout unusable for a later
    // flush_stdout.
    stdout_closed = true;
    errno = 0;
    return std::fclose(stdout) == 0;
}
