#ifndef ZN_GATEWAY_XML_VELCOR_XML_INTERNAL_H
#define ZN_GATEWAY_XML_VELCOR_XML_INTERNAL_H

#include "gateway/xml/velcor_xml.h"

// What the parser, the tree operations and the writer share.

// The attribute list of every element without attributes, and the empty
// attribute-default and instruction tables; never freed.
extern char* velcor_xml_nil[1];

// The document a node belongs to: the root of its tree.
velcor_xml_root* velcor_xml_root_of(velcor_xml_node* node);

// The ATTLIST entries of an element name, or null.
char** velcor_xml_attr_defaults(velcor_xml_root* root, const char* element);

// True when the text was allocated rather than lying inside the parsed text.
bool velcor_xml_outside_text(const velcor_xml_root* root, const char* s);

// Escaped copy of s (up to a zero byte or length bytes) appended at *dst;
// *dst, *len and *max describe a growable malloc'd buffer. False when it
// could not grow.
bool velcor_xml_escape(const char* s, size_t length, char** dst, size_t* len, size_t* max, bool attribute);

#endif
