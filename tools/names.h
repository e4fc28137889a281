// How hash-more writes names: in its output lines, where they must read
// back, and in messages, where they must be seen as they are.
#ifndef CUR_HASH_TOOLS_NAMES_H
#define CUR_HASH_TOOLS_NAMES_H

#include <string>

// A name for an output line: backslash, newline and carriage return become
// \\, \n and \r. Sets escaped when anything changed, so that the line can be
// flagged with a leading backslash.
std::string escape_name(const std::string &name, bool &escaped);

// A --string text as its output lines show it, "TEXT", with the escapes of
// escape_name and \" for a double quote.
std::string quote_text(const std::string &text, bool &escaped);

// Undoes escape_name (and \" when in_text): false for any other escape.
bool unescape(const std::string &in, std::string &out, bool in_text);

// A name for a message, as a shell would take it back: unchanged when that
// is safe, else in single quotes, control and non-ASCII bytes as $'\NNN'.
std::string quote_for_message(const std::string &name);

#endif
