#ifndef ZN_CORE_UTIL_ZNWILDCARD_H
#define ZN_CORE_UTIL_ZNWILDCARD_H

#include <cstdint>

// A pattern matcher: '?' matches one character, the wildcard character any
// sequence (the empty one too). The stack matches H.248 termination ids with
// it, case-insensitively, with '*'.
struct ZnWildcard {
    const char* pattern; // the caller's text; it must outlive the matcher
    char wildcard;
    uint32_t caseSensitive; // 0 folds ASCII case
};

ZnWildcard* znWildcardConstruct(ZnWildcard* matcher, const char* pattern, uint32_t caseSensitive, char wildcard);
ZnWildcard* znWildcardConstruct(ZnWildcard* matcher, const char* pattern, uint32_t caseSensitive);
// 1 when the whole text matches the whole pattern, else 0.
int znWildcardMatch(const ZnWildcard* matcher, const char* text);

#endif
