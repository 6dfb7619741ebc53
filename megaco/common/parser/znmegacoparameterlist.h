#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARAMETERLIST_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARAMETERLIST_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znmap.h"
#include "megaco/common/parser/znmegacoparameter.h"
#include "megaco/common/parser/znmegacovalues.h"

// The ordered map from package item to parameter value: the property or
// parameter list of events, signals, termination state, LocalControl, modem,
// service change and statistics. Entries stay in key order; a key occurs once.
struct ZnMegacoParameterList {
    ZnMap map;
};

// The map's type table and the hooks in it.
extern const ZnMapTypeInfo znMegacoParameterListTypeInfo;
int znMegacoParameterListKeyConstructCopy(void* key, const void* source, ZnAlloc* alloc);
int znMegacoParameterListValueConstructCopy(void* value, const void* source, ZnAlloc* alloc);
void znMegacoParameterListKeyDestruct(void* key);
void znMegacoParameterListValueDestruct(void* value, const ZnMapTypeInfo* info);
int znMegacoParameterListKeyLess(const void* a, const void* b);
int znMegacoParameterListKeyEqual(const void* a, const void* b);

// The typed map instance: _ZnMapZnMegacoPackageItemZnMegacoParameterValue<Op>.
ZN_MAP_DECLARE(ZnMegacoPackageItemZnMegacoParameterValue, ZnMegacoPackageItem, ZnMegacoParameterValue,
               znMegacoParameterListTypeInfo)

ZnMegacoParameterList* znMegacoParameterListConstruct(ZnMegacoParameterList* l);
ZnMegacoParameterList* znMegacoParameterListConstructA(ZnMegacoParameterList* l, ZnAlloc* alloc);
ZnMegacoParameterList* znMegacoParameterListConstructCopy(ZnMegacoParameterList* l, const ZnMegacoParameterList* src,
                                                          ZnAlloc* alloc);
void znMegacoParameterListDestruct(ZnMegacoParameterList* l);
ZnMegacoParameterList* znMegacoParameterListCopy(ZnMegacoParameterList* l, const ZnMegacoParameterList* src);
void znMegacoParameterListSet(ZnMegacoParameterList* l, const ZnMegacoPackageItem* name,
                              const ZnMegacoParameterValue* value);
// The same, taking value over without copying its texts: value is left raw
// (nothing to destruct).
void znMegacoParameterListSetMove(ZnMegacoParameterList* l, const ZnMegacoPackageItem* name,
                                  ZnMegacoParameterValue* value);
void znMegacoParameterListSetByName(ZnMegacoParameterList* l, const char* name, const ZnMegacoParameterValue* value);
ZnMegacoParameterValue* znMegacoParameterListGet(const ZnMegacoParameterList* l, const ZnMegacoPackageItem* name);
ZnMegacoParameterValue* znMegacoParameterListGetByName(const ZnMegacoParameterList* l, const char* name);
void znMegacoParameterListAnd(ZnMegacoParameterList* l, const ZnMegacoPackageItem* name, const char* text);
void znMegacoParameterListOr(ZnMegacoParameterList* l, const ZnMegacoPackageItem* name, const char* text);
void znMegacoParameterListMerge(ZnMegacoParameterList* target, const ZnMegacoParameterList* source);
void znMegacoParameterListMergeOne(const ZnMegacoPackageItem* name, const ZnMegacoParameterValue* value,
                                   ZnMegacoParameterList* target);
uint32_t znMegacoParameterListGetSize(const ZnMegacoParameterList* l);
int znMegacoParameterListIsEmpty(const ZnMegacoParameterList* l);
typedef int (*ZnMegacoParameterListForEachFn)(const ZnMegacoPackageItem* name, ZnMegacoParameterValue* value,
                                               void* data);
void znMegacoParameterListForEach(const ZnMegacoParameterList* l, ZnMegacoParameterListForEachFn fn, void* data);

#endif
