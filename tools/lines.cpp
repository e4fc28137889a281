// SPDX-License-Identifier: MIT
#include "lines.h"

#include "hex.h"
#include "names.h"

#include <cstring>

namespace {

const std::string_view tag_word = "CUR_HASH";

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
        out.put(tag_word);
        out.put(' ');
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
    } else if (!v.empty() && (v[0] == '\'' || v[0] == '$' || v[0] == '\\')) {
        // As it is, such a name would read as the quoted or escaped form of
        // another: '$'\n'' or \\"q". Quoted, it can only be itself.
        quote_for_shell(out, v, false, false);
    } else if (!v.empty() && v[0] == '"') {
        out.put("\\\\");
        write_escaped(out, v, false);
    } else {
        out.put(v);
    }
}

bool parse_line(char *line, size_t length, Entry &entry, uint32_t &hash, NameForm &form)
{
    NameForm line_form = form;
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
    if (rest.substr(0, tag_word.size()) == tag_word) {
        // The tag and at most one space, the name in parentheses (a text in
        // double quotes), then " = " and the value, the blanks around '='
        // optional. The value ends the line, and the name runs to the mark
        // before it, so that a name may hold ") = " too.
        size_t open = tag_word.size();
        if (open < rest.size() && rest[open] == ' ')
            ++open;
        if (open == rest.size() || (rest[open] != '(' && rest[open] != '"'))
            return false;
        entry.is_text = rest[open] == '"';
        size_t at_end = rest.size();
        if (at_end < open + 10 || !parse_hex(rest.substr(at_end - 8), hash))
            return false;
        at_end -= 8;
        while (is_blank(rest[at_end - 1]))
            --at_end;
        if (rest[at_end - 1] != '=')
            return false;
        --at_end;
        while (is_blank(rest[at_end - 1]))
            --at_end;
        const size_t close = at_end - 1;
        // The mark before '=' must close the name, not be the one that opens it.
        if (rest[close] != (entry.is_text ? '"' : ')') || close == open)
            return false;
        begin = open + 1;
        end = close;
    } else {
        // Eight hex digits and a blank; then a text in double quotes, or a
        // name, after " " or "*" or, in the other form, at once.
        if (rest.size() < 10 || !parse_hex(rest.substr(0, 8), hash) || !is_blank(rest[8]))
            return false;
        const bool marked = rest[9] == ' ' || rest[9] == '*';
        if (rest[9] == '"') {
            // A lone quote is no text: the closing quote must be another one.
            if (rest.size() < 11 || rest.back() != '"')
                return false;
            entry.is_text = true;
            begin = 10;
        } else if (marked && form != NameForm::one_blank) {
            entry.is_text = false;
            begin = 10;
            line_form = NameForm::marked;
        } else if (!marked && form == NameForm::marked) {
            return false;
        } else {
            entry.is_text = false;
            begin = 9;
            line_form = NameForm::one_blank;
        }
        end = entry.is_text ? rest.size() - 1 : rest.size();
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
    form = line_form;
    return true;
}
