// Reading what hash-more hashes.
#ifndef CUR_HASH_TOOLS_INPUTS_H
#define CUR_HASH_TOOLS_INPUTS_H

#include "lines.h"

#include <cstdint>

// Goes on from hash over the entry's bytes: a text's, or a file's (standard
// input for "-"). Returns 0, or the errno of the file's failed open or read;
// hash is then undefined.
int hash_entry(const Entry &entry, uint32_t &hash);

// Makes sure that descriptors 0, 1 and 2 are open, so that no file this
// process opens lands on one and is taken for standard input or output. A
// closed one is opened on /dev/null the wrong way round (standard input
// for writing, the others for reading), so that using it still fails as a
// closed one would. False if that cannot be done.
bool open_standard_descriptors();

#endif
