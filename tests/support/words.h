// Test helpers for reading host-shared records word by word.
#ifndef QLCS_TESTS_WORDS_H
#define QLCS_TESTS_WORDS_H

#include <stdint.h>
#include <string.h>

// Word k of a record, as a host would read it.
inline uintptr_t WordAt(const void *record, unsigned k)
{
    uintptr_t word;
    memcpy(&word, static_cast<const unsigned char *>(record) + k * sizeof(void *), sizeof word);
    return word;
}

inline const char *StringWordAt(const void *record, unsigned k)
{
    return reinterpret_cast<const char *>(WordAt(record, k));
}

#endif
