// Bounded text helpers: every fixed char[] field is written through these, never past its end.
#pragma once

#include <cstddef>

// Copies src into dst (capacity cap, cap > 0), cutting it to fit; always zero-terminates.
void text_copy(char* dst, size_t cap, const char* src);

// Copies at most n bytes of src (stopping at a NUL) into dst, cutting to fit; always zero-terminates.
void text_copy_n(char* dst, size_t cap, const char* src, size_t n);

// snprintf into dst, cut to fit; returns the length written.
int text_format(char* dst, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

template <size_t N>
inline void text_copy(char (&dst)[N], const char* src) { text_copy(dst, N, src); }
