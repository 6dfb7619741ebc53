#include "core/util/znwildcard.h"

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// '?' keeps its one-character meaning even when it is also named the wildcard.
bool isWildcard(const ZnWildcard* matcher, char c)
{
    return c != '\0' && c != '?' && c == matcher->wildcard;
}

bool same(char p, char t, bool caseSensitive)
{
    return p == t || (!caseSensitive && asciiLower(p) == asciiLower(t));
}

} // namespace

ZnWildcard* znWildcardConstruct(ZnWildcard* matcher, const char* pattern, uint32_t caseSensitive, char wildcard)
{
    matcher->pattern = pattern;
    matcher->wildcard = wildcard;
    matcher->caseSensitive = caseSensitive;
    return matcher;
}

ZnWildcard* znWildcardConstruct(ZnWildcard* matcher, const char* pattern, uint32_t caseSensitive)
{
    return znWildcardConstruct(matcher, pattern, caseSensitive, '*');
}

// Patterns come from the controller, so the match must not backtrack without
// bound: only the latest wildcard run is ever resumed, one text position
// further each time. A run that matched earlier text can take up whatever a
// later run would, so resuming only the latest finds every match the full
// backtracking search finds, in time linear in pattern x text.
int znWildcardMatch(const ZnWildcard* matcher, const char* text)
{
    const char* p = matcher->pattern;
    const char* t = text;
    const bool caseSensitive = matcher->caseSensitive != 0;
    const char* resumePattern = nullptr;
    const char* resumeText = nullptr;
    while (*t != '\0') {
        if (*p == '?') {
            ++p;
            ++t;
        } else if (isWildcard(matcher, *p)) {
            while (isWildcard(matcher, *p)) {
                ++p;
            }
            if (*p == '\0') {
                return 1;
            }
            resumePattern = p;
            resumeText = t;
        } else if (*p != '\0' && same(*p, *t, caseSensitive)) {
            ++p;
            ++t;
        } else if (resumePattern != nullptr) {
            p = resumePattern;
            t = ++resumeText;
        } else {
            return 0;
        }
    }
    while (isWildcard(matcher, *p)) {
        ++p;
    }
    return *p == '\0' ? 1 : 0;
}
