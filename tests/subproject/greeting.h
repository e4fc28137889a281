/* SPDX-License-Identifier: MIT */
/* The parent project's own library, built on cur_hash. */
#ifndef GREETING_H
#define GREETING_H

#include <stdint.h>

uint32_t greeting_hash(const char *text);

#endif
