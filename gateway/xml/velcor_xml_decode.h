#ifndef ZN_GATEWAY_XML_VELCOR_XML_DECODE_H
#define ZN_GATEWAY_XML_VELCOR_XML_DECODE_H

#include <cstddef>
#include <cstdint>

#include "gateway/xml/velcor_xml.h"
#include "gateway/xml/velcor_xml_index.h"

// Reference and white-space decoding of texts found by the parser, and the
// error reporting the parser's pieces share.

enum class VelcorXmlDecode : char {
    text = '&',            // element content
    cdata_attr = ' ',      // attribute value of type CDATA (or undeclared)
    other_attr = '*',      // attribute value of any other declared type
    entity_value = '%',    // value in an ENTITY declaration
    cdata_section = 'c',   // line ends only
};

// Number of (name, value) entries at the head of every entity list that
// cost nothing to expand.
constexpr size_t VELCOR_XML_PREDEFINED_ENTITIES = 5;

// Decodes the zero-terminated text s in place, or into an allocated copy
// when an entity reference is expanded; *allocated tells which. Entities are
// looked up in ent (through its index), whose first `free_entries` entries
// are not charged against the document's expansion budget. Null after an
// error was set on the document.
char* velcor_xml_decode(velcor_xml_root* root, char* s, char** ent, const VelcorXmlEntities* index,
                        size_t free_entries, VelcorXmlDecode kind, bool* allocated);

// True when value refers, directly or through the entities of ent, to the
// entity called name (with its ';'); marker is '&' or '%'. Sets "out of
// memory" and answers true when it cannot check.
bool velcor_xml_refers_to(velcor_xml_root* root, const char* name, const char* value, char** ent,
                          const VelcorXmlEntities* index, char marker);

// The index in ent of the first entity whose name (with its ';') begins the
// text, or -1.
long velcor_xml_find_entity(char** ent, const VelcorXmlEntities* index, const char* text);

// Adds (name, value) to the entity list and its index; false when memory
// ran out.
bool velcor_xml_add_entity(char*** ent, VelcorXmlEntities* index, char* name, char* value);

// Records the first error of a parse: "[error near line %d]: " and the
// message formatted with its arguments, line counted up to position.
// Returns the document as a node.
velcor_xml_node* velcor_xml_set_error(velcor_xml_root* root, const char* position, const char* message, ...)
    __attribute__((format(printf, 3, 4)));

// The UTF-8 form of code point c in out (room for 4 bytes); its length.
size_t velcor_xml_utf8(uint32_t c, char* out);

#endif
