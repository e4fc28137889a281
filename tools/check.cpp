#include "check.h"

#include "inputs.h"
#include "lines.h"
#include "names.h"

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

bool check_list(const std::string &list, const CheckOptions &options)
{
    const bool from_stdin = list == "-";
    const std::string list_name = quote_for_message(from_stdin ? "standard input" : list);
    FILE *file = from_stdin ? stdin : std::fopen(list.c_str(), "r");
    if (!file) {
        file_error(from_stdin ? "standard input" : list, errno);
        return false;
    }

    size_t line_number = 0, formatted = 0, malformed = 0, unreadable = 0, mismatched = 0, matched = 0;
    char *buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&buffer, &capacity, file)) >= 0) {
        ++line_number;
        std::string line(buffer, size_t(length));
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;

        Entry entry;
        uint32_t expected;
        if (!parse_line(line, entry, expected)) {
            ++malformed;
            if (options.warn)
                message("%s: %zu: improperly formatted CUR_HASH checksum line", list_name.c_str(), line_number);
            continue;
        }
        ++formatted;

        uint32_t hash = options.start;
        if (int error = hash_entry(entry, hash)) {
            if (options.ignore_missing && error == ENOENT)
                continue;
            file_error(entry.value, error);
            ++unreadable;
            if (!options.status_only)
                std::printf("%s: FAILED open or read\n", display_name(entry).c_str());
            continue;
        }
        const bool ok = hash == expected;
        ++(ok ? matched : mismatched);
        if (!options.status_only && !(ok && options.quiet))
            std::printf("%s: %s\n", display_name(entry).c_str(), ok ? "OK" : "FAILED");
    }
    const bool read_failed = std::ferror(file);
    const int read_error = errno;
    std::free(buffer);
    if (from_stdin)
        clearerr(stdin);
    else
        std::fclose(file);
    if (read_failed) {
        message("%s: read error: %s", list_name.c_str(), std::strerror(read_error));
        return false;
    }

    if (formatted == 0) {
        message("%s: no properly formatted checksum lines found", list_name.c_str());
        return false;
    }
    if (!options.status_only) {
        warn_count(malformed, "line is improperly formatted", "lines are improperly formatted");
        warn_count(unreadable, "listed file could not be read", "listed files could not be read");
        warn_count(mismatched, "computed checksum did NOT match", "computed checksums did NOT match");
        if (options.ignore_missing && matched == 0)
            message("%s: no file was verified", list_name.c_str());
    }
    return matched != 0 && mismatched == 0 && unreadable == 0 && !(options.strict && malformed != 0);
}

}  // namespace

bool check_lists(const std::vector<std::string> &lists, const CheckOptions &options)
{
    bool all_passed = true;
    for (const std::string &list : lists)
        all_passed &= check_list(list, options);
    return all_passed;
}
