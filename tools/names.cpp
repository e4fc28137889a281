#include "names.h"

#include <cstdio>

namespace {

void escape_into(std::string &out, char c, bool in_text, bool &escaped)
{
    const char *e = c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r"
                  : in_text && c == '"' ? "\\\"" : nullptr;
    if (e) {
        out += e;
        escaped = true;
    } else {
        out += c;
    }
}

}  // namespace

std::string escape_name(const std::string &name, bool &escaped)
{
    std::string out;
    escaped = false;
    for (char c : name)
        escape_into(out, c, false, escaped);
    return out;
}

std::string quote_text(const std::string &text, bool &escaped)
{
    std::string out = "\"";
    escaped = false;
    for (char c : text)
        escape_into(out, c, true, escaped);
    return out + '"';
}

bool unescape(const std::string &in, std::string &out, bool in_text)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i == in.size())
            return false;
        switch (in[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '"':
            if (!in_text)
                return false;
            out += '"';
            break;
        default:
            return false;
        }
    }
    return true;
}

// The shell's rules, as the C locale sees bytes: letters, digits and a few
// marks pass as they are; a name with anything else is put in single quotes,
// or in double quotes when its only awkward mark is a single quote, and
// bytes that do not print go in $'...' sections as C escapes.
std::string quote_for_message(const std::string &name)
{
    if (name.empty())
        return "''";
    enum Kind { plain, quoted, escaped };
    auto kind = [&](size_t i, bool &double_quotable) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        double_quotable = false;
        if (c < 0x20 || c >= 0x7F)
            return escaped;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            double_quotable = true;
            return plain;
        }
        switch (c) {
        case '%': case '+': case ',': case '-': case '.': case '/': case ']': case '_': case '@':
            double_quotable = true;
            return plain;
        case ':':  // messages separate their parts with colons
            double_quotable = true;
            return quoted;
        case '{': case '}':
            if (name.size() != 1)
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
    };

    bool needs_quotes = false, has_single_quote = false, all_double_quotable = true;
    for (size_t i = 0; i < name.size(); ++i) {
        bool dq;
        needs_quotes |= kind(i, dq) != plain;
        all_double_quotable &= dq;
        has_single_quote |= name[i] == '\'';
    }
    if (!needs_quotes)
        return name;
    if (has_single_quote && all_double_quotable)
        return '"' + name + '"';

    std::string out = "'";
    bool in_escape = false;  // inside a $'...' section
    for (size_t i = 0; i < name.size(); ++i) {
        bool dq;
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (kind(i, dq) == escaped) {
            if (!in_escape)
                out += "'$'";
            in_escape = true;
            const char *named = c == '\a' ? "\\a" : c == '\b' ? "\\b" : c == '\f' ? "\\f"
                              : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t"
                              : c == '\v' ? "\\v" : nullptr;
            if (named) {
                out += named;
            } else {
                char octal[5];
                std::snprintf(octal, sizeof octal, "\\%03o", unsigned(c));
                out += octal;
            }
            continue;
        }
        // A single quote is written '\'' ; its first quote also ends a $'...'.
        if (c == '\'')
            out += "'\\'";
        else if (in_escape)
            out += "''";
        in_escape = false;
        out += char(c);
    }
    return out + '\'';
}
