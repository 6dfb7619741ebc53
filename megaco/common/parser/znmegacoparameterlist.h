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

// The typed map instance: one thin function per map operation.
#define ZN_PARAMETER_MAP(Op) _ZnMapZnMegacoPackageItemZnMegacoParameterValue##Op
inline ZnMap* ZN_PARAMETER_MAP(Construct)(ZnMap* map, ZnAlloc* alloc)
{
    return znMapConstruct(map, alloc, &znMegacoParameterListTypeInfo);
}
inline ZnMegacoParameterValue* ZN_PARAMETER_MAP(SetValue)(ZnMap* map, const ZnMegacoPackageItem* key,
                                                          const ZnMegacoParameterValue* value)
{
    return static_cast<ZnMegacoParameterValue*>(znMapSetValue(map, key, value));
}
inline ZnMegacoParameterValue* ZN_PARAMETER_MAP(Find)(const ZnMap* map, const ZnMegacoPackageItem* key)
{
    return static_cast<ZnMegacoParameterValue*>(znMapFind(map, key));
}
inline ZnMegacoParameterValue* ZN_PARAMETER_MAP(GetValue)(ZnMap* map, const ZnMegacoPackageItem* key)
{
    return static_cast<ZnMegacoParameterValue*>(znMapGetValue(map, key));
}
inline void ZN_PARAMETER_MAP(Remove)(ZnMap* map, const ZnMegacoPackageItem* key)
{
    znMapRemove(map, key);
}
inline ZnMapNode* ZN_PARAMETER_MAP(Begin)(const ZnMap* map)
{
    return znMapBegin(map);
}
inline ZnMapNode* ZN_PARAMETER_MAP(End)(const ZnMap* map)
{
    return znMapEnd(map);
}
inline ZnMapNode* ZN_PARAMETER_MAP(RevBegin)(const ZnMap* map)
{
    return znMapRevBegin(map);
}
inline ZnMapNode* ZN_PARAMETER_MAP(RevEnd)(const ZnMap* map)
{
    return znMapRevEnd(map);
}
inline ZnMegacoPackageItem* ZN_PARAMETER_MAP(IterKey)(const ZnMapNode* node)
{
    return static_cast<ZnMegacoPackageItem*>(znMapIterKey(node));
}
inline ZnMegacoParameterValue* ZN_PARAMETER_MAP(IterValue)(const ZnMapNode* node)
{
    return static_cast<ZnMegacoParameterValue*>(znMapIterValue(node, &znMegacoParameterListTypeInfo));
}
inline ZnMegacoPackageItem* ZN_PARAMETER_MAP(RevIterKey)(const ZnMapNode* node)
{
    return static_cast<ZnMegacoPackageItem*>(znMapRevIterKey(node));
}
inline ZnMegacoParameterValue* ZN_PARAMETER_MAP(RevIterValue)(const ZnMapNode* node)
{
    return static_cast<ZnMegacoParameterValue*>(znMapRevIterValue(node, &znMegacoParameterListTypeInfo));
}
#undef ZN_PARAMETER_MAP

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
