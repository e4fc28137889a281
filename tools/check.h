// SPDX-License-Identifier: MIT
// --check: reads lists of the lines hash-more writes, hashes again what they
// name, and reports each as OK or FAILED.
#ifndef CUR_HASH_TOOLS_CHECK_H
#define CUR_HASH_TOOLS_CHECK_H

#include <cstdint>
#include <vector>

struct CheckOptions {
    uint32_t start = 0;           // hash value each entry goes on from
    bool quiet = false;           // no line for an entry that is OK
    bool status_only = false;     // no lines and no warnings: the exit status says it
    bool warn = false;            // a message for each malformed line
    bool strict = false;          // malformed lines make the check fail
    bool ignore_missing = false;  // a file that does not exist is passed over
};

// Checks each list ("-" is standard input); true if every one passed.
bool check_lists(const std::vector<const char *> &lists, const CheckOptions &options);

#endif
