// SPDX-License-Identifier: MIT
// libFuzzer target for hash-more's lines and names: every line written for
// an entry parses back to that entry and value; every name quoted for the
// shell, as messages and reports quote it, reads back as the shell would
// read it to the same bytes; and two different names (or two different
// texts) never give the same name in --check's report. Anything else aborts.
//
// Input: 1 byte of flags (bit 0 a text rather than a file name, bit 1
// BSD-style lines, bit 2 the binary mark, bit 3 the C.UTF-8 locale rather
// than C), 4 bytes of value, then two names, the first ended by the first
// NUL byte of the rest, the second all that follows it.

#include "lines.h"
#include "names.h"
#include "sink.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reads a shell word made of the forms quote_for_shell writes: plain
// characters, a backslash and the character it keeps, '...', "..." (which
// it uses only when nothing inside is special to double quotes) and $'...'
// with C escapes. False for anything else.
bool shell_word(std::string_view word, std::string &bytes)
{
    bytes.clear();
    for (size_t i = 0; i < word.size();) {
        const char c = word[i];
        if (c == '\'' || c == '"') {
            const size_t end = word.find(c, i + 1);
            if (end == std::string_view::npos)
                return false;
            bytes.append(word.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '$' && i + 1 < word.size() && word[i + 1] == '\'') {
            i += 2;
            for (;;) {
                if (i >= word.size())
                    return false;
                if (word[i] == '\'') {
                    ++i;
                    break;
                }
                if (word[i] != '\\') {
                    bytes.push_back(word[i++]);
                    continue;
                }
                if (++i >= word.size())
                    return false;
                const char e = word[i];
                const char *named = std::strchr("abfnrtv", e);
                if (named && e != '\0') {
                    bytes.push_back("\a\b\f\n\r\t\v"[named - "abfnrtv"]);
                    ++i;
                } else if (e >= '0' && e <= '7') {
                    unsigned value = 0;
                    for (int k = 0; k < 3 && i < word.size() && word[i] >= '0' && word[i] <= '7'; ++k)
                        value = value * 8 + unsigned(word[i++] - '0');
                    bytes.push_back(char(value));
                } else {
                    return false;
                }
            }
        } else if (c == '\\') {
            if (i + 1 >= word.size())
                return false;
            bytes.push_back(word[i + 1]);
            i += 2;
        } else {
            bytes.push_back(c);
            ++i;
        }
    }
    return true;
}

void check_quoting(std::string_view name, bool as_text)
{
    std::string quoted;
    {
        Sink out(quoted);
        quote_for_shell(out, name, as_text);
    }
    std::string back;
    const std::string want = as_text ? "\"" + std::string(name) + "\"" : std::string(name);
    if (!shell_word(quoted, back) || back != want)
        std::abort();
}

void check_line(std::string_view name, bool is_text, const LineStyle &style, uint32_t value)
{
    // A line holds no NUL, and hash-more never writes an entry without a name.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return;
    std::string line;
    {
        Sink out(line);
        write_line(out, Entry{is_text, name}, value, style);
    }
    if (line.empty() || line.back() != '\n')
        std::abort();
    line.pop_back();
    // parse_line writes a NUL after the name, at line[length].
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    Entry entry;
    uint32_t parsed = 0;
    NameForm form = NameForm::undecided;
    if (!parse_line(buffer.data(), line.size(), entry, parsed, form) || entry.is_text != is_text ||
        entry.name_or_text != name || parsed != value)
        std::abort();
}

std::string report_name(std::string_view name, bool is_text)
{
    std::string shown;
    {
        Sink out(shown);
        write_report_name(out, Entry{is_text, name});
    }
    return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 5)
        return 0;
    const unsigned flags = input[0];
    const uint32_t value = uint32_t(input[1]) << 24 | uint32_t(input[2]) << 16 | uint32_t(input[3]) << 8 | input[4];
    const std::string rest(reinterpret_cast<const char *>(input + 5), size - 5);
    const size_t nul = rest.find('\0');
    const std::string first = rest.substr(0, nul);
    const std::string second = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
    const bool is_text = flags & 1;
    LineStyle style;
    style.tag = flags & 2;
    style.binary = flags & 4;
    if (!std::setlocale(LC_ALL, flags & 8 ? "C.UTF-8" : "C"))
        std::setlocale(LC_ALL, "C");

    for (const std::string *name : {&first, &second}) {
        check_quoting(*name, false);
        check_quoting(*name, true);
        check_line(*name, is_text, style, value);
    }
    // The report must tell apart any two entries of one kind. (A name is a
    // file's name from a list line, so it holds no NUL.)
    if (first != second && second.find('\0') == std::string::npos &&
        report_name(first, is_text) == report_name(second, is_text))
        std::abort();
    return 0;
}
