#ifndef ZN_GATEWAY_XML_VELCOR_XML_H
#define ZN_GATEWAY_XML_VELCOR_XML_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>

// The gateway's small XML component: an in-place parser that builds a tree
// pointing into the parsed buffer, path queries, tree editing and a writer.
// It stands on the C library alone; every string it allocates comes from
// malloc and is released with free.

// Node flags.
constexpr uint16_t VELCOR_XML_NAME_ALLOCATED = 0x80;
constexpr uint16_t VELCOR_XML_TEXT_ALLOCATED = 0x40;
constexpr uint16_t VELCOR_XML_NEXT_ATTR_ALLOCATED = 0x20;

// Per-attribute bits in an attribute list's flags text.
constexpr char VELCOR_XML_ATTR_NAME_ALLOCATED = static_cast<char>(0x80);
constexpr char VELCOR_XML_ATTR_VALUE_ALLOCATED = 0x40;

constexpr size_t VELCOR_XML_ERROR_SIZE = 128;

// Limits on what a document may ask of the parser.
constexpr int VELCOR_XML_DEPTH_MAX = 256;                     // element nesting
constexpr size_t VELCOR_XML_EXPANSION_MAX = 1024 * 1024;      // bytes that declared entities add
constexpr size_t VELCOR_XML_INPUT_MAX = 16 * 1024 * 1024;     // bytes read from a file or stream

struct velcor_xml_node {
    char* name;
    // name, value, name, value, ..., null, then one flags character per attribute
    char** attr;
    char* txt;
    uint32_t off;              // position within the parent's text
    velcor_xml_node* next;     // next element of the same name in the same parent
    velcor_xml_node* sibling;  // first element of the next name group
    velcor_xml_node* ordered;  // next element in document order
    velcor_xml_node* child;
    velcor_xml_node* parent;
    uint16_t flags;
};

struct velcor_xml_root {
    velcor_xml_node xml;  // first, so a document is handed about as a node
    velcor_xml_node* cur;
    char* buffer;
    ssize_t buffer_len;   // -1 allocated, > 0 mapped length, 0 owned by the caller
    char* utf8;           // made from UTF-16 input
    char* start;
    char* end;
    char** ent;           // entity name with ';', value, ...; null-terminated
    char*** attr;         // per element: element name, then (name, default, type) triples, null
    char*** pi;           // per target: target, texts..., null, marker text ('<' or '>' each)
    int depth;            // open elements while parsing
    size_t expanded;      // bytes declared entities have added so far
    short standalone;
    char err[VELCOR_XML_ERROR_SIZE];
};

static_assert(offsetof(velcor_xml_root, xml) == 0, "a document begins with its root node");

// Parsing.
velcor_xml_node* velcor_xml_parse_file(const char* path);
// As velcor_xml_parse_file, for a file whose status passes accept first; a
// link is followed, and the status is the opened descriptor's, so the file
// parsed is the file checked.
velcor_xml_node* velcor_xml_parse_file_checked(const char* path, bool (*accept)(const struct stat* st, void* data),
                                               void* data);
velcor_xml_node* velcor_xml_parse_descriptor(int fd);
velcor_xml_node* velcor_xml_parse_stream(FILE* stream);
velcor_xml_node* velcor_xml_parse_text(char* text, size_t length);

// Queries.
const char* velcor_xml_error(velcor_xml_node* node);
velcor_xml_node* velcor_xml_child(velcor_xml_node* node, const char* name);
velcor_xml_node* velcor_xml_index(velcor_xml_node* node, int n);
velcor_xml_node* velcor_xml_get(velcor_xml_node* node, ...);
velcor_xml_node* velcor_xml_get_va(velcor_xml_node* node, va_list ap);
const char* velcor_xml_attr(velcor_xml_node* node, const char* name);
const char** velcor_xml_proc_insts(velcor_xml_node* node, const char* target);

// Building and releasing.
velcor_xml_node* velcor_xml_new(const char* name);
velcor_xml_node* velcor_xml_add_child(velcor_xml_node* parent, const char* name, uint32_t offset);
velcor_xml_node* velcor_xml_insert(velcor_xml_node* node, velcor_xml_node* parent, uint32_t offset);
void velcor_xml_free(velcor_xml_node* node);

// Editing and writing.
velcor_xml_node* velcor_xml_set_text(velcor_xml_node* node, const char* text);
velcor_xml_node* velcor_xml_set_attr(velcor_xml_node* node, const char* name, const char* value);
velcor_xml_node* velcor_xml_set_flag(velcor_xml_node* node, uint16_t bits);
velcor_xml_node* velcor_xml_cut(velcor_xml_node* node);
char* velcor_xml_to_text(velcor_xml_node* node);

#endif
