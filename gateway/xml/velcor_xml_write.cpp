/*
 * Turns a node tree back into XML text and edits nodes in place: their text, flags and attributes,
 * and cutting a node out of its parent. The output is one malloc'd buffer, tracked by pointer,
 * length and capacity, which reserve grows and every writer appends to while keeping it
 * NUL-terminated. toText puts the root's ATTLIST lists into a Writer and writes instructions
 * marked '<' before the element and '>' after it when the node has no parent. writeNodes then
 * recurses through the children, placing each piece of the parent's text by offset. Attribute
 * lists are name/value pairs ended by a null, then a flags text with one byte per attribute that
 * records which strings this code frees.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gateway/xml/velcor_xml_internal.h"

namespace {

// The starting size of the buffer and the unit it grows by.
constexpr size_t kStep = 1024;

// Two null names count as equal, and a null name never equals a non-null one.
bool sameName(const velcor_xml_node* a, const velcor_xml_node* b)
{
    if (a->name == nullptr || b->name == nullptr) {
        return a->name == b->name;
    }
    return std::strcmp(a->name, b->name) == 0;
}

// Room for `more` bytes and a terminator, grown in steps of 1024 bytes or
// by doubling, whichever is more, so a long text is copied a few times only.
bool reserve(char** dst, size_t len, size_t* max, size_t more)
{
    // The strict comparison keeps one byte free for the terminator.
    if (len + more < *max) {
        return true;
    }
    // Example: len 1000, more 100 and max 1024 give max(2048, 2048) = 2048, while max 4096 with
    // len+more 4100 gives max(5120, 8192) = 8192.
    const size_t wanted = std::max((len + more) / kStep * kStep + kStep, *max * 2);
    char* grown = static_cast<char*>(std::realloc(*dst, wanted));
    if (grown == nullptr) {
        return false;
    }
    *dst = grown;
    *max = wanted;
    return true;
}

bool append(char** dst, size_t* len, size_t* max, const char* piece)
{
    const size_t n = std::strlen(piece);
    if (!reserve(dst, *len, max, n)) {
        return false;
    }
    // The terminator is copied too, so the buffer stays a C string after every piece.
    std::memcpy(*dst + *len, piece, n + 1);
    *len += n;
    return true;
}

// Attribute names already written for one element: a repeated name is
// written once, with the value lookups find, and a default only where the
// element has no value of its own. A short list is searched; a long one
// gets a table, so an element of many attributes is written in linear time.
class WrittenNames {
public:
    // Returns true and records the name the first time it is seen, and false for any later equal
    // name.
    bool firstTime(const char* name)
    {
        if (table_.empty()) {
            for (std::string_view n : list_) {
                if (n == name) {
                    return false;
                }
            }
            // The views hold the caller's pointers without copying, so the names must stay alive
            // while this object is used.
            list_.push_back(name);
            // On the 17th name the whole list goes into the table, and from then on only the table
            // is searched because it is non-empty.
            if (list_.size() > kListMax) {
                table_.insert(list_.begin(), list_.end());
            }
            return true;
        }
        return table_.insert(name).second;
    }

private:
    static constexpr size_t kListMax = 16;
    std::vector<std::string_view> list_;
    std::unordered_set<std::string_view> table_;
};

bool writeAttr(char** dst, size_t* len, size_t* max, const char* name, const char* value)
{
    // One reserve covers the blank, the name, '="', the closing quote and the terminator, and the
    // value is escaped in attribute mode.
    return reserve(dst, *len, max, std::strlen(name) + 7) && append(dst, len, max, " ") &&
           append(dst, len, max, name) && append(dst, len, max, "=\"") &&
           velcor_xml_escape(value, SIZE_MAX, dst, len, max, true) && append(dst, len, max, "\"");
}

// Output state shared through the recursion: the buffer, its used length and capacity, and the
// root whose instructions and declarations are written.
struct Writer {
    char* s;
    size_t len;
    size_t max;
    velcor_xml_root* root;
    // The ATTLIST list of each element name (the first one declared).
    std::unordered_map<std::string_view, char**> defaults;
};

// The empty check skips hashing for documents with no declarations, and a nameless element gets no
// defaults.
char** defaultsOf(const Writer* w, const char* element)
{
    if (element == nullptr || w->defaults.empty()) {
        return nullptr;
    }
    auto found = w->defaults.find(element);
    return found != w->defaults.end() ? found->second : nullptr;
}

// The node and the elements after it in its parent's ordered list, with the
// parent's text around them from start on. Recurses only into children.
bool writeNodes(Writer* w, velcor_xml_node* node, size_t start)
{
    // A node written on its own, with its parent cleared by toText, has no text around it.
    const char* txt = node->parent != nullptr ? node->parent->txt : "";
    for (; node != nullptr; node = node->ordered) {
        const char* name = node->name != nullptr ? node->name : "";
        // off is where this element sits in the parent's text, so the piece from start up to off
        // is written first.
        if (node->off > start &&
            !velcor_xml_escape(txt + start, node->off - start, &w->s, &w->len, &w->max, false)) {
            return false;
        }
        if (!reserve(&w->s, w->len, &w->max, std::strlen(name) + 4) || !append(&w->s, &w->len, &w->max, "<") ||
            !append(&w->s, &w->len, &w->max, name)) {
            return false;
        }
        // Made fresh for each element, so duplicates are caught across the element's own
        // attributes and then its defaults.
        WrittenNames written;
        for (size_t i = 0; node->attr[i] != nullptr; i += 2) {
            if (written.firstTime(node->attr[i]) &&
                !writeAttr(&w->s, &w->len, &w->max, node->attr[i], node->attr[i + 1])) {
                return false;
            }
        }
        char** defaults = defaultsOf(w, node->name);
        // Each declaration takes three slots after the element name at index 0: slot j is the
        // attribute name and j+1 its default. A null default is skipped, and so is a name the
        // element already wrote, so the element's own value wins.
        for (size_t j = 1; defaults != nullptr && defaults[j] != nullptr; j += 3) {
            if (written.firstTime(defaults[j]) && defaults[j + 1] != nullptr &&
                !writeAttr(&w->s, &w->len, &w->max, defaults[j], defaults[j + 1])) {
                return false;
            }
        }
        if (!append(&w->s, &w->len, &w->max, ">")) {
            return false;
        }
        // An element with children has its text written between them from offset 0, and one
        // without children writes its whole text.
        const bool inner = node->child != nullptr
                               ? writeNodes(w, node->child, 0)
                               : velcor_xml_escape(node->txt, SIZE_MAX, &w->s, &w->len, &w->max, false);
        if (!inner || !reserve(&w->s, w->len, &w->max, std::strlen(name) + 4) ||
            !append(&w->s, &w->len, &w->max, "</") || !append(&w->s, &w->len, &w->max, name) ||
            !append(&w->s, &w->len, &w->max, ">")) {
            return false;
        }
        // The next piece of the parent's text starts here, but never past its
        // end; the ordered list is in offset order, so the walk goes on from
        // the last piece instead of the start of the text.
        while (txt[start] != '\0' && start < node->off) {
            ++start;
        }
        // After the last element, the rest of the parent's text follows it.
        if (node->ordered == nullptr) {
            return velcor_xml_escape(txt + start, SIZE_MAX, &w->s, &w->len, &w->max, false);
        }
    }
    return true;
}

bool writeProcInsts(Writer* w, char marker)
{
    // Each entry has the target at [0], then its texts up to a null, then at k+1 a markers string
    // with one character per text.
    for (size_t i = 0; w->root->pi[i] != nullptr; ++i) {
        char** list = w->root->pi[i];
        size_t k = 1;
        while (list[k] != nullptr) {
            ++k;
        }
        const char* markers = list[k + 1];
        for (size_t j = 1; list[j] != nullptr; ++j) {
            // '<' picks instructions written before the root element and '>' those after it; any
            // other marker is written in neither pass.
            if (markers[j - 1] != marker) {
                continue;
            }
            const char* text = list[j];
            // The 7 extra bytes cover the longest framing ("\n<?", a blank, "?>") and the
            // terminator, and the newline goes on the side facing the root element.
            const bool ok = reserve(&w->s, w->len, &w->max, std::strlen(list[0]) + std::strlen(text) + 7) &&
                            append(&w->s, &w->len, &w->max, marker == '>' ? "\n<?" : "<?") &&
                            append(&w->s, &w->len, &w->max, list[0]) &&
                            append(&w->s, &w->len, &w->max, *text != '\0' ? " " : "") &&
                            append(&w->s, &w->len, &w->max, text) &&
                            append(&w->s, &w->len, &w->max, marker == '>' ? "?>" : "?>\n");
            if (!ok) {
                return false;
            }
        }
    }
    return true;
}

// A fresh flags text of one blank per attribute of list (count names and
// values), or null.
char* growFlags(const char* flags, size_t count)
{
    // count/2 is the number of existing attributes, so count 4 gives 4 bytes: two copied flags, a
    // blank for the new attribute and the terminator.
    char* grown = static_cast<char*>(std::malloc(count / 2 + 2));
    if (grown != nullptr) {
        std::memcpy(grown, flags, count / 2);
        grown[count / 2] = ' ';
        grown[count / 2 + 1] = '\0';
    }
    return grown;
}

// Group heads of the parent's children rebuilt from its ordered list: the
// first element of each name, in document order.
void relinkGroups(velcor_xml_node* parent)
{
    // tail is the last head found so far, and the chain of heads starts at parent->child, which is
    // first in order and so always a head.
    velcor_xml_node* tail = nullptr;
    for (velcor_xml_node* e = parent->child; e != nullptr; e = e->ordered) {
        bool grouped = false;
        // Scans the heads from the first up to tail, and with no tail yet the first element
        // becomes a head without a scan.
        for (velcor_xml_node* h = parent->child; tail != nullptr; h = h->sibling) {
            if (sameName(h, e)) {
                grouped = true;
                break;
            }
            if (h == tail) {
                break;
            }
        }
        // A later element of a name already seen is not a head and loses any sibling link.
        if (grouped) {
            e->sibling = nullptr;
            continue;
        }
        if (tail != nullptr) {
            tail->sibling = e;
        }
        e->sibling = nullptr;
        tail = e;
    }
}

}  // namespace

bool velcor_xml_escape(const char* s, size_t length, char** dst, size_t* len, size_t* max, bool attribute)
{
    // Stops after length characters or at the terminator, whichever comes first, and SIZE_MAX
    // means the whole string.
    for (size_t i = 0; i < length && s[i] != '\0'; ++i) {
        // Room for the longest piece and a terminator is made before each character, so the direct
        // byte store below stays inside the buffer.
        if (!reserve(dst, *len, max, 10)) {
            return false;
        }
        const char* piece = nullptr;
        char reference[8];
        switch (s[i]) {
        case '&':
            piece = "&amp;";
            break;
        case '<':
            piece = "&lt;";
            break;
        case '>':
            piece = "&gt;";
            break;
        // A carriage return is escaped everywhere, while a quote, newline or tab is escaped only
        // in attribute values, where they would end the value or turn into blanks.
        case '\r':
            piece = "&#xD;";
            break;
        case '"':
            piece = attribute ? "&quot;" : nullptr;
            break;
        case '\n':
            piece = attribute ? "&#xA;" : nullptr;
            break;
        case '\t':
            piece = attribute ? "&#x9;" : nullptr;
            break;
        default:
            // The reader turns every white-space character of an attribute
            // value into a blank, so the others go out as references.
            if (attribute && s[i] != ' ' && std::isspace(static_cast<unsigned char>(s[i])) != 0) {
                // For example, a vertical tab becomes "&#xB;".
                std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(s[i]));
                piece = reference;
            }
            break;
        }
        // A character with no reference is copied as it is, and the terminator is written again
        // after it.
        if (piece == nullptr) {
            (*dst)[(*len)++] = s[i];
            (*dst)[*len] = '\0';
        } else {
            append(dst, len, max, piece);
        }
    }
    // Fails only when the buffer cannot grow.
    return true;
}

velcor_xml_node* velcor_xml_set_text(velcor_xml_node* node, const char* text)
{
    if (node == nullptr) {
        return nullptr;
    }
    // Only text this node owns is freed. The new text is stored as given, not copied, and is
    // unowned until the flag is set again, for example with velcor_xml_set_flag.
    if (node->flags & VELCOR_XML_TEXT_ALLOCATED) {
        std::free(node->txt);
    }
    node->flags &= static_cast<uint16_t>(~VELCOR_XML_TEXT_ALLOCATED);
    // A null text becomes the empty literal.
    node->txt = const_cast<char*>(text != nullptr ? text : "");
    return node;
}

velcor_xml_node* velcor_xml_set_flag(velcor_xml_node* node, uint16_t bits)
{
    if (node == nullptr) {
        return nullptr;
    }
    // Bits are only added here and never cleared.
    node->flags |= bits;
    return node;
}

velcor_xml_node* velcor_xml_set_attr(velcor_xml_node* node, const char* name, const char* value)
{
    if (node == nullptr) {
        return nullptr;
    }
    // The ownership bit covers this one call, since it is read and cleared at once. When it is
    // set, the name and value are heap copies that this call takes over.
    const bool owned = (node->flags & VELCOR_XML_NEXT_ATTR_ALLOCATED) != 0;
    node->flags &= static_cast<uint16_t>(~VELCOR_XML_NEXT_ATTR_ALLOCATED);
    // Copies handed to a call that cannot keep them are released here.
    auto drop = [&](bool dropName) {
        if (owned) {
            if (dropName) {
                std::free(const_cast<char*>(name));
            }
            std::free(const_cast<char*>(value));
        }
    };
    // A null name changes nothing, but an owned value is still released.
    if (name == nullptr) {
        drop(false);
        return node;
    }
    size_t l = 0;
    // l ends at the pair with this name, or at the terminator if the name is absent.
    while (node->attr[l] != nullptr && std::strcmp(node->attr[l], name) != 0) {
        l += 2;
    }
    if (node->attr[l] == nullptr) {
        // Removing an attribute that is not there does nothing.
        if (value == nullptr) {
            drop(true);
            return node;
        }
        // velcor_xml_nil is the shared empty list, which has no flags text of its own and must not
        // be reallocated.
        const char* oldFlags = node->attr == velcor_xml_nil ? "" : node->attr[l + 1];
        char* flags = growFlags(oldFlags, l);
        char** list = node->attr == velcor_xml_nil ? nullptr : node->attr;
        // Four slots follow the l existing ones: name, value, terminator and flags text. If either
        // allocation fails, the node is left as it was and null is returned.
        list = flags == nullptr ? nullptr : static_cast<char**>(std::realloc(list, (l + 4) * sizeof(char*)));
        if (list == nullptr) {
            std::free(flags);
            drop(true);
            return nullptr;
        }
        if (node->attr != velcor_xml_nil) {
            // After realloc, the old flags text still sits just past the old terminator, and
            // growFlags has already copied it, so it is freed.
            std::free(list[l + 1]);
        }
        node->attr = list;
        list[l] = const_cast<char*>(name);
        list[l + 1] = nullptr;
        list[l + 2] = nullptr;
        list[l + 3] = flags;
        if (owned) {
            // The new attribute's flag byte stays the blank growFlags left, or marks the name as
            // owned.
            flags[l / 2] = VELCOR_XML_ATTR_NAME_ALLOCATED;
        }
    } else if (owned) {
        std::free(const_cast<char*>(name));  // the list keeps its own
    }

    size_t c = l;
    while (node->attr[c] != nullptr) {
        c += 2;
    }
    // The flags text sits right after the terminator.
    char* flags = node->attr[c + 1];
    // An owned old value is freed before it is replaced or removed.
    if (flags[l / 2] & VELCOR_XML_ATTR_VALUE_ALLOCATED) {
        std::free(node->attr[l + 1]);
    }
    if (owned) {
        flags[l / 2] = static_cast<char>(flags[l / 2] | VELCOR_XML_ATTR_VALUE_ALLOCATED);
    } else {
        flags[l / 2] = static_cast<char>(flags[l / 2] & ~VELCOR_XML_ATTR_VALUE_ALLOCATED);
    }
    if (value != nullptr) {
        node->attr[l + 1] = const_cast<char*>(value);
        return node;
    }
    // A null value removes an existing name, and the name is freed only if the list owns it.
    if (flags[l / 2] & VELCOR_XML_ATTR_NAME_ALLOCATED) {
        std::free(node->attr[l]);
    }
    // The following pairs, the terminator and the flags text move down one pair.
    std::memmove(node->attr + l, node->attr + l + 2, (c - l) * sizeof(char*));
    // Moves c/2 - l/2 bytes: the later flags and the terminator. With three attributes (c = 6) and
    // the second removed (l = 2), pointers 4..7 move to 2..5 and flag bytes 2..3 move to 1..2.
    std::memmove(flags + l / 2, flags + l / 2 + 1, c / 2 - l / 2);
    return node;
}

velcor_xml_node* velcor_xml_cut(velcor_xml_node* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    // The parent's child is the first element in document order, and ordered links all its
    // children in that order.
    velcor_xml_node* parent = node->parent;
    if (parent != nullptr) {
        if (parent->child == node) {
            parent->child = node->ordered;
        } else {
            velcor_xml_node* cur = parent->child;
            while (cur != nullptr && cur->ordered != node) {
                cur = cur->ordered;
            }
            if (cur != nullptr) {
                cur->ordered = node->ordered;
            }
        }
        // Within its name group the node's successor takes its place.
        for (velcor_xml_node* e = parent->child; e != nullptr; e = e->ordered) {
            // next is the following element of the same name.
            if (e->next == node) {
                e->next = node->next;
            }
        }
        // Sibling links are rebuilt rather than patched, because the cut node may have been the
        // head of its group.
        relinkGroups(parent);
    } else if (node->next != nullptr) {
        // With no parent, the node's next element of the same name takes over its sibling link.
        node->next->sibling = node->sibling;
    }
    // The parent and child pointers stay set, and only the links into the parent's lists are
    // cleared.
    node->next = node->sibling = node->ordered = nullptr;
    return node;
}

namespace {
char* toText(velcor_xml_node* node);
}  // namespace

char* velcor_xml_to_text(velcor_xml_node* node)
{
    // An allocation failure in the map, vector or set gives null, as a failed malloc does.
    try {
        return toText(node);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

char* toText(velcor_xml_node* node)
{
    Writer w{static_cast<char*>(std::malloc(kStep)), 0, kStep, nullptr, {}};
    if (w.s == nullptr) {
        return nullptr;
    }
    w.s[0] = '\0';
    // A null or nameless node gives an empty string that is still on the heap, so the caller frees
    // it the same way.
    if (node == nullptr || node->name == nullptr) {
        return w.s;
    }
    w.root = velcor_xml_root_of(node);
    // root->attr is a null-ended list of ATTLIST lists, each starting with its element name.
    for (size_t i = 0; w.root->attr[i] != nullptr; ++i) {
        w.defaults.try_emplace(w.root->attr[i][0], w.root->attr[i]);
    }
    velcor_xml_node* parent = node->parent;
    velcor_xml_node* ordered = node->ordered;
    // Instructions belong to the whole document, so they are written only when the node has no
    // parent.
    bool ok = parent != nullptr || writeProcInsts(&w, '<');
    // Detaching makes writeNodes write this node alone, without its siblings or the parent's text.
    // The links are put back right after, whether writing succeeded or not.
    node->parent = nullptr;
    node->ordered = nullptr;
    ok = ok && writeNodes(&w, node, 0);
    node->parent = parent;
    node->ordered = ordered;
    ok = ok && (parent != nullptr || writeProcInsts(&w, '>'));
    if (!ok) {
        std::free(w.s);
        return nullptr;
    }
    // Trims the capacity to the text, and if that fails the larger buffer is still valid and
    // returned.
    char* shrunk = static_cast<char*>(std::realloc(w.s, w.len + 1));
    return shrunk != nullptr ? shrunk : w.s;
}

}  // namespace
