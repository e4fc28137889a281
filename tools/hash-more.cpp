// hash-more: prints the cur_hash value of files, standard input and strings,
// one line each, in the manner of the *sum tools, and checks such lines.

#include "check.h"
#include "inputs.h"
#include "lines.h"
#include "names.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <getopt.h>

namespace {

const char usage[] =
    "Usage: hash-more [OPTION]... [FILE]...\n"
    "  or:  hash-more -c [OPTION]... [FILE]...\n"
    "Print or check 32-bit cur_hash values: of each FILE, of each --string TEXT,\n"
    "in the order given. With no FILE and no TEXT, or when FILE is -, read\n"
    "standard input.\n"
    "\n"
    "  -s, --start=START  hash value to go on from, for every input: decimal,\n"
    "                     or hex after 0x (default 0, at most 0xffffffff)\n"
    "      --string=TEXT  hash the bytes of TEXT\n"
    "      --tag          print BSD-style lines\n"
    "  -z, --zero         end each line with NUL, not newline, and escape nothing\n"
    "  -c, --check        read lists of such lines from the FILEs and check them\n"
    "\n"
    "Only with --check:\n"
    "      --ignore-missing  pass over files that do not exist\n"
    "      --quiet           print nothing for each file that is OK\n"
    "      --status          print nothing; the exit status tells the result\n"
    "      --strict          fail on improperly formatted lines\n"
    "  -w, --warn            warn of each improperly formatted line\n"
    "\n"
    "      --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Each line is the value as 8 hex digits, two spaces and the file's name, or\n"
    "one space and the TEXT in double quotes:\n"
    "  089abaa8  file\n"
    "  00006783 \"abc\"\n"
    "With --tag: CUR_HASH (file) = 089abaa8 and CUR_HASH \"abc\" = 00006783.\n"
    "A backslash, newline or carriage return in a name (and a double quote in\n"
    "a TEXT) is written escaped, as \\\\, \\n, \\r and \\\", and the line then\n"
    "begins with a backslash. --check reads both forms and hashes a TEXT line's\n"
    "text again; -s then applies to every entry.\n"
    "\n"
    "Exit status: 0 if all went well; 1 if an input could not be read, the\n"
    "output could not be written, or a check failed; 2 for a usage error.\n";

enum LongOnly { string_option = 256, tag_option, ignore_missing_option, quiet_option, status_option,
                strict_option, help_option, version_option };

const option long_options[] = {
    {"start", required_argument, nullptr, 's'},
    {"string", required_argument, nullptr, string_option},
    {"tag", no_argument, nullptr, tag_option},
    {"zero", no_argument, nullptr, 'z'},
    {"check", no_argument, nullptr, 'c'},
    {"ignore-missing", no_argument, nullptr, ignore_missing_option},
    {"quiet", no_argument, nullptr, quiet_option},
    {"status", no_argument, nullptr, status_option},
    {"strict", no_argument, nullptr, strict_option},
    {"warn", no_argument, nullptr, 'w'},
    {"help", no_argument, nullptr, help_option},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// Decimal, or hexadecimal after 0x; nothing else, not even a sign or spaces.
bool parse_start(const char *text, uint32_t &start)
{
    unsigned base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (*text == '\0')
        return false;
    uint64_t value = 0;
    for (; *text != '\0'; ++text) {
        unsigned digit;
        char c = *text;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return false;
        value = value * base + digit;
        if (value > UINT32_MAX)
            return false;
    }
    start = uint32_t(value);
    return true;
}

// Reports a usage error; the caller exits with 2. Without a message, the
// option parser has already given its own.
int usage_error(const char *text = nullptr)
{
    if (text)
        message("%s", text);
    std::fputs("Try 'hash-more --help' for more information.\n", stderr);
    return 2;
}

int write_error()
{
    message("write error: %s", std::strerror(errno));
    return 1;
}

bool write_stdout(const char *text)
{
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
}

// Exits with status, unless what is on stdout cannot all be written.
int finish(int status)
{
    return std::fflush(stdout) != 0 || std::ferror(stdout) ? write_error() : status;
}

}  // namespace

int main(int argc, char **argv)
{
    uint32_t start = 0;
    CheckOptions check;
    bool checking = false, tag = false, zero = false;
    // The first option given that only --check gives meaning to, for the message.
    const char *check_only = nullptr;
    auto check_option = [&](const char *name) {
        if (!check_only)
            check_only = name;
    };
    std::vector<Entry> inputs;

    // The parser names the program after argv[0] in its messages.
    argv[0] = const_cast<char *>("hash-more");
    // A leading '-' keeps operands in place among the options, so that files
    // and --string texts are hashed in the order given.
    int c;
    while ((c = getopt_long(argc, argv, "-s:zcw", long_options, nullptr)) != -1) {
        switch (c) {
        case 1:
            inputs.push_back({false, optarg});
            break;
        case 's':
            if (!parse_start(optarg, start)) {
                std::string text = "invalid start value " + quote_for_message(optarg) +
                                   ": expected a decimal number, or 0x and hex digits, from 0 to 0xffffffff";
                return usage_error(text.c_str());
            }
            break;
        case string_option:
            inputs.push_back({true, optarg});
            break;
        case tag_option:
            tag = true;
            break;
        case 'z':
            zero = true;
            break;
        case 'c':
            checking = true;
            break;
        case ignore_missing_option:
            check.ignore_missing = true;
            check_option("--ignore-missing");
            break;
        // As the *sum tools have it, the last of these three wins.
        case quiet_option:
            check.quiet = true;
            check.status_only = check.warn = false;
            check_option("--quiet");
            break;
        case status_option:
            check.status_only = true;
            check.quiet = check.warn = false;
            check_option("--status");
            break;
        case 'w':
            check.warn = true;
            check.quiet = check.status_only = false;
            check_option("--warn");
            break;
        case strict_option:
            check.strict = true;
            check_option("--strict");
            break;
        case help_option:
            return write_stdout(usage) ? 0 : write_error();
        case version_option:
            return write_stdout("hash-more (cur_hash) " CUR_HASH_VERSION "\n") ? 0 : write_error();
        default:
            return usage_error();
        }
    }
    for (int i = optind; i < argc; ++i)
        inputs.push_back({false, argv[i]});

    if (checking) {
        if (tag)
            return usage_error("the --tag option is meaningless when verifying checksums");
        if (zero)
            return usage_error("the --zero option is not supported when verifying checksums");
        std::vector<std::string> lists;
        for (const Entry &input : inputs) {
            if (input.is_text)
                return usage_error("the --string option is meaningless when verifying checksums");
            lists.push_back(input.value);
        }
        if (lists.empty())
            lists.push_back("-");
        check.start = start;
        return finish(check_lists(lists, check) ? 0 : 1);
    }
    if (check_only) {
        std::string text = std::string("the ") + check_only +
                           " option is meaningful only when verifying checksums";
        return usage_error(text.c_str());
    }

    if (inputs.empty())
        inputs.push_back({false, "-"});
    int status = 0;
    for (const Entry &input : inputs) {
        uint32_t hash = start;
        if (int error = hash_entry(input, hash)) {
            file_error(input.value, error);
            status = 1;
            continue;
        }
        const std::string line = format_line(input, hash, tag, zero);
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size())
            return write_error();
    }
    return finish(status);
}
