// SPDX-License-Identifier: MIT
// Reading what hash-more hashes.
#ifndef CUR_HASH_TOOLS_INPUTS_H
#define CUR_HASH_TOOLS_INPUTS_H

#include "lines.h"

#include <cstdint>

#include <sys/types.h>

// An open file that is read as a stream, once: a pipe, FIFO, socket or
// terminal. Another descriptor opened on it reads on from the same place.
struct Stream {
    dev_t device;
    ino_t inode;
    bool terminal;
};

// Whether fd is such a stream, and which.
bool stream_of(int fd, Stream &stream);

// What hash_entry returns for an entry whose file is the stream it was told
// to keep off, or any terminal when that stream is one: another name of the
// same terminal (/dev/tty) is another inode.
constexpr int same_stream = -1;

// Goes on from hash over the entry's bytes: a text's, or a file's (standard
// input for "-"). Returns 0, or the errno of the file's failed open or read,
// or same_stream when the file opened is keep_off, whose data is then left
// unread; hash is then undefined.
int hash_entry(const Entry &entry, uint32_t &hash, const Stream *keep_off = nullptr);

// Makes sure that descriptors 0, 1 and 2 are open, so that no file this
// process opens lands on one and is taken for standard input or output. A
// closed one is opened on /dev/null the wrong way round (standard input
// for writing, the others for reading), so that using it still fails as a
// closed one would. False if that cannot be done.
bool open_standard_descriptors();

#endif
