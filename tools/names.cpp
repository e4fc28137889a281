// SPDX-License-Identifier: MIT
#include "names.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>

#ifndef __STDC_ISO_10646__
#error "hash-more needs wide characters that are Unicode code points"
#endif

namespace {

const char *escape_for(char c, bool in_text)
{
    return c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : in_text && c == '"' ? "\\\"" : nullptr;
}

// Format characters (Unicode's category Cf), the soft hyphen and the other
// default-ignorable code points (the combining grapheme joiner, Hangul
// fillers, variation selectors, Mongolian free variation selectors) print
// as nothing, or reorder what follows them on a terminal:
// "rlo\u202Etxt.exe" shows as "rloexe.txt". They are treated as characters
// that do not print. Wide characters are Unicode code points in every
// locale of this C library.
bool is_invisible(wint_t c)
{
    static const struct {
        wint_t first, last;
    } ranges[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
        {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
        {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},
        {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
        {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    for (const auto &range : ranges)
        if (c >= range.first && c <= range.last)
            return true;
    return false;
}

// One character of s as the locale reads it: its length in bytes, and
// whether it prints. An ASCII byte stands for itself in every locale this
// runs in; a byte that begins no valid character is taken alone and does
// not print.
struct Char {
    size_t length;
    bool printable;
};

Char next_char(std::string_view s, size_t i, std::mbstate_t &state)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return {1, c >= 0x20 && c != 0x7F};
    wchar_t wide;
    const size_t n = std::mbrtowc(&wide, s.data() + i, s.size() - i, &state);
    if (n == size_t(-1) || n == size_t(-2) || n == 0) {
        state = std::mbstate_t();
        return {1, false};
    }
    return {n, std::iswprint(wint_t(wide)) != 0 && !is_invisible(wint_t(wide))};
}

enum Kind { plain, quoted, escaped };

// What the shell needs for the character at s[i]: nothing, quotes, or a C
// escape; double_quotable when double quotes would do as well. These are the
// shell's rules: '#' and '~' are special only at the start, '{' and '}' only
// alone; ':' is quoted because messages separate their parts with colons.
Kind kind_of(std::string_view s, size_t i, Char ch, bool &double_quotable)
{
    double_quotable = false;
    if (!ch.printable)
        return escaped;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        double_quotable = true;
        return plain;
    }
    switch (c) {
    case '%': case '+': case ',': case '-': case '.': case '/': case ']': case '_': case '@':
        double_quotable = true;
        return plain;
    case ':':
        double_quotable = true;
        return quoted;
    case '{': case '}':
        if (s.size() != 1)
            return plain;
        double_quotable = true;
        return quoted;
    case '#': case '~':
        if (i != 0)
            return plain;
        double_quotable = true;
        return quoted;
    case ' ': case '\'':
        double_quotable = true;
        return quoted;
    default:  // ! " $ & ( ) * ; < = > ? [ \ ^ ` |
        return quoted;
    }
}

// Single-quoted output, opening and closing $'...' sections as needed.
struct Quoting {
    Sink &out;
    bool in_escape = false;
};

void put_quoted(Quoting &q, char c)
{
    // A single quote is written '\'' ; its first quote also ends a $'...'.
    if (c == '\'')
        q.out.put("'\\'");
    else if (q.in_escape)
        q.out.put("''");
    q.in_escape = false;
    q.out.put(c);
}

void put_escaped(Quoting &q, std::string_view bytes)
{
    if (!q.in_escape)
        q.out.put("'$'");
    q.in_escape = true;
    for (char b : bytes) {
        const char *named = b == '\a' ? "\\a" : b == '\b' ? "\\b" : b == '\f' ? "\\f" : b == '\n' ? "\\n"
                          : b == '\r' ? "\\r" : b == '\t' ? "\\t" : b == '\v' ? "\\v" : nullptr;
        if (named) {
            q.out.put(named);
        } else {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(static_cast<unsigned char>(b)));
            q.out.put(octal);
        }
    }
}

}  // namespace

bool needs_escapes(std::string_view s, bool in_text)
{
    for (char c : s)
        if (escape_for(c, in_text))
            return true;
    return false;
}

void write_escaped(Sink &out, std::string_view s, bool in_text)
{
    for (char c : s) {
        if (const char *e = escape_for(c, in_text))
            out.put(e);
        else
            out.put(c);
    }
}

bool unescape_in_place(char *s, size_t &length, bool in_text)
{
    size_t to = 0;
    for (size_t from = 0; from < length; ++from) {
        char c = s[from];
        if (c == '\\') {
            if (++from == length)
                return false;
            switch (s[from]) {
            case '\\': c = '\\'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case '"':
                if (!in_text)
                    return false;
                c = '"';
                break;
            default:
                return false;
            }
        }
        s[to++] = c;
    }
    length = to;
    s[to] = '\0';
    return true;
}

bool has_unprintable(std::string_view s)
{
    std::mbstate_t state{};
    for (size_t i = 0; i < s.size();) {
        const Char ch = next_char(s, i, state);
        if (!ch.printable)
            return true;
        i += ch.length;
    }
    return false;
}

void quote_for_shell(Sink &out, std::string_view s, bool as_text, bool double_quotes)
{
    bool needs_quotes = as_text, has_single_quote = false, all_double_quotable = !as_text;
    std::mbstate_t state{};
    for (size_t i = 0; i < s.size();) {
        const Char ch = next_char(s, i, state);
        bool dq;
        needs_quotes |= kind_of(s, i, ch, dq) != plain;
        all_double_quotable &= dq;
        has_single_quote |= s[i] == '\'';
        i += ch.length;
    }
    if (s.empty() && !as_text) {
        out.put("''");
        return;
    }
    if (!needs_quotes) {
        out.put(s);
        return;
    }
    if (has_single_quote && all_double_quotable && double_quotes) {
        out.put('"');
        out.put(s);
        out.put('"');
        return;
    }

    Quoting q{out};
    out.put('\'');
    if (as_text)
        put_quoted(q, '"');
    state = std::mbstate_t();
    for (size_t i = 0; i < s.size();) {
        const Char ch = next_char(s, i, state);
        bool dq;
        if (kind_of(s, i, ch, dq) == escaped) {
            put_escaped(q, s.substr(i, ch.length));
        } else {
            for (size_t k = 0; k < ch.length; ++k)
                put_quoted(q, s[i + k]);
        }
        i += ch.length;
    }
    if (as_text)
        put_quoted(q, '"');
    out.put('\'');
}

std::string quoted_for_shell(std::string_view s)
{
    std::string text;
    {
        Sink out(text);
        quote_for_shell(out, s);
    }
    return text;
}
