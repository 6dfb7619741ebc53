#ifndef ZN_GATEWAY_XML_VELCOR_XML_INDEX_H
#define ZN_GATEWAY_XML_VELCOR_XML_INDEX_H

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gateway/xml/velcor_xml.h"

// What one parse keeps beside the document so that every lookup and append
// takes constant time however many elements, names, declarations and
// instructions the text holds: the document's own tables stay as they are.
// Names are views into the parsed text, which outlives the parse.

struct VelcorXmlNameHash {
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A null-terminated pointer list grown by doubling: its length and room.
struct VelcorXmlListSize {
    size_t used = 0;  // entries before the null
    size_t room = 0;  // entries allocated
};

// An entity list ((name with ';', value) pairs, null-terminated) and the
// place of the first entity of each name.
struct VelcorXmlEntities {
    VelcorXmlListSize size;
    std::unordered_map<std::string_view, long, VelcorXmlNameHash> first;
    // A name with a ';' before its end: such a list is searched in order.
    bool irregular = false;
};

struct VelcorXmlIndex {
    // The document's general entities and the parameter entities of the
    // internal subset being read.
    VelcorXmlEntities general;
    VelcorXmlEntities parameters;

    // ATTLIST lists by element name: their place in the document's table.
    std::unordered_map<std::string_view, size_t, VelcorXmlNameHash> attlists;
    VelcorXmlListSize attlistTable;
    std::vector<VelcorXmlListSize> attlistSizes;
    // The type of the first declaration of each (element, attribute), as
    // "element\0attribute".
    std::unordered_map<std::string, const char*> attributeTypes;
    // Processing instructions by target: their place in the document's table.
    std::unordered_map<std::string_view, size_t, VelcorXmlNameHash> targets;
    VelcorXmlListSize targetTable;
    std::vector<VelcorXmlListSize> targetSizes;
    std::vector<VelcorXmlListSize> markerSizes;
};

// Grows a null-terminated list of T* (with extra trailing slots) to hold one
// more entry; false when memory ran out.
template <typename T>
bool velcor_xml_list_grow(T** list, VelcorXmlListSize* size, size_t extra)
{
    if (size->used + 1 + extra <= size->room) {
        return true;
    }
    const size_t room = (size->used + 1 + extra) * 2;
    T* grown = static_cast<T*>(std::realloc(*list, room * sizeof(T)));
    if (grown == nullptr) {
        return false;
    }
    *list = grown;
    size->room = room;
    return true;
}

#endif
