/*
 * Turns a text buffer into a velcor_xml tree in one forward pass, cutting names, values and texts
 * out of the buffer in place. velcor_xml_parse_text converts text that starts with a UTF-16
 * byte-order mark to UTF-8 and seeds the entity index, then parse walks the buffer from '<' to
 * '<', dispatching on the characters after each one and handing each run of text between
 * constructs to charContent. root->cur and root->depth track the open element: startTag opens it
 * through openTag and appendChild, and endTag closes it through closeTag. For each nesting level
 * the Parser keeps the running text length and the last child and last group of the open element,
 * plus the tail of each (parent, name) group, so every append takes constant time. An error stops
 * the pass at once, and the tree built so far is returned with root->err set.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "gateway/xml/velcor_xml_decode.h"
#include "gateway/xml/velcor_xml_dtd.h"
#include "gateway/xml/velcor_xml_internal.h"

// The in-place parser: it cuts names, values and texts out of the buffer by
// writing terminating zeros into it, and builds the tree as it goes.

namespace {

// Blanks skipped after an end-tag name and around a DOCTYPE's closing ']'.
constexpr const char* kBlanks = "\t\r\n ";

// Any isspace character counts, so '\v' and '\f' are blanks here although kBlanks lacks them; the
// cast keeps bytes above 0x7F from becoming negative values.
bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Only a letter, '_' or ':' after '<' starts a tag; a digit there falls through to the other cases
// and ends in "unexpected <".
bool startsName(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == ':';
}

// Length and capacity of the text of each open element, so that joining
// fragments and placing children cost no rescans of the text; and its last
// child and last name group, where the next child joins.
struct OpenText {
    // Bytes of text so far, which is also the offset the next child gets.
    size_t len;
    size_t cap;  // 0 while the text is not a joined copy of our own
    velcor_xml_node* lastChild;
    velcor_xml_node* lastGroup;
};

// A name group of one parent: the parent and the name.
struct GroupKey {
    const velcor_xml_node* parent;
    std::string_view name;
    bool operator==(const GroupKey& other) const { return parent == other.parent && name == other.name; }
};

// Mixes the name's hash with the parent pointer's, shifted so that two equal hashes do not cancel
// to zero.
struct GroupKeyHash {
    size_t operator()(const GroupKey& key) const
    {
        return std::hash<std::string_view>{}(key.name) ^ (std::hash<const void*>{}(key.parent) << 1);
    }
};

struct Parser {
    velcor_xml_root* root;
    // Indexed by depth - 1 of the element it describes, so open[0] is the root element; openTag
    // fills open[depth] before raising depth.
    OpenText open[VELCOR_XML_DEPTH_MAX + 1];
    // The last element of each name group of the open elements.
    std::unordered_map<GroupKey, velcor_xml_node*, GroupKeyHash> groupTails;
    // Entity, ATTLIST and instruction lookups made during the parse; it is discarded with the
    // Parser when the parse ends.
    VelcorXmlIndex index;
};

// A child after every child the parent has so far, as velcor_xml_insert
// places it at the parent's text length, without walking the parent's
// lists: the parser only ever appends.
velcor_xml_node* appendChild(Parser* parser, velcor_xml_node* parent, char* name)
{
    // The parent is the current element, so its entry sits at depth - 1.
    OpenText& open = parser->open[parser->root->depth - 1];
    auto* node = static_cast<velcor_xml_node*>(std::calloc(1, sizeof(velcor_xml_node)));
    if (node == nullptr) {
        return nullptr;
    }
    node->name = name;
    node->attr = velcor_xml_nil;
    node->txt = const_cast<char*>("");
    // The child's place is the parent's text length so far: a child that follows the text "ab"
    // gets off 2.
    node->off = static_cast<uint32_t>(open.len);
    node->parent = parent;
    std::pair<decltype(parser->groupTails)::iterator, bool> placed;
    // The map entry is made before the node is linked anywhere, so a throw leaves only the node
    // itself to free.
    try {
        placed = parser->groupTails.try_emplace(GroupKey{parent, name}, node);
    } catch (const std::bad_alloc&) {
        std::free(node);
        return nullptr;
    }
    auto [tail, fresh] = placed;
    // ordered chains all children in document order, and the first child goes into parent->child.
    if (open.lastChild == nullptr) {
        parent->child = node;
    } else {
        open.lastChild->ordered = node;
    }
    open.lastChild = node;
    // A new name starts a group, whose head joins the sibling chain after the last head; a
    // repeated name joins its group's next chain after the stored tail, and the tail then moves to
    // this node.
    if (fresh) {
        if (open.lastGroup != nullptr) {
            open.lastGroup->sibling = node;
        }
        open.lastGroup = node;
    } else {
        tail->second->next = node;
        tail->second = node;
    }
    return node;
}

// count is the number of name/value slots, so attr[count] is the null and attr[count + 1] the
// flags string, with one byte per pair; only values are freed, because names point into the text.
void freeAttributeList(char** attr, size_t count)
{
    if (attr == velcor_xml_nil) {
        return;
    }
    const char* flags = attr[count + 1];
    for (size_t i = 0; i < count; i += 2) {
        if (flags[i / 2] & VELCOR_XML_ATTR_VALUE_ALLOCATED) {
            std::free(attr[i + 1]);
        }
    }
    std::free(attr[count + 1]);
    std::free(attr);
}

bool openTag(Parser* parser, char* name, char** attr)
{
    velcor_xml_root* root = parser->root;
    velcor_xml_node* node = root->cur;
    // A current node with no name is the document node before its root element opens, so the first
    // start tag names it instead of adding a child.
    if (node->name != nullptr) {
        if (root->depth == VELCOR_XML_DEPTH_MAX) {
            velcor_xml_set_error(root, name, "elements nested deeper than %d", VELCOR_XML_DEPTH_MAX);
            return false;
        }
        node = appendChild(parser, node, name);
        if (node == nullptr) {
            velcor_xml_set_error(root, name, "out of memory");
            return false;
        }
    } else {
        node->name = name;
    }
    node->attr = attr;
    // Fresh text state for the new level: no text, not yet a copy, and no children.
    parser->open[root->depth] = OpenText{0, 0, nullptr, nullptr};
    ++root->depth;
    root->cur = node;
    return true;
}

bool closeTag(velcor_xml_root* root, const char* name, const char* position)
{
    // Names must match exactly; a null cur means the root element has already closed, so any end
    // tag after it fails.
    if (root->cur == nullptr || root->cur->name == nullptr || std::strcmp(name, root->cur->name) != 0) {
        velcor_xml_set_error(root, position, "unexpected closing tag </%s>", name);
        return false;
    }
    // Closing the root element leaves cur null, which parse takes as a complete document.
    root->cur = root->cur->parent;
    --root->depth;
    return true;
}

// Appends len bytes of content at s (terminated here) to the current element.
bool charContent(Parser* parser, char* s, size_t len, VelcorXmlDecode kind)
{
    velcor_xml_root* root = parser->root;
    velcor_xml_node* node = root->cur;
    // Text before the root element, text after it closes, and empty runs are dropped.
    if (node == nullptr || node->name == nullptr || len == 0) {
        return true;
    }
    // Overwrites the '<' that follows a text run, or the first ']' of a CDATA end, so the decoder
    // sees only the run.
    s[len] = '\0';
    bool allocated = false;
    char* text = velcor_xml_decode(root, s, root->ent, &parser->index.general, VELCOR_XML_PREDEFINED_ENTITIES, kind,
                                   &allocated);
    if (text == nullptr) {
        return false;
    }
    const size_t length = std::strlen(text);
    OpenText& open = parser->open[root->depth - 1];
    // The first fragment of a text that is not yet our copy is kept as it stands, either in place
    // or as the decoder's own allocation, with no copying.
    if (open.len == 0 && !(node->flags & VELCOR_XML_TEXT_ALLOCATED)) {
        node->txt = text;
        open.len = length;
        if (allocated) {
            node->flags |= VELCOR_XML_TEXT_ALLOCATED;
            open.cap = length + 1;
        }
        return true;
    }
    // Later fragments are joined in a buffer that at least doubles. With cap 0 and len 5, adding 3
    // bytes grows it to 9; with cap 9 and len 8, adding 4 bytes grows it to 18.
    if (open.len + length + 1 > open.cap) {
        size_t wanted = open.cap * 2;
        if (wanted < open.len + length + 1) {
            wanted = open.len + length + 1;
        }
        // Text still pointing into the parsed buffer is not ours to realloc, so realloc of null
        // acts as malloc and the len bytes already there are copied over.
        char* own = (node->flags & VELCOR_XML_TEXT_ALLOCATED) ? node->txt : nullptr;
        char* grown = static_cast<char*>(std::realloc(own, wanted));
        // On failure node->txt and its flag are unchanged, so the tree stays whole.
        if (grown == nullptr) {
            if (allocated) {
                std::free(text);
            }
            velcor_xml_set_error(root, s, "out of memory");
            return false;
        }
        if (own == nullptr) {
            std::memcpy(grown, node->txt, open.len);
        }
        node->txt = grown;
        node->flags |= VELCOR_XML_TEXT_ALLOCATED;
        open.cap = wanted;
    }
    // The terminator is copied too, so txt is a C string after every join.
    std::memcpy(node->txt + open.len, text, length + 1);
    open.len += length;
    if (allocated) {
        std::free(text);
    }
    return true;
}

// Adds an empty attribute called name to the list being built.
bool growAttributes(char*** attr, size_t count)
{
    // Names and values alternate from slot 0, with a null at count and the flags string at count +
    // 1. Growth makes room for one more pair: the caller's name at count, "" at count + 1, the
    // null at count + 2 and the flags at count + 3, and the new pair's flag starts as ' '.
    char** list = *attr == velcor_xml_nil ? nullptr : *attr;
    char* flags = list == nullptr ? nullptr : list[count + 1];
    // The list gets four slots more than count, for the new pair, the null and the flags pointer;
    // if realloc fails, the old list is untouched and still valid.
    list = static_cast<char**>(std::realloc(list, (count + 4) * sizeof(char*)));
    if (list == nullptr) {
        return false;
    }
    *attr = list;
    list[count + 1] = flags;
    flags = static_cast<char*>(std::realloc(flags, count / 2 + 2));
    // If the flags cannot grow, the null goes back at count, so the old layout, with the old flags
    // still at count + 1, holds for freeAttributeList; a list with no pairs is dropped for
    // velcor_xml_nil.
    if (flags == nullptr) {
        list[count] = nullptr;
        if (count == 0) {
            std::free(list);
            *attr = velcor_xml_nil;
        }
        return false;
    }
    flags[count / 2] = ' ';
    flags[count / 2 + 1] = '\0';
    list[count + 2] = nullptr;
    list[count + 3] = flags;
    list[count + 1] = const_cast<char*>("");
    return true;
}

// A start tag; d is the name, s the position after it. Returns the
// position of its final '>' (or the end), null after an error.
char* startTag(Parser* parser, char* d, char* s, char last)
{
    velcor_xml_root* root = parser->root;
    if (root->cur == nullptr) {
        velcor_xml_set_error(root, d, "markup outside of root element");
        return nullptr;
    }
    // Skips to the end of the name, and the blanks after it become zeros, so the name is
    // terminated whenever attributes follow.
    s += std::strcspn(s, "\t\r\n /> ");
    while (isBlank(*s)) {
        *s++ = '\0';
    }
    char** attr = velcor_xml_nil;
    size_t count = 0;
    // Each pass reads one attribute: its name, then an optional '=' and a quoted value; an
    // attribute without a quoted value keeps the "" that growAttributes put there.
    while (*s != '\0' && *s != '/' && *s != '>') {
        if (!growAttributes(&attr, count)) {
            freeAttributeList(attr, count);
            velcor_xml_set_error(root, d, "out of memory");
            return nullptr;
        }
        attr[count] = s;
        s += std::strcspn(s, "\t\r\n =/>");
        // '=' or a blank ends the name, and strspn then jumps over any mix of blanks and '=' to
        // the quote.
        if (*s == '=' || isBlank(*s)) {
            *s++ = '\0';
            s += std::strspn(s, "\t\r\n =");
            const char quote = *s;
            if (quote == '"' || quote == '\'') {
                char* value = ++s;
                while (*s != '\0' && *s != quote) {
                    ++s;
                }
                // The value runs to the first matching quote, so a '>' inside it does not end the
                // tag.
                if (*s == '\0') {
                    // Uses count + 2 because the new pair is already in the list, with its flags
                    // at count + 3.
                    freeAttributeList(attr, count + 2);
                    velcor_xml_set_error(root, d, "missing %c", quote);
                    return nullptr;
                }
                *s++ = '\0';
                // The attribute's declared type picks the decoding: undeclared attributes and
                // types starting with ' ' get cdata_attr, and every other type gets other_attr.
                const char* type = velcor_xml_attr_type(&parser->index, d, attr[count]);
                if (type == nullptr) {
                    type = " ";
                }
                const auto kind = *type == ' ' ? VelcorXmlDecode::cdata_attr : VelcorXmlDecode::other_attr;
                bool allocated = false;
                value = velcor_xml_decode(root, value, root->ent, &parser->index.general, VELCOR_XML_PREDEFINED_ENTITIES,
                                          kind, &allocated);
                if (value == nullptr) {
                    freeAttributeList(attr, count + 2);
                    return nullptr;
                }
                attr[count + 1] = value;
                if (allocated) {
                    // The pair's flag byte is at count / 2 of the flags string, which sits at
                    // count + 3 while this pair is the last.
                    attr[count + 3][count / 2] = VELCOR_XML_ATTR_VALUE_ALLOCATED;
                }
            }
        }
        count += 2;
        while (isBlank(*s)) {
            ++s;
        }
    }

    // With "/>" the element opens and closes at once, and the returned position is the '>', or the
    // buffer's end when that '>' was the last byte.
    if (*s == '/') {
        *s++ = '\0';
        if ((*s != '\0' && *s != '>') || (*s == '\0' && last != '>')) {
            freeAttributeList(attr, count);
            velcor_xml_set_error(root, d, "missing >");
            return nullptr;
        }
        if (!openTag(parser, d, attr)) {
            freeAttributeList(attr, count);
            return nullptr;
        }
        return closeTag(root, d, s) ? s : nullptr;
    }
    const char q = *s;
    // Zeroing the '>' for openTag terminates a name that ran straight into it; the '>' must be put
    // back because parse ends its loop when the returned position holds a zero.
    if (q == '>' || (q == '\0' && last == '>')) {
        *s = '\0';
        if (!openTag(parser, d, attr)) {
            freeAttributeList(attr, count);
            return nullptr;
        }
        *s = q;
        return s;
    }
    freeAttributeList(attr, count);
    velcor_xml_set_error(root, d, "missing >");
    return nullptr;
}

// An end tag; s is at the '/'.
char* endTag(velcor_xml_root* root, char* s, char last)
{
    char* name = s + 1;
    // The name ends at a blank or '>'; reaching the terminator instead counts only when the
    // buffer's last byte was '>'.
    s = name + std::strcspn(name, "\t\r\n >");
    const char q = *s;
    if (q == '\0' && last != '>') {
        velcor_xml_set_error(root, s, "missing >");
        return nullptr;
    }
    *s = '\0';
    // The name is zeroed for closeTag's comparison and then restored, so parse sees the '>' or
    // blank that was there.
    if (!closeTag(root, name, s)) {
        return nullptr;
    }
    *s = q;
    // Blanks between the name and '>' are allowed, so "</a  >" closes a; anything else there is an
    // error.
    if (isBlank(q)) {
        s += std::strspn(s, kBlanks);
        if (*s != '>' && !(*s == '\0' && last == '>')) {
            velcor_xml_set_error(root, s, "missing >");
            return nullptr;
        }
    }
    return s;
}

// A DOCTYPE declaration at d ("!DOCTYPE..."); returns its '>' or the end.
char* doctype(velcor_xml_root* root, char* d, char last, VelcorXmlIndex* index)
{
    char* s = d;
    bool subset = false;
    // Before any '[' the first '>' ends the declaration; after it, '>' (as in ENTITY declarations)
    // is passed over, and only a ']' followed by blanks and a '>' ends it.
    while (*s != '\0') {
        if (!subset && *s == '>') {
            break;
        }
        if (subset && *s == ']') {
            char* after = s + 1 + std::strspn(s + 1, kBlanks);
            if (*after == '>' || (*after == '\0' && last == '>')) {
                break;
            }
        }
        if (*s == '[') {
            subset = true;
        }
        // Steps past the current character and jumps to the next '[', ']' or '>'.
        s += std::strcspn(s + 1, "[]>") + 1;
    }
    if (*s == '\0' && last != '>') {
        velcor_xml_set_error(root, d, "unclosed <!DOCTYPE");
        return nullptr;
    }
    // Without a subset, or when the text ended before a closing ']', s is returned and no subset
    // is read.
    if (!subset || *s != ']') {
        return s;
    }
    // The subset lies between the first '[' and the closing ']': for "!DOCTYPE a [<!ENTITY x
    // 'y'>]>" it is "<!ENTITY x 'y'>", and the returned position is the final '>'.
    char* begin = std::strchr(d, '[') + 1;
    char* close = s + 1 + std::strspn(s + 1, kBlanks);
    if (!velcor_xml_internal_dtd(root, begin, static_cast<size_t>(s - begin), index)) {
        return nullptr;
    }
    return close;
}

// UTF-16 with a byte-order mark at text: the UTF-8 form, stored as the
// document's conversion buffer. Null when it could not be made.
char* fromUtf16(velcor_xml_root* root, const char* text, size_t* len)
{
    // A first byte of FE means the FE FF mark and big-endian order; callers arrive here only on FE
    // or FF, so every other case is read as little-endian.
    const bool bigEndian = text[0] == '\xFE';
    // Starts with room for the input size plus 8 and grows by 1024 whenever fewer than 6 bytes
    // remain before the next code point is written.
    size_t max = *len + 8;
    char* u = static_cast<char*>(std::malloc(max));
    if (u == nullptr) {
        return nullptr;
    }
    size_t l = 0;
    auto unit = [&](size_t at) -> uint32_t {
        const auto a = static_cast<unsigned char>(text[at]);
        const auto b = static_cast<unsigned char>(text[at + 1]);
        return bigEndian ? (static_cast<uint32_t>(a) << 8) | b : (static_cast<uint32_t>(b) << 8) | a;
    };
    // Starts after the two-byte mark, and an odd final byte is dropped.
    for (size_t at = 2; at + 1 < *len; at += 2) {
        uint32_t c = unit(at);
        // A unit in the surrogate range that has another unit after it is joined with that unit
        // into one code point of 0x10000 or more.
        if (c >= 0xD800 && c <= 0xDFFF && at + 3 < *len) {
            at += 2;
            c = ((c & 0x3FF) << 10 | (unit(at) & 0x3FF)) + 0x10000;
        }
        if (l + 6 > max) {
            char* grown = static_cast<char*>(std::realloc(u, max += 1024));
            if (grown == nullptr) {
                std::free(u);
                return nullptr;
            }
            u = grown;
        }
        l += velcor_xml_utf8(c, u + l);
    }
    // If shrinking fails the larger buffer is kept; either way root->utf8 owns it and it is freed
    // with the document.
    char* shrunk = static_cast<char*>(std::realloc(u, l + 1));
    root->utf8 = shrunk != nullptr ? shrunk : u;
    *len = l;
    return root->utf8;
}

velcor_xml_node* parse(Parser* parser, char* s, size_t len)
{
    velcor_xml_root* root = parser->root;
    // start and end bound the parsed text; velcor_xml_outside_text uses them to tell pointers into
    // it from allocated strings.
    root->start = s;
    root->end = s + len;
    // The last byte becomes the terminator, so no byte past the buffer is needed; last keeps that
    // byte, so a construct whose closing '>' was there still counts as closed.
    const char last = s[len - 1];
    s[len - 1] = '\0';

    // Text before the first '<' is skipped.
    while (*s != '\0' && *s != '<') {
        ++s;
    }
    if (*s == '\0') {
        return velcor_xml_set_error(root, s, "root tag missing");
    }

    char* d = s;
    for (;;) {
        // d marks the character after '<' and is used for messages and lengths.
        d = ++s;
        if (startsName(*s)) {
            s = startTag(parser, d, s, last);
        } else if (*s == '/') {
            s = endTag(root, s, last);
        } else if (std::strncmp(s, "!--", 3) == 0) {
            s = std::strstr(s + 3, "--");
            // The first "--" must be followed by '>', or be at the end with last '>', so any other
            // "--" inside a comment is an error.
            if (s == nullptr || (s[2] != '>' && s[2] != '\0') || (s[2] == '\0' && last != '>')) {
                return velcor_xml_set_error(root, d, "unclosed <!--");
            }
            s += 2;
        } else if (std::strncmp(s, "![CDATA[", 8) == 0) {
            s = std::strstr(s, "]]>");
            if (s == nullptr) {
                return velcor_xml_set_error(root, d, "unclosed <![CDATA[");
            }
            // Moves s from the first ']' of "]]>" to its '>'; the content runs from d + 8 to that
            // ']', so for "<![CDATA[ab]]>" the length is 13 - 1 - 10 = 2.
            s += 2;
            if (!charContent(parser, d + 8, static_cast<size_t>(s - d - 10), VelcorXmlDecode::cdata_section)) {
                return &root->xml;
            }
        } else if (std::strncmp(s, "!DOCTYPE", 8) == 0) {
            s = doctype(root, s, last, &parser->index);
        } else if (*s == '?') {
            // The instruction ends at the first "?>" after its opening '?'.
            ++s;
            // Finds each '?' in turn and stops when the byte after it is '>' or the terminator.
            do {
                s = std::strchr(s, '?');
            } while (s != nullptr && *++s != '\0' && *s != '>');
            if (s == nullptr || (*s == '\0' && last != '>')) {
                return velcor_xml_set_error(root, d, "unclosed <?");
            }
            // Passes the target and instruction without the "?" and "?>": for "<?xml v?>" that is
            // the 5 bytes "xml v".
            velcor_xml_proc_inst(root, d + 1, static_cast<size_t>(s - d - 2), &parser->index);
        } else {
            return velcor_xml_set_error(root, d, "unexpected <");
        }
        // A null position or a set message ends the parse, and the tree built so far is returned.
        if (s == nullptr || root->err[0] != '\0') {
            return &root->xml;
        }
        // The construct ended at the buffer's end.
        if (*s == '\0') {
            break;
        }
        *s = '\0';
        d = ++s;
        // Text between constructs goes to the current element; text that reaches the end with no
        // '<' after it is dropped.
        if (*s != '\0' && *s != '<') {
            while (*s != '\0' && *s != '<') {
                ++s;
            }
            if (*s == '\0') {
                break;
            }
            if (!charContent(parser, d, static_cast<size_t>(s - d), VelcorXmlDecode::text)) {
                return &root->xml;
            }
        } else if (*s == '\0') {
            break;
        }
    }

    // The parse succeeds only when the root element has closed and cur has left the tree.
    if (root->cur == nullptr) {
        return &root->xml;
    }
    if (root->cur->name == nullptr) {
        return velcor_xml_set_error(root, d, "root tag missing");
    }
    return velcor_xml_set_error(root, d, "unclosed tag <%s>", root->cur->name);
}

}  // namespace

velcor_xml_node* velcor_xml_parse_text(char* text, size_t length)
{
    velcor_xml_node* document = velcor_xml_new(nullptr);
    if (document == nullptr) {
        return nullptr;
    }
    auto* root = reinterpret_cast<velcor_xml_root*>(document);
    // buffer keeps the caller's text even when a UTF-16 copy is what gets parsed.
    root->buffer = text;
    if (length == 0) {
        return velcor_xml_set_error(root, nullptr, "root tag missing");
    }
    if (length > VELCOR_XML_INPUT_MAX) {
        return velcor_xml_set_error(root, nullptr, "document larger than %zu bytes", VELCOR_XML_INPUT_MAX);
    }
    // A first byte of FE or FF is taken as a UTF-16 byte-order mark.
    if (text[0] == '\xFE' || text[0] == '\xFF') {
        text = fromUtf16(root, text, &length);
        if (text == nullptr) {
            return velcor_xml_set_error(root, nullptr, "out of memory");
        }
        if (length == 0) {
            return velcor_xml_set_error(root, nullptr, "root tag missing");
        }
    }
    // With nothrow, a failed allocation gives null and an error message instead of a throw.
    auto* parser = new (std::nothrow) Parser;
    if (parser == nullptr) {
        return velcor_xml_set_error(root, nullptr, "out of memory");
    }
    parser->root = root;
    velcor_xml_node* result = nullptr;
    try {
        // The new document's list holds the predefined entities alone.
        VelcorXmlEntities& general = parser->index.general;
        // Seeds the index with the places of the predefined entities: each name is at an even i
        // with its value at i + 1, and used counts the slots before the null.
        for (size_t i = 0; root->ent[i] != nullptr; i += 2) {
            general.first.try_emplace(root->ent[i], static_cast<long>(i));
            general.size.used = i + 2;
        }
        // room is the number of slots the list really has, the entries plus the null, so a later
        // grow reallocates from the right size.
        general.size.room = general.size.used + 1;
        result = parse(parser, text, length);
    } catch (const std::bad_alloc&) {
        // An index that could not grow: the tree so far is whole.
        result = velcor_xml_set_error(root, nullptr, "out of memory");
    }
    // The index and the group table are freed whether or not the parse succeeded.
    delete parser;
    return result;
}
