/*
 * Checks texts against the syntax of a host, a dotted IPv4 address, an H.248 name or a line name,
 * and copies a text with its key values hidden. The length checks read at most max+1 characters,
 * so a text longer than max fails without being read to its end.
 */
#include "gateway/config/tavgw_text.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cctype>
#include <cstring>

namespace {

// Counts the characters of the current label: a dot after an empty label, a 64th character, a
// leading '-' or any other character fails, and so does an empty last label, so "a.b" passes and
// "a..b", "-a" and "a." fail, while "a-" passes.
bool isHostName(const char* text, size_t length)
{
    size_t label = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '.') {
            if (label == 0) {
                return false;
            }
            label = 0;
            continue;
        }
        if (!(std::isalnum(c) || c == '-') || ++label > 63) {
            return false;
        }
        if (c == '-' && label == 1) {
            return false;
        }
    }
    return label > 0;
}

} // namespace

bool tavgw_text_is_host(const char* text, size_t max)
{
    if (text == nullptr) {
        return false;
    }
    // Reading max+1 tells exactly max apart from longer: with max 3, "abc" gives 3 and passes,
    // while "abcd" gives 4 and fails.
    const size_t length = strnlen(text, max + 1);
    if (length == 0 || length > max) {
        return false;
    }
    unsigned char buffer[16];
    if (inet_pton(AF_INET, text, buffer) == 1 || inet_pton(AF_INET6, text, buffer) == 1) {
        return true;
    }
    return isHostName(text, length);
}

bool tavgw_text_is_ipv4(const char* text)
{
    in_addr address;
    return text != nullptr && inet_pton(AF_INET, text, &address) == 1;
}

bool tavgw_text_is_name(const char* text, size_t max)
{
    if (text == nullptr) {
        return false;
    }
    const size_t length = strnlen(text, max + 1);
    if (length == 0 || length > max || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && std::strchr("/_$.@-", c) == nullptr) {
            return false;
        }
    }
    return true;
}

bool tavgw_text_is_line_name(const char* text)
{
    return tavgw_text_is_name(text, TAVGW_TEXT_LINE_NAME_MAX) && strcasecmp(text, "ROOT") != 0 &&
           std::strpbrk(text, "$*") == nullptr;
}

void tavgw_text_mask_keys(const char* text, char* out, size_t size)
{
    if (size == 0) {
        return;
    }
    size_t o = 0;
    size_t i = 0;
    // Each write checks o+1 < size, so the last byte stays free for the terminator and a long
    // input is cut short. For key = "abc", the prefix through the quote is copied, then "****",
    // and the value is skipped up to its closing quote, giving key = "****",.
    while (text[i] != '\0' && o + 1 < size) {
        if (strncasecmp(text + i, "key", 3) == 0) {
            size_t j = i + 3;
            while (text[j] == ' ') {
                ++j;
            }
            if (text[j] == '=' || text[j] == ':') {
                ++j;
                while (text[j] == ' ' || text[j] == '"') {
                    ++j;
                }
                for (size_t k = i; k < j && o + 1 < size; ++k) {
                    out[o++] = text[k];
                }
                for (const char* m = "****"; *m != '\0' && o + 1 < size; ++m) {
                    out[o++] = *m;
                }
                while (text[j] != '\0' && !std::isspace(static_cast<unsigned char>(text[j])) &&
                       std::strchr(",;}\"", text[j]) == nullptr) {
                    ++j;
                }
                i = j;
                continue;
            }
        }
        out[o++] = text[i++];
    }
    out[o] = '\0';
}
