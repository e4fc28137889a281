// SPDX-License-Identifier: MIT
#include "check.h"

#include "inputs.h"
#include "lines.h"
#include "messages.h"
#include "sink.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// "1 line is" or "2 lines are": the summary's counts, in words.
void warn_count(size_t n, const char *one, const char *many)
{
    if (n != 0)
        message("WARNING: %zu %s", n, n == 1 ? one : many);
}

void report(const Entry &entry, const char *result)
{
    Sink out(stdout);
    write_report_name(out, entry);
    out.put(": ");
    out.put(result);
    out.put('\n');
}

// Checks one list: true when it passed. A failure to write the report stops
// it, and leaves standard output's error flag set for the caller.
bool check_list(const char *list, const CheckOptions &options)
{
    const bool from_stdin = std::strcmp(list, "-") == 0;
    const std::string_view list_name = from_stdin ? "standard input" : list;
    FILE *file = from_stdin ? stdin : std::fopen(list, "re");
    if (!file) {
        file_error(list_name, errno);
        return false;
    }
    // An entry that opens the very stream the list is read from would take
    // the rest of the list for its data, and those lines would never be
    // checked. A "-" entry in a list that is standard input would as well,
    // even from a regular file, whose offset it shares.
    Stream list_stream;
    const bool is_stream = stream_of(fileno(file), list_stream);

    size_t line_number = 0, formatted = 0, malformed = 0, unreadable = 0, mismatched = 0, matched = 0,
           files_verified = 0;
    bool output_failed = false;
    NameForm name_form = NameForm::undecided;
    // getline grows one buffer for the longest line, in place where it can,
    // and each line is parsed where it lies: a line costs about its length.
    char *buffer = nullptr;
    size_t capacity = 0;
    ssize_t read;
    int read_error = 0;
    for (;;) {
        // A read that fails after part of a line still gives that part:
        // it is no line of the list, and is not checked. errno is kept
        // here, before anything else can change it.
        errno = 0;
        read = getline(&buffer, &capacity, file);
        if (read < 0 || std::ferror(file)) {
            read_error = errno;
            break;
        }
        ++line_number;
        size_t length = size_t(read);
        if (length != 0 && buffer[length - 1] == '\n')
            --length;
        if (length != 0 && buffer[length - 1] == '\r')
            --length;
        buffer[length] = '\0';
        if (length == 0 || buffer[0] == '#')
            continue;

        Entry entry;
        uint32_t expected;
        uint32_t hash = options.start;
        int error = 0;
        bool proper = parse_line(buffer, length, entry, expected, name_form) &&
                      !(from_stdin && !entry.is_text && entry.name_or_text == "-");
        if (proper) {
            error = hash_entry(entry, hash, is_stream ? &list_stream : nullptr);
            proper = error != same_stream;
        }
        if (!proper) {
            ++malformed;
            if (options.warn)
                message_about(list_name, "%zu: improperly formatted CUR_HASH checksum line", line_number);
            continue;
        }
        ++formatted;

        if (error != 0) {
            if (options.ignore_missing && error == ENOENT)
                continue;
            file_error(entry.name_or_text, error);
            ++unreadable;
            if (!options.status_only)
                report(entry, "FAILED open or read");
        } else {
            const bool ok = hash == expected;
            ++(ok ? matched : mismatched);
            files_verified += ok && !entry.is_text;
            if (!options.status_only && !(ok && options.quiet))
                report(entry, ok ? "OK" : "FAILED");
        }
        if (std::ferror(stdout)) {
            output_failed = true;
            break;
        }
    }
    // getline fails without setting the stream's error flag when it runs
    // out of memory: anything but the end of the list is a read error.
    const bool read_failed = !output_failed && (std::ferror(file) || !std::feof(file));
    std::free(buffer);
    if (from_stdin)
        clearerr(stdin);
    else
        std::fclose(file);
    if (output_failed)
        return false;
    if (read_failed) {
        message_about(list_name, "read error%s%s", read_error ? ": " : "", read_error ? std::strerror(read_error) : "");
        return false;
    }

    if (formatted == 0) {
        message_about(list_name, "no properly formatted checksum lines found");
        return false;
    }
    if (!options.status_only) {
        warn_count(malformed, "line is improperly formatted", "lines are improperly formatted");
        warn_count(unreadable, "listed file could not be read", "listed files could not be read");
        warn_count(mismatched, "computed checksum did NOT match", "computed checksums did NOT match");
        if (options.ignore_missing && files_verified == 0)
            message_about(list_name, "no file was verified");
    }
    // Under --ignore-missing a text line proves nothing about the files.
    const bool verified = options.ignore_missing ? files_verified != 0 : matched != 0;
    const bool passed = verified && mismatched == 0 && unreadable == 0 && !(options.strict && malformed != 0);
    return passed;
}

}  // namespace

bool check_lists(const std::vector<const char *> &lists, const CheckOptions &options)
{
    bool all_passed = true;
    for (const char *list : lists) {
        const bool passed = check_list(list, options);
        // A failed write to standard output ends the check, whatever the list.
        if (std::ferror(stdout))
            return false;
        all_passed &= passed;
    }
    return all_passed;
}
