// SPDX-License-Identifier: MIT
// The lines hash-more writes and --check reads back.
//
//   00006783  NAME               a file, or - for standard input
//   00006783 *NAME               the same, marked binary (-b)
//   00006783 "TEXT"              a --string: one space, then the text in quotes
//   CUR_HASH (NAME) = 00006783   the same with --tag
//   CUR_HASH "TEXT" = 00006783
//
// A name or text holding a backslash, newline or carriage return (or, in a
// text, a double quote) is written with those escaped, and its line begins
// with a backslash. With --zero a line ends with NUL instead of a newline
// and nothing is escaped. Nothing here depends on the locale.
#ifndef CUR_HASH_TOOLS_LINES_H
#define CUR_HASH_TOOLS_LINES_H

#include "sink.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct Entry {
    bool is_text;                   // a --string text rather than a file name
    std::string_view name_or_text;  // a file's name is followed by a NUL, for open()
};

struct LineStyle {
    bool tag = false;     // BSD-style
    bool zero = false;    // NUL-terminated, nothing escaped
    bool binary = false;  // a file's name after " *" rather than two spaces
};

// Writes the whole line for one entry, terminator included.
void write_line(Sink &out, const Entry &entry, uint32_t hash, const LineStyle &style);

// Writes how --check's report names an entry. A text is shown as its line
// shows it, a file's name as it is, and one that begins with a double quote,
// which would pass for a text, escaped with its first quote as \" and a
// leading backslash; one that begins with a single quote, a dollar sign or
// a backslash, which would pass for another's quoted or escaped form, is
// quoted for the shell. An entry holding anything that does not print is
// quoted for the shell too, a text with its double quotes, so that the
// report is safe on a terminal.
void write_report_name(Sink &out, const Entry &entry);

// How the lines of one list put a file's name after its value: after a
// blank and then " " or "*", as hash-more writes them, or after one blank
// alone, as some other tools do. The first line in either form decides for
// the whole list, so that a name that begins with a space or '*' is read
// the same way on every line.
enum class NameForm { undecided, marked, one_blank };

// Reads one line of a list, line[0, length) without its newline, in either
// format, unescaping in place: the entry then points into line, and line[length]
// must be writable, for the NUL after a name. False if it is not such a line;
// a line holding a NUL byte never is, nor a line in the other name form
// than form, once that is decided.
bool parse_line(char *line, size_t length, Entry &entry, uint32_t &hash, NameForm &form);

#endif
