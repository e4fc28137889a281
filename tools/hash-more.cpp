// SPDX-License-Identifier: MIT
// hash-more: prints the cur_hash value of files, standard input and strings,
// one line each, in the manner of the *sum tools, and checks such lines.

#include "check.h"
#include "hex.h"
#include "inputs.h"
#include "lines.h"
#include "messages.h"
#include "names.h"
#include "sink.h"

#include <cerrno>
#include <clocale>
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
    "                     or hex after 0x or 0X (default 0, at most 0xffffffff)\n"
    "      --string=TEXT  hash the bytes of TEXT\n"
    "  -b, --binary       mark files as binary: a '*' before the name\n"
    "  -t, --text         mark files as text: a space before the name (default)\n"
    "      --tag          print BSD-style lines\n"
    "  -z, --zero         end each line with NUL, not newline, and escape nothing\n"
    "  -c, --check        read lists of such lines from the FILEs and check them\n"
    "\n"
    "Only with --check:\n"
    "      --ignore-missing  pass over files that do not exist\n"
    "      --quiet           print nothing for each file that is OK\n"
    "      --status          print no report and no warnings, only error messages;\n"
    "                        the exit status tells the result\n"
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
    "text again; -s then applies to every entry. Its report quotes a name that\n"
    "holds characters that do not print, as messages quote names.\n"
    "\n"
    "Exit status: 0 if all went well; 1 if an input could not be read, the\n"
    "output could not be written, or a check failed; 2 for a usage error.\n";

enum LongOnly { string_option = 256, tag_option, ignore_missing_option, quiet_option, status_option,
                strict_option, help_option, version_option };

const option long_options[] = {
    {"start", required_argument, nullptr, 's'},
    {"string", required_argument, nullptr, string_option},
    {"binary", no_argument, nullptr, 'b'},
    {"text", no_argument, nullptr, 't'},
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

// Decimal, or hexadecimal after 0x or 0X; nothing else, not even a sign or
// spaces.
bool parse_start(const char *text, uint32_t &start)
{
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return parse_hex(text + 2, start);
    if (*text == '\0')
        return false;
    uint64_t value = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        value = value * 10 + unsigned(*text - '0');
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

// Exits with status, unless what is on stdout cannot all be written: stdout
// is closed here, so that a failure to write its last piece is seen too.
// The message gives the errno of the first write that failed.
int finish(int status)
{
    flush_stdout();
    int error = stdout_write_error();
    const bool failed = error != 0 || std::ferror(stdout);
    if (!close_stdout() && !failed)
        error = errno;
    if (failed || error != 0) {
        message("write error%s%s", error ? ": " : "", error ? std::strerror(error) : "");
        return 1;
    }
    return status;
}

// The files and texts given, and how the options say to treat them.
struct Command {
    uint32_t start = 0;
    bool check_mode = false;
    CheckOptions check_options;
    LineStyle style;
    int binary = -1;  // -1 when neither -b nor -t was given, else 1 for -b
    std::vector<Entry> inputs;
};

// The option that makes no sense in this command, as a message, or null.
// The order of the tests is fixed, so that the same arguments always draw
// the same message.
const char *contradiction(const Command &command)
{
    const CheckOptions &options = command.check_options;
    if (command.style.tag && command.binary == 0)
        return "--tag does not support --text mode";
    if (command.check_mode) {
        if (command.style.zero)
            return "the --zero option is not supported when verifying checksums";
        if (command.style.tag)
            return "the --tag option is meaningless when verifying checksums";
        if (command.binary >= 0)
            return "the --binary and --text options are meaningless when verifying checksums";
        for (const Entry &input : command.inputs)
            if (input.is_text)
                return "the --string option is meaningless when verifying checksums";
        return nullptr;
    }
    if (options.ignore_missing)
        return "the --ignore-missing option is meaningful only when verifying checksums";
    if (options.status_only)
        return "the --status option is meaningful only when verifying checksums";
    if (options.warn)
        return "the --warn option is meaningful only when verifying checksums";
    if (options.quiet)
        return "the --quiet option is meaningful only when verifying checksums";
    if (options.strict)
        return "the --strict option is meaningful only when verifying checksums";
    return nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    if (!open_standard_descriptors())
        return 1;
    // Messages and reports show names in the locale's characters; the lines
    // written are the same in every locale.
    std::setlocale(LC_ALL, "");

    Command command;
    CheckOptions &check_options = command.check_options;
    // The parser names the program after argv[0] in its messages.
    argv[0] = const_cast<char *>("hash-more");
    // A leading '-' keeps operands in place among the options, so that files
    // and --string texts are hashed in the order given.
    int c;
    while ((c = getopt_long(argc, argv, "-s:bctzw", long_options, nullptr)) != -1) {
        switch (c) {
        case 1:
            command.inputs.push_back({false, optarg});
            break;
        case 's':
            if (!parse_start(optarg, command.start)) {
                std::string text = "invalid start value " + quoted_for_shell(optarg) +
                                   ": expected a decimal number, or 0x and hex digits, from 0 to 0xffffffff";
                return usage_error(text.c_str());
            }
            break;
        case string_option:
            command.inputs.push_back({true, optarg});
            break;
        case 'b':
            command.binary = 1;
            break;
        case 't':
            command.binary = 0;
            break;
        // A BSD-style line has no mark, and -t after --tag contradicts it.
        case tag_option:
            command.style.tag = true;
            command.binary = 1;
            break;
        case 'z':
            command.style.zero = true;
            break;
        case 'c':
            command.check_mode = true;
            break;
        case ignore_missing_option:
            check_options.ignore_missing = true;
            break;
        // As the *sum tools have it, the last of these three wins.
        case quiet_option:
            check_options.quiet = true;
            check_options.status_only = check_options.warn = false;
            break;
        case status_option:
            check_options.status_only = true;
            check_options.quiet = check_options.warn = false;
            break;
        case 'w':
            check_options.warn = true;
            check_options.quiet = check_options.status_only = false;
            break;
        case strict_option:
            check_options.strict = true;
            break;
        case help_option:
            std::fputs(usage, stdout);
            return finish(0);
        case version_option:
            std::fputs("hash-more (cur_hash) " CUR_HASH_VERSION "\n", stdout);
            return finish(0);
        default:
            return usage_error();
        }
    }
    for (int i = optind; i < argc; ++i)
        command.inputs.push_back({false, argv[i]});
    if (const char *text = contradiction(command))
        return usage_error(text);

    if (command.check_mode) {
        std::vector<const char *> lists;
        for (const Entry &input : command.inputs)
            lists.push_back(input.name_or_text.data());
        if (lists.empty())
            lists.push_back("-");
        check_options.start = command.start;
        return finish(check_lists(lists, check_options) ? 0 : 1);
    }

    if (command.inputs.empty())
        command.inputs.push_back({false, "-"});
    command.style.binary = command.binary == 1 && !command.style.tag;
    int status = 0;
    for (const Entry &input : command.inputs) {
        uint32_t hash = command.start;
        if (int error = hash_entry(input, hash)) {
            file_error(input.name_or_text, error);
            status = 1;
            continue;
        }
        {
            Sink out(stdout);
            write_line(out, input, hash, command.style);
        }
        if (std::ferror(stdout))
            break;
    }
    return finish(status);
}
