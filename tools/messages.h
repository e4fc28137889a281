// SPDX-License-Identifier: MIT
// Telling the user what went wrong: lines on stderr that begin with
// "hash-more: ", written after what is already on stdout, so that both keep
// their order on one terminal or pipe.
#ifndef CUR_HASH_TOOLS_MESSAGES_H
#define CUR_HASH_TOOLS_MESSAGES_H

#include <string_view>

void message(const char *format, ...) __attribute__((format(printf, 1, 2)));

// "hash-more: NAME: " and the rest, NAME quoted for the shell.
void message_about(std::string_view name, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The message for a file that could not be opened or read: its name and
// what errno says.
void file_error(std::string_view name, int error);

#endif
