// hash-more: prints the cur_hash value of files, standard input and strings,
// one line each, in the manner of the *sum tools.

#include "cur_hash.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char usage[] =
    "Usage: hash-more [-s START | --start=START] [--string TEXT]... [FILE]...\n"
    "Print the 32-bit cur_hash value of each FILE and each TEXT, one line each:\n"
    "the value as 8 hex digits, two spaces, then the name (TEXT in double quotes).\n"
    "With no FILE and no TEXT, or when FILE is -, read standard input.\n"
    "\n"
    "  -s, --start=START  hash value to go on from: decimal, or hex after 0x\n"
    "                     (default 0, at most 0xffffffff)\n"
    "      --string=TEXT  hash the bytes of TEXT\n"
    "      --help         print this help and exit\n"
    "      --version      print the version and exit\n"
    "\n"
    "Exit status: 0 if all went well, 1 if an input could not be read or the\n"
    "output could not be written, 2 for a usage error.\n";

struct Input {
    bool is_text;
    std::string value;  // the text itself, or the file name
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

int usage_error(const char *format, const char *what)
{
    std::fprintf(stderr, "hash-more: ");
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\nTry 'hash-more --help' for more information.\n");
    return 2;
}

// Hashes what fd holds in fixed-size pieces, chaining each piece's result
// into the next, so memory use does not grow with the input. Returns 0 or
// the errno of the failed read.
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

// Reports what went wrong with a file; returns false for it.
bool hash_file(const std::string &name, uint32_t &hash)
{
    int error;
    if (name == "-") {
        error = hash_fd(STDIN_FILENO, hash);
    } else {
        int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        } else {
            error = hash_fd(fd, hash);
            close(fd);
        }
    }
    if (error != 0)
        std::fprintf(stderr, "hash-more: %s: %s\n", name.c_str(), std::strerror(error));
    return error == 0;
}

bool write_stdout(const char *text)
{
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
}

int write_error()
{
    std::fprintf(stderr, "hash-more: write error: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    uint32_t start = 0;
    std::vector<Input> inputs;
    bool options_done = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            inputs.push_back({false, arg});
            continue;
        }
        if (arg == "--") {
            options_done = true;
        } else if (arg == "--help") {
            return write_stdout(usage) ? 0 : write_error();
        } else if (arg == "--version") {
            return write_stdout("hash-more (cur_hash) " CUR_HASH_VERSION "\n") ? 0 : write_error();
        } else if (arg == "--string" || arg.rfind("--string=", 0) == 0) {
            if (arg.size() > 8) {
                inputs.push_back({true, arg.substr(9)});
            } else if (i + 1 < argc) {
                inputs.push_back({true, argv[++i]});
            } else {
                return usage_error("option '%s' requires an argument", argv[i]);
            }
        } else if (arg.rfind("-s", 0) == 0 || arg == "--start" || arg.rfind("--start=", 0) == 0) {
            const char *value;
            if (arg == "-s" || arg == "--start") {
                if (i + 1 == argc)
                    return usage_error("option '%s' requires an argument", argv[i]);
                value = argv[++i];
            } else {
                value = argv[i] + (arg[1] == 's' ? 2 : 8);
            }
            if (!parse_start(value, start))
                return usage_error("invalid start value '%s': expected a decimal number, or 0x "
                                   "and hex digits, from 0 to 0xffffffff", value);
        } else {
            return usage_error("unrecognized option '%s'", arg.c_str());
        }
    }
    if (inputs.empty())
        inputs.push_back({false, "-"});

    int status = 0;
    for (const Input &input : inputs) {
        uint32_t hash = start;
        std::string name;
        if (input.is_text) {
            hash = __hash_more(input.value.data(), input.value.size(), hash);
            name = '"' + input.value + '"';
        } else if (hash_file(input.value, hash)) {
            name = input.value;
        } else {
            status = 1;
            continue;
        }
        if (std::printf("%08x  %s\n", unsigned(hash), name.c_str()) < 0)
            return write_error();
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return write_error();
    return status;
}
