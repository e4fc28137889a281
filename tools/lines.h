// The lines hash-more writes and --check reads back.
//
//   00006783  NAME               a file, or - for standard input
//   00006783 "TEXT"              a --string: one space, then the text in quotes
//   CUR_HASH (NAME) = 00006783   the same with --tag
//   CUR_HASH "TEXT" = 00006783
//
// A name or text holding a backslash, newline or carriage return (or, in a
// text, a double quote) is written with those escaped, and its line begins
// with a backslash. With --zero a line ends with NUL instead of a newline
// and nothing is escaped.
#ifndef CUR_HASH_TOOLS_LINES_H
#define CUR_HASH_TOOLS_LINES_H

#include <cstdint>
#include <string>

struct Entry {
    bool is_text;       // a --string text rather than a file name
    std::string value;  // the text, or the file name
};

// The whole line for one entry, terminator included.
std::string format_line(const Entry &entry, uint32_t hash, bool tag, bool zero);

// How an entry is named in --check's report: a text as in the lines above;
// a file name as it is, unless it holds a newline or begins with a double
// quote, when it is escaped (that quote as \") and flagged with a leading
// backslash.
std::string display_name(const Entry &entry);

// Reads one line of a list (without its newline) in either format; false if
// it is not one.
bool parse_line(const std::string &line, Entry &entry, uint32_t &hash);

#endif
