/*
 * Builds, reads and frees the velcor_xml tree. A parent's children lie on three chains, all kept
 * sorted by off, their position in the parent's text: ordered in document order starting at
 * parent->child, sibling linking the first node of each name, and next linking the nodes of one
 * name. Lookups walk these chains and the document-wide entity, ATTLIST and instruction tables on
 * the root. velcor_xml_insert keeps the chains sorted, and velcor_xml_free walks ordered to
 * release nodes and, at the document node, the tables and buffers the root owns.
 */
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gateway/xml/velcor_xml_internal.h"

// A single null slot, so read as a list it is empty; the free routines skip it by comparing
// pointers.
char* velcor_xml_nil[1] = {nullptr};

namespace {

// The predefined entities; a new document's list starts with a copy of them.
const char* const kPredefinedEntities[] = {
    "lt;", "&#60;", "gt;", "&#62;", "quot;", "&#34;", "apos;", "&#39;", "amp;", "&#38;",
};
// Ten slots, or five name/value pairs; freeDocumentState starts after them because they are static
// strings.
constexpr size_t kPredefinedCount = sizeof kPredefinedEntities / sizeof kPredefinedEntities[0];

// Two unnamed nodes count as having the same name, but an unnamed node never matches a named one.
bool sameName(const velcor_xml_node* a, const velcor_xml_node* b)
{
    if (a->name == nullptr || b->name == nullptr) {
        return a->name == b->name;
    }
    return std::strcmp(a->name, b->name) == 0;
}

// attr holds names and values alternately up to a null, then a flags string with one byte per pair
// telling whether the name or the value was allocated.
void freeAttributes(char** attr)
{
    if (attr == nullptr || attr == velcor_xml_nil) {
        return;
    }
    size_t i = 0;
    while (attr[i] != nullptr) {
        i += 2;
    }
    const char* flags = attr[i + 1];
    for (size_t j = 0; j < i; j += 2) {
        if (flags[j / 2] & VELCOR_XML_ATTR_NAME_ALLOCATED) {
            std::free(attr[j]);
        }
        if (flags[j / 2] & VELCOR_XML_ATTR_VALUE_ALLOCATED) {
            std::free(attr[j + 1]);
        }
    }
    std::free(attr[i + 1]);
    std::free(attr);
}

void freeDocumentState(velcor_xml_root* root)
{
    if (root->ent != nullptr) {
        // Only entities added after the predefined ones are examined, and only their values
        // outside the parsed text are freed.
        for (size_t i = kPredefinedCount; root->ent[i] != nullptr; i += 2) {
            if (velcor_xml_outside_text(root, root->ent[i + 1])) {
                std::free(root->ent[i + 1]);
            }
        }
        std::free(root->ent);
    }
    if (root->attr != nullptr && root->attr != reinterpret_cast<char***>(velcor_xml_nil)) {
        // Each ATTLIST list holds the element name at slot 0, then triples from slot 1 whose
        // second member is the default; defaults that point into the text are left alone.
        for (size_t i = 0; root->attr[i] != nullptr; ++i) {
            char** a = root->attr[i];
            for (size_t j = 1; a[j] != nullptr; j += 3) {
                if (a[j + 1] != nullptr && velcor_xml_outside_text(root, a[j + 1])) {
                    std::free(a[j + 1]);
                }
            }
            std::free(a);
        }
        std::free(root->attr);
    }
    if (root->pi != nullptr && root->pi != reinterpret_cast<char***>(velcor_xml_nil)) {
        for (size_t i = 0; root->pi[i] != nullptr; ++i) {
            // An instruction list ends with a null and one more pointer after it, which is freed
            // along with the list.
            size_t j = 1;
            while (root->pi[i][j] != nullptr) {
                ++j;
            }
            std::free(root->pi[i][j + 1]);
            std::free(root->pi[i]);
        }
        std::free(root->pi);
    }
    // A buffer_len of -1 marks a malloc'd buffer and a positive value a mapping of that length; 0
    // leaves the buffer to the caller.
    if (root->buffer_len == -1) {
        std::free(root->buffer);
    } else if (root->buffer_len > 0) {
        munmap(root->buffer, static_cast<size_t>(root->buffer_len));
    }
    std::free(root->utf8);
}

// One node and its subtree; the caller walks the ordered list, so the
// recursion goes only as deep as the elements nest.
void freeNode(velcor_xml_node* node)
{
    velcor_xml_node* child = node->child;
    while (child != nullptr) {
        velcor_xml_node* following = child->ordered;
        freeNode(child);
        child = following;
    }
    // Only the document node has no parent, and it owns the document-wide tables.
    if (node->parent == nullptr) {
        freeDocumentState(reinterpret_cast<velcor_xml_root*>(node));
    }
    freeAttributes(node->attr);
    if (node->flags & VELCOR_XML_TEXT_ALLOCATED) {
        std::free(node->txt);
    }
    if (node->flags & VELCOR_XML_NAME_ALLOCATED) {
        std::free(node->name);
    }
    std::free(node);
}

}  // namespace

bool velcor_xml_outside_text(const velcor_xml_root* root, const char* s)
{
    // Pointers from start through end, end included, count as inside the text.
    const auto p = reinterpret_cast<uintptr_t>(s);
    return p < reinterpret_cast<uintptr_t>(root->start) || p > reinterpret_cast<uintptr_t>(root->end);
}

velcor_xml_root* velcor_xml_root_of(velcor_xml_node* node)
{
    while (node->parent != nullptr) {
        node = node->parent;
    }
    return reinterpret_cast<velcor_xml_root*>(node);
}

char** velcor_xml_attr_defaults(velcor_xml_root* root, const char* element)
{
    if (element == nullptr) {
        return nullptr;
    }
    // A linear search of the ATTLIST lists by the element name at slot 0; when there are none,
    // root->attr is velcor_xml_nil and the loop ends at once.
    for (size_t i = 0; root->attr[i] != nullptr; ++i) {
        if (std::strcmp(root->attr[i][0], element) == 0) {
            return root->attr[i];
        }
    }
    return nullptr;
}

const char* velcor_xml_error(velcor_xml_node* node)
{
    return node == nullptr ? "" : velcor_xml_root_of(node)->err;
}

velcor_xml_node* velcor_xml_child(velcor_xml_node* node, const char* name)
{
    if (node == nullptr || name == nullptr) {
        return nullptr;
    }
    velcor_xml_node* group = node->child;
    // Walks only the group heads, so the result is the first element of that name;
    // velcor_xml_index reaches the later ones.
    while (group != nullptr && (group->name == nullptr || std::strcmp(group->name, name) != 0)) {
        group = group->sibling;
    }
    return group;
}

velcor_xml_node* velcor_xml_index(velcor_xml_node* node, int n)
{
    // Follows next n times: velcor_xml_index(head, 2) gives the third node of the name, and null
    // when the group is shorter or n is negative.
    for (; node != nullptr && n > 0; --n) {
        node = node->next;
    }
    return n < 0 ? nullptr : node;
}

velcor_xml_node* velcor_xml_get_va(velcor_xml_node* node, va_list ap)
{
    // Reads (name, index) pairs until a null or empty name, so get(doc, "a", 1, "b", 0, nullptr)
    // gives the first b in the second a; a negative index stops there with the group head and
    // reads no further.
    for (;;) {
        const char* name = va_arg(ap, const char*);
        if (name == nullptr || *name == '\0') {
            return node;
        }
        const int index = va_arg(ap, int);
        node = velcor_xml_child(node, name);
        if (index < 0) {
            return node;
        }
        node = velcor_xml_index(node, index);
    }
}

velcor_xml_node* velcor_xml_get(velcor_xml_node* node, ...)
{
    va_list ap;
    va_start(ap, node);
    velcor_xml_node* found = velcor_xml_get_va(node, ap);
    va_end(ap);
    return found;
}

const char* velcor_xml_attr(velcor_xml_node* node, const char* name)
{
    if (node == nullptr || node->attr == nullptr || name == nullptr) {
        return nullptr;
    }
    // The element's own attributes come first; only when none matches are the ATTLIST defaults for
    // its name consulted.
    for (size_t i = 0; node->attr[i] != nullptr; i += 2) {
        if (std::strcmp(node->attr[i], name) == 0) {
            return node->attr[i + 1];
        }
    }
    char** defaults = velcor_xml_attr_defaults(velcor_xml_root_of(node), node->name);
    if (defaults == nullptr) {
        return nullptr;
    }
    // Defaults are triples from slot 1 with the attribute name first and its default second, and a
    // null default gives null.
    for (size_t j = 1; defaults[j] != nullptr; j += 3) {
        if (std::strcmp(defaults[j], name) == 0) {
            return defaults[j + 1];
        }
    }
    return nullptr;
}

const char** velcor_xml_proc_insts(velcor_xml_node* node, const char* target)
{
    if (node == nullptr || target == nullptr) {
        return const_cast<const char**>(velcor_xml_nil);
    }
    velcor_xml_root* root = velcor_xml_root_of(node);
    // Each instruction list starts with its target; the caller gets the entries after it, ending
    // in a null, or the empty nil list.
    for (size_t i = 0; root->pi[i] != nullptr; ++i) {
        if (std::strcmp(root->pi[i][0], target) == 0) {
            return const_cast<const char**>(root->pi[i] + 1);
        }
    }
    return const_cast<const char**>(velcor_xml_nil);
}

velcor_xml_node* velcor_xml_new(const char* name)
{
    // calloc zeroes every other field, so depth, buffer_len and all the chains start empty.
    auto* root = static_cast<velcor_xml_root*>(std::calloc(1, sizeof(velcor_xml_root)));
    if (root == nullptr) {
        return nullptr;
    }
    root->ent = static_cast<char**>(std::malloc((kPredefinedCount + 1) * sizeof(char*)));
    if (root->ent == nullptr) {
        std::free(root);
        return nullptr;
    }
    for (size_t i = 0; i < kPredefinedCount; ++i) {
        root->ent[i] = const_cast<char*>(kPredefinedEntities[i]);
    }
    root->ent[kPredefinedCount] = nullptr;
    // The name is stored, not copied; a null name makes the node a placeholder that the parser's
    // first start tag names.
    root->xml.name = const_cast<char*>(name);
    root->xml.txt = const_cast<char*>("");
    root->xml.attr = velcor_xml_nil;
    root->attr = reinterpret_cast<char***>(velcor_xml_nil);
    root->pi = reinterpret_cast<char***>(velcor_xml_nil);
    // cur starts at the document node, so the parser's first openTag lands on it.
    root->cur = &root->xml;
    return &root->xml;
}

velcor_xml_node* velcor_xml_add_child(velcor_xml_node* parent, const char* name, uint32_t offset)
{
    if (parent == nullptr) {
        return nullptr;
    }
    auto* node = static_cast<velcor_xml_node*>(std::calloc(1, sizeof(velcor_xml_node)));
    if (node == nullptr) {
        return nullptr;
    }
    node->name = const_cast<char*>(name);
    node->attr = velcor_xml_nil;
    node->txt = const_cast<char*>("");
    return velcor_xml_insert(node, parent, offset);
}

velcor_xml_node* velcor_xml_insert(velcor_xml_node* node, velcor_xml_node* parent, uint32_t offset)
{
    // Any chains the node carried are dropped before it is linked under the parent at offset.
    node->next = node->sibling = node->ordered = nullptr;
    node->off = offset;
    node->parent = parent;
    velcor_xml_node* head = parent->child;
    if (head == nullptr) {
        parent->child = node;
        return node;
    }

    // The ordered chain stays sorted by off, and a new node goes after every node with an equal
    // offset: with offsets 0, 4, 4, a new 4 becomes the fourth child.
    if (head->off <= offset) {
        velcor_xml_node* cur = head;
        while (cur->ordered != nullptr && cur->ordered->off <= offset) {
            cur = cur->ordered;
        }
        node->ordered = cur->ordered;
        cur->ordered = node;
    } else {
        node->ordered = head;
        parent->child = node;
    }

    // The group heads, chained through sibling, start at the old first child.
    velcor_xml_node* chain = head;
    velcor_xml_node** link = &chain;
    while (*link != nullptr && !sameName(*link, node)) {
        link = &(*link)->sibling;
    }
    velcor_xml_node* group = *link;
    // When the group head is at or before offset, the node goes into the group's next chain after
    // the last member with off <= offset.
    if (group != nullptr && group->off <= offset) {
        velcor_xml_node* cur = group;
        while (cur->next != nullptr && cur->next->off <= offset) {
            cur = cur->next;
        }
        node->next = cur->next;
        cur->next = node;
        return node;
    }
    // The node heads its group: the former head leaves the chain (even when
    // it was the parent's first child) and follows the node through next.
    if (group != nullptr) {
        *link = group->sibling;
        group->sibling = nullptr;
    }
    node->next = group;
    link = &chain;
    // The new head goes into the sibling chain before the first head with a larger offset; when
    // that is the very start, only the local chain changes, but parent->child was already set to
    // the node above.
    while (*link != nullptr && (*link)->off <= offset) {
        link = &(*link)->sibling;
    }
    node->sibling = *link;
    *link = node;
    return node;
}

void velcor_xml_free(velcor_xml_node* node)
{
    // Frees the node and every node after it on the ordered chain, each with its subtree.
    while (node != nullptr) {
        velcor_xml_node* following = node->ordered;
        freeNode(node);
        node = following;
    }
}
