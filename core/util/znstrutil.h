#ifndef ZN_CORE_UTIL_ZNSTRUTIL_H
#define ZN_CORE_UTIL_ZNSTRUTIL_H

#include <cstdint>

// Small operations on NUL-terminated texts. Case folding is tolower of the
// unsigned byte value.

struct ZnStrTok {
    const char* delimiters;
    char* position;
};

int znStrcasecmp(const char* a, const char* b);
char* znStrncpy(char* target, const char* source, uint32_t n);
char* znStrToLower(char* s);
char* znStpcpy(char* target, const char* source);
char* znStrReverse(char* buffer, int n);
char* znStrSkipSet(char* s, const char* set);
char* znStrFindSet(char* s, const char* set);
ZnStrTok* znStrTokConstruct(ZnStrTok* tok, const char* delimiters, char* s);
char* znStrTokNext(ZnStrTok* tok);

// Bases 2 to 36, lowercase digits. Base 10 writes a minus for negative values;
// other bases write the value's 32-bit two's-complement pattern. The buffer
// holds 12 bytes for base 10 and 33 for base 2.
char* znItoa(int32_t value, char* buffer, int base);

#endif
