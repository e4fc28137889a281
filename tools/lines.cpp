#include "lines.h"

#include "names.h"

#include <cstdio>

namespace {

const char tag_name[] = "CUR_HASH";

std::string hex(uint32_t hash)
{
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", unsigned(hash));
    return digits;
}

// Exactly eight hex digits, either case.
bool parse_hex(const std::string &text, uint32_t &hash)
{
    if (text.size() != 8)
        return false;
    hash = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return false;
        hash = hash << 4 | digit;
    }
    return true;
}

// The entry as a line shows it, escaped unless raw.
std::string shown(const Entry &entry, bool raw, bool &escaped)
{
    escaped = false;
    if (raw)
        return entry.is_text ? '"' + entry.value + '"' : entry.value;
    return entry.is_text ? quote_text(entry.value, escaped) : escape_name(entry.value, escaped);
}

}  // namespace

std::string format_line(const Entry &entry, uint32_t hash, bool tag, bool zero)
{
    bool escaped;
    std::string name = shown(entry, zero, escaped);
    std::string line = escaped ? "\\" : "";
    if (tag)
        line += std::string(tag_name) + ' ' + (entry.is_text ? name : '(' + name + ')') + " = " + hex(hash);
    else
        line += hex(hash) + (entry.is_text ? " " : "  ") + name;
    line += zero ? '\0' : '\n';
    return line;
}

std::string display_name(const Entry &entry)
{
    if (entry.is_text) {
        bool escaped;
        std::string text = quote_text(entry.value, escaped);
        return escaped ? '\\' + text : text;
    }
    // As the *sum tools report a check, a file name is shown as it is unless
    // it holds a newline, which would split the report's line. One that
    // begins with a double quote would pass for a text, so it is escaped
    // too, its first quote as \".
    const bool newline = entry.value.find('\n') != std::string::npos;
    const bool quote = !entry.value.empty() && entry.value[0] == '"';
    if (!newline && !quote)
        return entry.value;
    bool escaped;
    std::string name = escape_name(entry.value, escaped);
    return quote ? "\\\\" + name : '\\' + name;
}

bool parse_line(const std::string &line, Entry &entry, uint32_t &hash)
{
    const bool escaped = !line.empty() && line[0] == '\\';
    const std::string rest = line.substr(escaped ? 1 : 0);
    std::string shown_name;
    const std::string tag_prefix = std::string(tag_name) + ' ';
    if (rest.compare(0, tag_prefix.size(), tag_prefix) == 0) {
        // The name runs to the last ") = " (or "\" = "), so it may hold those.
        const std::string body = rest.substr(tag_prefix.size());
        if (body.empty() || (body[0] != '(' && body[0] != '"'))
            return false;
        entry.is_text = body[0] == '"';
        const size_t end = body.rfind(entry.is_text ? "\" = " : ") = ");
        if (end == std::string::npos || end == 0 || !parse_hex(body.substr(end + 4), hash))
            return false;
        shown_name = body.substr(1, end - 1);
    } else {
        if (rest.size() < 10 || !parse_hex(rest.substr(0, 8), hash) || rest[8] != ' ')
            return false;
        if (rest[9] == ' ' || rest[9] == '*') {
            entry.is_text = false;
            shown_name = rest.substr(10);
        } else if (rest[9] == '"' && rest.size() >= 11 && rest.back() == '"') {
            entry.is_text = true;
            shown_name = rest.substr(10, rest.size() - 11);
        } else {
            return false;
        }
    }
    if (!entry.is_text && shown_name.empty())
        return false;
    if (!escaped) {
        entry.value = shown_name;
        return true;
    }
    return unescape(shown_name, entry.value, entry.is_text);
}
