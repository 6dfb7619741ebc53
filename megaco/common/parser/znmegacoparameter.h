/*
 * Declares a Megaco parameter value, which is a relation tag plus a vector of texts, and a named
 * parameter that pairs a package item with such a value. The constructors build a value from one
 * text, from a range, as an empty list with a given relation, or from a text with a chosen
 * relation, and each has a form that takes an explicit allocator. Accessors read the tag, the
 * single text, the range ends, or list entries by index, while AddToList, And and Or add texts.
 * The parameter list copies and destroys values through ConstructCopy and Destruct.
 */
#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARAMETER_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARAMETER_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znstring.h"
#include "megaco/common/parser/znmegacovalues.h"

// Parameter values with their relation, named parameters, and the ordered
// parameter list keyed by package item that events, signals and most
// descriptors carry.

enum ZnRelation : uint32_t {
    ZN_RELATION_EQUAL = 0,   // one text
    ZN_RELATION_LESS = 1,    // one text
    ZN_RELATION_GREATER = 2, // one text
    ZN_RELATION_UNEQUAL = 3, // one text
    ZN_RELATION_AND = 4,     // all of the texts
    ZN_RELATION_OR = 5,      // one of the texts
    ZN_RELATION_RANGE = 6,   // minimum, maximum
};

// The type field says how values is read: one text at index 0 for the equality and inequality
// relations, two ends for a range, or any number for And and Or. The list code compares
// values.allocator with its own map's allocator before it takes the texts over.
struct ZnMegacoParameterValue {
    ZnRelation type;
    _ZnVectorZnString values;
};

ZnMegacoParameterValue* znMegacoParameterValueConstruct(ZnMegacoParameterValue* v, const char* text);
ZnMegacoParameterValue* znMegacoParameterValueConstructA(ZnMegacoParameterValue* v, const char* text,
                                                         ZnAlloc* alloc);
ZnMegacoParameterValue* znMegacoParameterValueConstructRange(ZnMegacoParameterValue* v, const char* min,
                                                             const char* max);
ZnMegacoParameterValue* znMegacoParameterValueConstructRangeA(ZnMegacoParameterValue* v, const char* min,
                                                              const char* max, ZnAlloc* alloc);
ZnMegacoParameterValue* znMegacoParameterValueConstructList(ZnMegacoParameterValue* v, ZnRelation type);
ZnMegacoParameterValue* znMegacoParameterValueConstructListA(ZnMegacoParameterValue* v, ZnRelation type,
                                                             ZnAlloc* alloc);
ZnMegacoParameterValue* znMegacoParameterValueConstructSpecial(ZnMegacoParameterValue* v, const char* text,
                                                               ZnRelation type);
ZnMegacoParameterValue* znMegacoParameterValueConstructSpecialA(ZnMegacoParameterValue* v, const char* text,
                                                                ZnRelation type, ZnAlloc* alloc);
// The parameter list's key and value copy hooks treat a null return as a failed copy.
ZnMegacoParameterValue* znMegacoParameterValueConstructCopy(ZnMegacoParameterValue* v,
                                                            const ZnMegacoParameterValue* src, ZnAlloc* alloc);
void znMegacoParameterValueDestruct(ZnMegacoParameterValue* v);
// The list merge uses this to overwrite a stored value with an incoming one when their relations
// cannot be combined.
ZnMegacoParameterValue* znMegacoParameterValueCopy(ZnMegacoParameterValue* v, const ZnMegacoParameterValue* src);
void znMegacoParameterValueAddToList(ZnMegacoParameterValue* v, const char* text);
// Merging two lists adds each incoming text through this call, so a text already present is not
// added a second time.
void znMegacoParameterValueAddToListUnique(ZnMegacoParameterValue* v, const char* text);
void znMegacoParameterValueAnd(ZnMegacoParameterValue* v, const char* text);
void znMegacoParameterValueOr(ZnMegacoParameterValue* v, const char* text);
ZnRelation znMegacoParameterValueGetType(const ZnMegacoParameterValue* v);
const char* znMegacoParameterValueGetValue(const ZnMegacoParameterValue* v);
const char* znMegacoParameterValueGetRangeMin(const ZnMegacoParameterValue* v);
const char* znMegacoParameterValueGetRangeMax(const ZnMegacoParameterValue* v);
uint32_t znMegacoParameterValueGetListSize(const ZnMegacoParameterValue* v);
const char* znMegacoParameterValueGetListValue(const ZnMegacoParameterValue* v, uint32_t i);

// Pairs a package-qualified name with its value. The descriptor models keep such pairs in ordered
// parameter lists.
struct ZnMegacoParameter {
    ZnMegacoPackageItem name;
    ZnMegacoParameterValue value;
};

ZnMegacoParameter* znMegacoParameterConstruct(ZnMegacoParameter* p, const ZnMegacoPackageItem* name,
                                              const ZnMegacoParameterValue* value);
ZnMegacoParameter* znMegacoParameterConstructA(ZnMegacoParameter* p, const ZnMegacoPackageItem* name,
                                               const ZnMegacoParameterValue* value, ZnAlloc* alloc);
ZnMegacoParameter* znMegacoParameterConstructCopy(ZnMegacoParameter* p, const ZnMegacoParameter* src,
                                                  ZnAlloc* alloc);
void znMegacoParameterDestruct(ZnMegacoParameter* p);
ZnMegacoParameter* znMegacoParameterCopy(ZnMegacoParameter* p, const ZnMegacoParameter* src);
ZnMegacoPackageItem* znMegacoParameterGetName(const ZnMegacoParameter* p);
ZnMegacoParameterValue* znMegacoParameterGetValue(const ZnMegacoParameter* p);

#endif
