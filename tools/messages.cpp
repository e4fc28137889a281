// SPDX-License-Identifier: MIT
#include "messages.h"

#include "names.h"
#include "sink.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void vmessage(const std::string_view *name, const char *format, va_list args)
{
    flush_stdout();
    Sink out(stderr);
    out.put("hash-more: ");
    if (name) {
        quote_for_shell(out, *name);
        out.put(": ");
    }
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs a copy made beforehand.
    va_copy(again, args);
    char text[256];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    // n leaves out the NUL: 255 bytes still fit, while 256 were cut short and are formatted again.
    // On a negative n the text is dropped, but the prefix and newline still go out.
    if (n >= 0 && size_t(n) < sizeof text) {
        out.put(std::string_view(text, size_t(n)));
    } else if (n > 0) {
        std::string long_text(size_t(n) + 1, '\0');
        std::vsnprintf(&long_text[0], long_text.size(), format, again);
        out.put(std::string_view(long_text.data(), size_t(n)));
    }
    va_end(again);
    out.put('\n');
}

}  // namespace

void message(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vmessage(nullptr, format, args);
    va_end(args);
}

void message_about(std::string_view name, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vmessage(&name, format, args);
    va_end(args);
}

void file_error(std::string_view name, int error)
{
    // Passed through "%s" so that a percent sign in it is not taken as a conversion.
    message_about(name, "%s", std::strerror(error));
}
