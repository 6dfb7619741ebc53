#ifndef ZN_GATEWAY_XML_VELCOR_XML_DTD_H
#define ZN_GATEWAY_XML_VELCOR_XML_DTD_H

#include <cstddef>

#include "gateway/xml/velcor_xml.h"

// The internal DTD subset (len bytes at s, zero-terminated here): ENTITY
// declarations join the document's entity list, ATTLIST declarations give
// attribute types and defaults, processing instructions are recorded. False
// when an error was set.
bool velcor_xml_internal_dtd(velcor_xml_root* root, char* s, size_t len);

// Records the processing instruction of len bytes at s (zero-terminated
// here): target, blanks, instruction text. "xml" only sets the standalone
// flag.
void velcor_xml_proc_inst(velcor_xml_root* root, char* s, size_t len);

#endif
