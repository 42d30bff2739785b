// Bounded copy and format into fixed text fields.
#include "world/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Copies and formats text into fixed fields, cutting to fit and leaving a terminator; a cap of 0
// writes nothing.
void text_copy(char* dst, size_t cap, const char* src)
{
    text_copy_n(dst, cap, src, cap - 1);
}

void text_copy_n(char* dst, size_t cap, const char* src, size_t n)
{
    if (cap == 0) return;
    size_t len = 0;
    while (len < n && len + 1 < cap && src[len] != '\0') len++;
    memcpy(dst, src, len);
    dst[len] = '\0';
}

int text_format(char* dst, size_t cap, const char* fmt, ...)
{
    if (cap == 0) return 0;
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(dst, cap, fmt, args);
    va_end(args);
    if (n < 0) {
        dst[0] = '\0';
        return 0;
    }
    // vsnprintf returns the uncut length: 20 characters formatted into 16 bytes are reported as
    // the 15 kept.
    return n < (int)cap ? n : (int)cap - 1;
}
