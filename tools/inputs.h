// Reading what hash-more hashes, and telling the user what went wrong.
#ifndef CUR_HASH_TOOLS_INPUTS_H
#define CUR_HASH_TOOLS_INPUTS_H

#include "lines.h"

#include <cstdint>
#include <string>

// Goes on from hash over the entry's bytes: a text's, or a file's (standard
// input for "-"). Returns 0, or the errno of the file's failed open or read;
// hash is then undefined.
int hash_entry(const Entry &entry, uint32_t &hash);

// Writes "hash-more: " and the message to stderr, after what is already
// on stdout, so that both keep their order on one terminal or pipe.
void message(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The message for a file that could not be opened or read: its name, quoted,
// and what errno says.
void file_error(const std::string &name, int error);

#endif
