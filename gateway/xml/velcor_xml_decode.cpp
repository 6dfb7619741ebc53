/*
 * Decodes texts the parser found. Line ends are normalised, character references become UTF-8, and
 * entity references are expanded through a stack of source pointers, one per value being read.
 * Blanks in attribute values become spaces, and for non-CDATA types they are then collapsed.
 * Output is written over the input until the first expansion, then goes to a heap copy. Entity
 * lookup uses the index's hash map unless a name makes it irregular, in which case the list is
 * scanned in order. velcor_xml_refers_to rejects circular declarations before
 * velcor_xml_add_entity stores them. velcor_xml_set_error keeps only the first error of a parse.
 */
#include "gateway/xml/velcor_xml_decode.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "gateway/xml/velcor_xml_internal.h"

namespace {

// Entity values nest at most this deep while one text is expanded.
constexpr int kEntityDepthMax = 32;
// Highest Unicode code point. Digits stop accumulating once the value passes it, so the uint32_t
// cannot overflow: the largest value ever multiplied is 0x10FFFF, giving at most 0x10FFFF * 16 +
// 15.
constexpr uint32_t kCodePointMax = 0x10FFFF;

bool isBlank(char c)
{
    // The cast to unsigned char avoids passing a negative char to isspace. Tab, LF, CR, vertical
    // tab, form feed and space all count as blanks.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The decoded text: written over the input while nothing was expanded (the
// output never overtakes the input then), else into a growing heap buffer.
struct Output {
    char* base;
    size_t len;
    size_t cap;
    bool heap;

    bool reserve(size_t more)
    {
        // In place nothing needs room. On the heap one byte is always kept free for the
        // terminator: with cap 64, len 60 and more 4, 64 < 64 fails, so the buffer grows to
        // max(128, 65) = 128.
        if (!heap || len + more < cap) {
            return true;
        }
        size_t wanted = cap * 2;
        if (wanted < len + more + 1) {
            wanted = len + more + 1;
        }
        char* grown = static_cast<char*>(std::realloc(base, wanted));
        if (grown == nullptr) {
            return false;
        }
        base = grown;
        cap = wanted;
        return true;
    }

    bool toHeap(const char* rest)
    {
        // Room is made for what is decoded so far, the undecoded rest and 64 bytes of slack. The
        // original text stays where it is, since it is not this buffer's to free.
        const size_t wanted = len + std::strlen(rest) + 64;
        char* copy = static_cast<char*>(std::malloc(wanted));
        if (copy == nullptr) {
            return false;
        }
        std::memcpy(copy, base, len);
        base = copy;
        cap = wanted;
        heap = true;
        return true;
    }
};

// Every CR becomes LF and a CR LF pair one LF.
void normaliseLineEnds(char* s)
{
    // Reading runs at or ahead of writing, so the text shrinks in place: "a\r\nb\rc" becomes
    // "a\nb\nc".
    char* w = s;
    for (char* r = s; *r != '\0'; ++r) {
        if (*r == '\r') {
            *w++ = '\n';
            if (r[1] == '\n') {
                ++r;
            }
        } else {
            *w++ = *r;
        }
    }
    *w = '\0';
}

// "&#" digits ";" or "&#x" hex digits ";" at p: the code point and the
// position after the ';', or false when p holds no usable reference.
bool characterReference(const char* p, uint32_t* value, const char** after)
{
    // Only a lowercase 'x' selects hex. In "&#X41;" the 'X' is not a digit, so no digits are found
    // and the text is copied literally.
    const bool hex = p[2] == 'x';
    const char* q = p + (hex ? 3 : 2);
    uint32_t c = 0;
    const char* first = q;
    for (;; ++q) {
        int digit;
        if (*q >= '0' && *q <= '9') {
            digit = *q - '0';
        } else if (hex && *q >= 'a' && *q <= 'f') {
            digit = *q - 'a' + 10;
        } else if (hex && *q >= 'A' && *q <= 'F') {
            digit = *q - 'A' + 10;
        } else {
            break;
        }
        if (c <= kCodePointMax) {
            c = c * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        }
    }
    // No digits, a missing ';', zero or a value above the maximum all reject the reference.
    // "&#x41;" gives 0x41, with after just past the ';'.
    if (q == first || *q != ';' || c == 0 || c > kCodePointMax) {
        return false;
    }
    *value = c;
    *after = q + 1;
    return true;
}

// Leading blanks removed, runs of blanks made one, a trailing blank removed.
void collapseBlanks(char* s)
{
    // Only ' ' counts as a blank here, because attribute decoding has already turned every blank
    // into a space. For example, "  a   b " becomes "a b".
    char* w = s;
    bool blank = true;
    for (char* r = s; *r != '\0'; ++r) {
        if (*r == ' ') {
            if (!blank) {
                *w++ = ' ';
            }
            blank = true;
        } else {
            *w++ = *r;
            blank = false;
        }
    }
    if (w > s && w[-1] == ' ') {
        --w;
    }
    *w = '\0';
}

}  // namespace

size_t velcor_xml_utf8(uint32_t c, char* out)
{
    // Standard UTF-8 by range, 1 to 4 bytes. For example, 0xE9 gives 0xC3 (0xC0 | 3) and then 0xA9
    // (0x80 | 0x29).
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

velcor_xml_node* velcor_xml_set_error(velcor_xml_root* root, const char* position, const char* message, ...)
{
    // Only the first error of a parse is kept. Later calls return the document unchanged.
    if (root->err[0] != '\0') {
        return &root->xml;
    }
    int line = 1;
    if (position != nullptr && !velcor_xml_outside_text(root, position)) {
        for (const char* t = root->start; t < position; ++t) {
            if (*t == '\n') {
                ++line;
            }
        }
    }
    char format[VELCOR_XML_ERROR_SIZE + 32];
    // The message is spliced into the format, so its own conversions consume the variadic
    // arguments. Both buffers truncate long messages.
    std::snprintf(format, sizeof format, "[error near line %d]: %s", line, message);
    va_list ap;
    va_start(ap, message);
    std::vsnprintf(root->err, sizeof root->err, format, ap);
    va_end(ap);
    return &root->xml;
}

char* velcor_xml_decode(velcor_xml_root* root, char* s, char** ent, const VelcorXmlEntities* index,
                        size_t free_entries, VelcorXmlDecode kind, bool* allocated)
{
    *allocated = false;
    normaliseLineEnds(s);
    // A CDATA section gets line-end normalisation and nothing else.
    if (kind == VelcorXmlDecode::cdata_section) {
        return s;
    }
    const bool attribute = kind == VelcorXmlDecode::cdata_attr || kind == VelcorXmlDecode::other_attr;
    // Entity values expand only parameter references. A '&' there passes through literally, though
    // character references are still decoded.
    const char marker = kind == VelcorXmlDecode::entity_value ? '%' : '&';

    Output out{s, 0, 0, false};
    // source[0] is the input, and each expansion pushes the entity's value. When a value ends, the
    // loop pops back to the text after its reference.
    const char* source[kEntityDepthMax + 1] = {s};
    int top = 0;
    for (;;) {
        const char* p = source[top];
        if (*p == '\0') {
            if (top == 0) {
                break;
            }
            --top;
            continue;
        }
        uint32_t code;
        const char* after;
        if (p[0] == '&' && p[1] == '#' && characterReference(p, &code, &after)) {
            char bytes[4];
            const size_t n = velcor_xml_utf8(code, bytes);
            if (!out.reserve(n)) {
                break;
            }
            std::memcpy(out.base + out.len, bytes, n);
            out.len += n;
            source[top] = after;
            continue;
        }
        if (*p == marker) {
            const long found = velcor_xml_find_entity(ent, index, p + 1);
            if (found >= 0) {
                const char* value = ent[found + 1];
                const size_t length = std::strlen(value);
                // Only entries past the free ones are charged, each at length + 1. With
                // free_entries 5, indices 0 to 8 cost nothing and index 10 onward is charged.
                if (static_cast<size_t>(found) >= 2 * free_entries) {
                    root->expanded += length + 1;
                }
                if (root->expanded > VELCOR_XML_EXPANSION_MAX || top == kEntityDepthMax) {
                    velcor_xml_set_error(root, s, "entity expansion too large");
                    if (out.heap) {
                        std::free(out.base);
                    }
                    return nullptr;
                }
                // The first expansion moves the output to the heap, because an entity's value may
                // be longer than its reference.
                if (!out.heap && !out.toHeap(p)) {
                    break;
                }
                // The name stored in ent includes its ';', so this resumes right after the
                // reference.
                source[top] = p + 1 + std::strlen(ent[found]);
                source[++top] = value;
                continue;
            }
        }
        if (!out.reserve(1)) {
            break;
        }
        // In attribute values every blank, tab and newline included, becomes a single space.
        out.base[out.len++] = attribute && isBlank(*p) ? ' ' : *p;
        source[top] = p + 1;
    }
    if (!out.reserve(1)) {
        velcor_xml_set_error(root, s, "out of memory");
        std::free(out.base);
        return nullptr;
    }
    out.base[out.len] = '\0';
    // A normal end leaves the stack empty and source[0] at its terminator. Anything else means a
    // break on a failed allocation.
    if (top != 0 || source[0][0] != '\0') {
        // The loop left early: an allocation failed.
        velcor_xml_set_error(root, s, "out of memory");
        if (out.heap) {
            std::free(out.base);
        }
        return nullptr;
    }
    if (kind == VelcorXmlDecode::other_attr) {
        // Collapsing runs only after all expansions, so blanks brought in by entity values are
        // collapsed too.
        collapseBlanks(out.base);
    }
    *allocated = out.heap;
    return out.base;
}

bool velcor_xml_refers_to(velcor_xml_root* root, const char* name, const char* value, char** ent,
                          const VelcorXmlEntities* index, char marker)
{
    // Each entity's value is examined once, so the check stays linear however
    // the references fan out.
    try {
        // seen holds the entity indices already queued, so each value is searched once even when
        // many references fan out.
        std::unordered_set<long> seen;
        std::vector<const char*> pending{value};
        const size_t nameLength = std::strlen(name);
        while (!pending.empty()) {
            const char* s = pending.back();
            pending.pop_back();
            for (; (s = std::strchr(s, marker)) != nullptr; ++s) {
                // name carries its ';', so "&ab;" does not match the name "a;". Since the name is
                // not yet in the list, a direct self-reference is caught here.
                if (std::strncmp(s + 1, name, nameLength) == 0) {
                    return true;
                }
                const long found = velcor_xml_find_entity(ent, index, s + 1);
                if (found >= 0 && seen.insert(found).second) {
                    pending.push_back(ent[found + 1]);
                }
            }
        }
        return false;
    } catch (const std::bad_alloc&) {
        velcor_xml_set_error(root, value, "out of memory");
        // Answering true makes the caller refuse the declaration rather than risk a cycle.
        return true;
    }
}

long velcor_xml_find_entity(char** ent, const VelcorXmlEntities* index, const char* text)
{
    // The linear scan returns the first entry whose whole name is a prefix of the text.
    if (index == nullptr || index->irregular) {
        for (long i = 0; ent[i] != nullptr; i += 2) {
            if (std::strncmp(text, ent[i], std::strlen(ent[i])) == 0) {
                return i;
            }
        }
        return -1;
    }
    // Every name ends at its only ';': the text up to its first ';' is the
    // one name that can match.
    const char* end = std::strchr(text, ';');
    if (end == nullptr) {
        return -1;
    }
    // The lookup key runs through the first ';'. That matches the stored names, each of which ends
    // at its only ';'.
    auto found = index->first.find(std::string_view(text, static_cast<size_t>(end - text) + 1));
    return found != index->first.end() ? found->second : -1;
}

bool velcor_xml_add_entity(char*** ent, VelcorXmlEntities* index, char* name, char* value)
{
    const size_t count = index->size.used;
    if (!velcor_xml_list_grow(ent, &index->size, 2)) {
        return false;
    }
    (*ent)[count] = name;
    (*ent)[count + 1] = value;
    (*ent)[count + 2] = nullptr;
    index->size.used = count + 2;
    const size_t length = std::strlen(name);
    // The name is irregular unless its first ';' is its last byte. "amp;" is regular; "a;b;" is
    // not.
    if (std::memchr(name, ';', length) != name + length - 1) {
        index->irregular = true;
    }
    try {
        // try_emplace keeps the first index for a duplicate name, just as the linear scan stops at
        // the first match.
        index->first.try_emplace(std::string_view(name, length), static_cast<long>(count));
    } catch (const std::bad_alloc&) {
        // Without its index the list is still whole: it is searched in order.
        index->irregular = true;
    }
    return true;
}
