// SPDX-License-Identifier: MIT
// How hash-more writes names and texts: escaped in its output lines, where
// they must read back byte for byte, and quoted for the shell in messages
// and reports, where they must be seen safely as they are.
#ifndef CUR_HASH_TOOLS_NAMES_H
#define CUR_HASH_TOOLS_NAMES_H

#include "sink.h"

#include <cstddef>
#include <string>
#include <string_view>

// Whether a line must escape anything in s: a backslash, newline or carriage
// return, and in a text also a double quote.
bool needs_escapes(std::string_view s, bool in_text);

// Writes s with those bytes as \\, \n, \r and \".
void write_escaped(Sink &out, std::string_view s, bool in_text);

// Undoes write_escaped over s[0, length), in place (the result is never
// longer), and NUL-terminates the result; false for any other escape.
bool unescape_in_place(char *s, size_t &length, bool in_text);

// Whether s holds a character that does not print in the locale: a C0
// control, DEL, a byte that begins no valid character, a valid character
// that is not printable, or an invisible format character (bidirectional
// controls, zero-width characters, the soft hyphen and the rest of Unicode's
// category Cf, and every other default-ignorable code point, such as the
// variation selectors and the Hangul fillers).
bool has_unprintable(std::string_view s);

// Writes s as a shell would take it back: unchanged when that is safe, else
// in single quotes (or double quotes when its only awkward mark is a single
// quote), what does not print as $'...' sections of C escapes. Printable
// characters of the locale, accented letters among them, are kept as they
// are. With as_text, s is written inside double quotes, as a report shows a
// text; without double_quotes, single quotes are used even then, so that
// the result never begins as a text's report does.
void quote_for_shell(Sink &out, std::string_view s, bool as_text = false, bool double_quotes = true);
std::string quoted_for_shell(std::string_view s);

#endif
