// Reading what hash-more hashes, and telling the user what went wrong.
#ifndef CUR_HASH_TOOLS_INPUTS_H
#define CUR_HASH_TOOLS_INPUTS_H

#include <cstdint>
#include <string>

// Goes on from hash over the file's bytes (standard input for "-"). Returns
// 0, or the errno of the failed open or read; hash is then undefined.
int hash_file(const std::string &name, uint32_t &hash);

// Writes "hash-more: " and the message to stderr, after what is already
// on stdout, so that both keep their order on one terminal or pipe.
void message(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
