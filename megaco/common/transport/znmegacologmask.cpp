/*
 * Scans a NUL-terminated text for the property names in kSecrets and overwrites the value after
 * each one's '=' with '*', in place, so the text keeps its length. Names match without regard to
 * case and only as whole names. maskValue overwrites one value and returns the position where the
 * scan resumes.
 */
#include "megaco/common/transport/znmegacologmask.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

const char* const kSecrets[] = {"auth/key", "auth/random"};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool endsValue(char c)
{
    return c == '\0' || c == ',' || c == '{' || c == '}' || isSpace(c);
}

// Masks the value after name at p (the name already matched); the position
// after it.
char* maskValue(char* p)
{
    while (isSpace(*p)) {
        ++p;
    }
    if (*p != '=') {
        return p;
    }
    ++p;
    while (isSpace(*p)) {
        ++p;
    }
    // A quoted value is masked up to its closing quote, and both quotes stay: auth/key = "ab c"
    // becomes auth/key = "****". The return points at the closing quote, or at the NUL when there
    // is none.
    if (*p == '"') {
        for (++p; *p != '\0' && *p != '"'; ++p) {
            *p = '*';
        }
        return p;
    }
    // An unquoted value runs to the first space, comma, brace or NUL: auth/key=abc,x becomes
    // auth/key=***,x.
    for (; !endsValue(*p); ++p) {
        *p = '*';
    }
    return p;
}

} // namespace

int znMegacoLogMaskSecrets(char* text)
{
    int masked = 0;
    for (char* p = text; *p != '\0'; ++p) {
        for (const char* secret : kSecrets) {
            const size_t n = std::strlen(secret);
            // A whole name: not the tail of a longer one.
            const bool start = p == text || !(std::isalnum(static_cast<unsigned char>(p[-1])) || p[-1] == '/');
            if (start && strncasecmp(p, secret, n) == 0 &&
                !(std::isalnum(static_cast<unsigned char>(p[n])) || p[n] == '/')) {
                char* end = maskValue(p + n);
                masked = masked || end != p + n;
                // Set one before end so the loop's ++p resumes scanning exactly at end, past the
                // masked value.
                p = end - 1;
                break;
            }
        }
        if (*p == '\0') {
            break;
        }
    }
    return masked;
}
