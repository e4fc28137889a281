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

bool check_list(const char *list, const CheckOptions &options)
{
    const bool from_stdin = std::strcmp(list, "-") == 0;
    const std::string_view list_name = from_stdin ? "standard input" : list;
    FILE *file = from_stdin ? stdin : std::fopen(list, "re");
    if (!file) {
        file_error(list_name, errno);
        return false;
    }

    size_t line_number = 0, formatted = 0, malformed = 0, unreadable = 0, mismatched = 0, matched = 0;
    // getline grows one buffer for the longest line, in place where it can,
    // and each line is parsed where it lies: a line costs about its length.
    char *buffer = nullptr;
    size_t capacity = 0;
    ssize_t read;
    while ((read = getline(&buffer, &capacity, file)) >= 0) {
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
        // A "-" entry in a list that is itself standard input would take the
        // rest of the list for its data, and those lines would never be
        // checked.
        if (!parse_line(buffer, length, entry, expected) ||
            (from_stdin && !entry.is_text && entry.name_or_text == "-")) {
            ++malformed;
            if (options.warn)
                message_about(list_name, "%zu: improperly formatted CUR_HASH checksum line", line_number);
            continue;
        }
        ++formatted;

        uint32_t hash = options.start;
        if (int error = hash_entry(entry, hash)) {
            if (options.ignore_missing && error == ENOENT)
                continue;
            file_error(entry.name_or_text, error);
            ++unreadable;
            if (!options.status_only)
                report(entry, "FAILED open or read");
            continue;
        }
        const bool ok = hash == expected;
        ++(ok ? matched : mismatched);
        if (!options.status_only && !(ok && options.quiet))
            report(entry, ok ? "OK" : "FAILED");
    }
    const bool read_failed = std::ferror(file);
    const int read_error = errno;
    std::free(buffer);
    if (from_stdin)
        clearerr(stdin);
    else
        std::fclose(file);
    if (read_failed) {
        message_about(list_name, "read error: %s", std::strerror(read_error));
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
        if (options.ignore_missing && matched == 0)
            message_about(list_name, "no file was verified");
    }
    return matched != 0 && mismatched == 0 && unreadable == 0 && !(options.strict && malformed != 0);
}

}  // namespace

bool check_lists(const std::vector<const char *> &lists, const CheckOptions &options)
{
    bool all_passed = true;
    for (const char *list : lists)
        all_passed &= check_list(list, options);
    return all_passed;
}
