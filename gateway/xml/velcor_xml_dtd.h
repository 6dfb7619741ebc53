#ifndef ZN_GATEWAY_XML_VELCOR_XML_DTD_H
#define ZN_GATEWAY_XML_VELCOR_XML_DTD_H

#include <cstddef>

#include "gateway/xml/velcor_xml.h"
#include "gateway/xml/velcor_xml_index.h"

// The internal DTD subset (len bytes at s, zero-terminated here): ENTITY
// declarations join the document's entity list, ATTLIST declarations give
// attribute types and defaults, processing instructions are recorded. False
// when an error was set.
bool velcor_xml_internal_dtd(velcor_xml_root* root, char* s, size_t len, VelcorXmlIndex* index);

// Records the processing instruction of len bytes at s (zero-terminated
// here): target, blanks, instruction text. "xml" only sets the standalone
// flag.
void velcor_xml_proc_inst(velcor_xml_root* root, char* s, size_t len, VelcorXmlIndex* index);

// The type of the first ATTLIST declaration of the element's attribute
// (" " for CDATA), or null when none declared it.
const char* velcor_xml_attr_type(VelcorXmlIndex* index, const char* element, const char* attribute);

#endif
