#include "lines.h"

#include "hex.h"
#include "names.h"

#include <cstring>

namespace {

const std::string_view tag_prefix = "CUR_HASH ";

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

void write_line(Sink &out, const Entry &entry, uint32_t hash, const LineStyle &style)
{
    const std::string_view v = entry.name_or_text;
    const bool escaped = !style.zero && needs_escapes(v, entry.is_text);
    if (escaped)
        out.put('\\');
    const HexDigits hex = format_hex(hash);
    if (style.tag) {
        out.put(tag_prefix);
        out.put(entry.is_text ? '"' : '(');
    } else {
        out.put(hex.text);
        out.put(entry.is_text ? " \"" : style.binary ? " *" : "  ");
    }
    if (escaped)
        write_escaped(out, v, entry.is_text);
    else
        out.put(v);
    if (style.tag) {
        out.put(entry.is_text ? "\" = " : ") = ");
        out.put(hex.text);
    } else if (entry.is_text) {
        out.put('"');
    }
    out.put(style.zero ? '\0' : '\n');
}

void write_report_name(Sink &out, const Entry &entry)
{
    const std::string_view v = entry.name_or_text;
    if (has_unprintable(v)) {
        quote_for_shell(out, v, entry.is_text);
    } else if (entry.is_text) {
        if (needs_escapes(v, true))
            out.put('\\');
        out.put('"');
        write_escaped(out, v, true);
        out.put('"');
    } else if (!v.empty() && v[0] == '"') {
        out.put("\\\\");
        write_escaped(out, v, false);
    } else {
        out.put(v);
    }
}

bool parse_line(char *line, size_t length, Entry &entry, uint32_t &hash)
{
    if (std::memchr(line, '\0', length))
        return false;
    // Blanks may lead, as in lists that other tools write or that were indented.
    size_t at = 0;
    while (at < length && is_blank(line[at]))
        ++at;
    const bool escaped = at < length && line[at] == '\\';
    at += escaped;
    const std::string_view rest(line + at, length - at);

    size_t begin, end;  // the name or text, within rest
    if (rest.substr(0, tag_prefix.size()) == tag_prefix) {
        // The name runs to the last ") = " (or "\" = "), so it may hold those.
        const std::string_view body = rest.substr(tag_prefix.size());
        if (body.empty() || (body[0] != '(' && body[0] != '"'))
            return false;
        entry.is_text = body[0] == '"';
        const size_t close = body.rfind(entry.is_text ? "\" = " : ") = ");
        if (close == std::string_view::npos || close == 0 || body.size() - close != 12 ||
            !parse_hex(body.substr(close + 4), hash))
            return false;
        begin = tag_prefix.size() + 1;
        end = tag_prefix.size() + close;
    } else {
        // Eight hex digits, a blank, then " " or "*" before a name, or a
        // text in double quotes.
        if (rest.size() < 10 || !parse_hex(rest.substr(0, 8), hash) || !is_blank(rest[8]))
            return false;
        if (rest[9] == ' ' || rest[9] == '*') {
            entry.is_text = false;
            begin = 10;
            end = rest.size();
        } else if (rest[9] == '"' && rest.size() >= 11 && rest.back() == '"') {
            entry.is_text = true;
            begin = 10;
            end = rest.size() - 1;
        } else {
            return false;
        }
    }
    if (!entry.is_text && begin == end)
        return false;
    char *value = line + at + begin;
    size_t value_length = end - begin;
    if (escaped) {
        if (!unescape_in_place(value, value_length, entry.is_text))
            return false;
    } else {
        value[value_length] = '\0';
    }
    entry.name_or_text = std::string_view(value, value_length);
    return true;
}
