/*
 * Builds the parameter list on the generic ZnMap by giving it a type table whose hooks forward to
 * the package item and parameter value functions, so entries are kept in znMegacoPackageItemLess
 * order. Set, Get and the by-name forms store and find entries. And and Or fold a text into an
 * entry that already exists. Merge and MergeOne combine two lists by comparing their relations.
 * Every allocation the map reports goes through znMegacoModelCheckAlloc, tagged with the caller's
 * name. The returned value pointers point into the map itself.
 */
#include "megaco/common/parser/znmegacoparameterlist.h"

#include <utility>

#include "core/util/znstrutil.h"
#include "megaco/common/parser/znmegacomodelalloc.h"

// Turns the constructor's pointer result into the int the map expects: 1 when the copy was built,
// 0 when it returned null.
int znMegacoParameterListKeyConstructCopy(void* key, const void* source, ZnAlloc* alloc)
{
    return znMegacoPackageItemConstructCopy(static_cast<ZnMegacoPackageItem*>(key),
                                     static_cast<const ZnMegacoPackageItem*>(source), alloc) != nullptr;
}

int znMegacoParameterListValueConstructCopy(void* value, const void* source, ZnAlloc* alloc)
{
    return znMegacoParameterValueConstructCopy(static_cast<ZnMegacoParameterValue*>(value),
                                        static_cast<const ZnMegacoParameterValue*>(source), alloc) != nullptr;
}

void znMegacoParameterListKeyDestruct(void* key)
{
    znMegacoPackageItemDestruct(static_cast<ZnMegacoPackageItem*>(key));
}

// The map passes its type table as well; destroying a value does not need it.
void znMegacoParameterListValueDestruct(void* value, const ZnMapTypeInfo*)
{
    znMegacoParameterValueDestruct(static_cast<ZnMegacoParameterValue*>(value));
}

int znMegacoParameterListKeyLess(const void* a, const void* b)
{
    return znMegacoPackageItemLess(static_cast<const ZnMegacoPackageItem*>(a),
                                   static_cast<const ZnMegacoPackageItem*>(b));
}

int znMegacoParameterListKeyEqual(const void* a, const void* b)
{
    return znMegacoPackageItemEqual(static_cast<const ZnMegacoPackageItem*>(a),
                                    static_cast<const ZnMegacoPackageItem*>(b));
}

// The fields are set by position, so this order must follow the field order of ZnMapTypeInfo: the
// key and value sizes, the two copy hooks, the two destructors, then the ordering and equality
// tests.
const ZnMapTypeInfo znMegacoParameterListTypeInfo = {
    sizeof(ZnMegacoPackageItem),
    sizeof(ZnMegacoParameterValue),
    znMegacoParameterListKeyConstructCopy,
    znMegacoParameterListValueConstructCopy,
    znMegacoParameterListKeyDestruct,
    znMegacoParameterListValueDestruct,
    znMegacoParameterListKeyLess,
    znMegacoParameterListKeyEqual,
};

ZnMegacoParameterList* znMegacoParameterListConstruct(ZnMegacoParameterList* l)
{
    return znMegacoParameterListConstructA(l, &znDefaultAlloc);
}

ZnMegacoParameterList* znMegacoParameterListConstructA(ZnMegacoParameterList* l, ZnAlloc* alloc)
{
    _ZnMapZnMegacoPackageItemZnMegacoParameterValueConstruct(&l->map, alloc);
    return l;
}

ZnMegacoParameterList* znMegacoParameterListConstructCopy(ZnMegacoParameterList* l, const ZnMegacoParameterList* src,
                                                          ZnAlloc* alloc)
{
    znMegacoModelCheckAlloc(znMapConstructCopy(&l->map, &src->map, alloc), "znMegacoParameterListConstructCopy");
    return l;
}

void znMegacoParameterListDestruct(ZnMegacoParameterList* l)
{
    znMapDestruct(&l->map);
}

ZnMegacoParameterList* znMegacoParameterListCopy(ZnMegacoParameterList* l, const ZnMegacoParameterList* src)
{
    // Copying a list onto itself is skipped.
    if (l != src) {
        znMegacoModelCheckAlloc(znMapCopy(&l->map, &src->map), "znMegacoParameterListCopy");
    }
    return l;
}

void znMegacoParameterListSet(ZnMegacoParameterList* l, const ZnMegacoPackageItem* name,
                              const ZnMegacoParameterValue* value)
{
    // Callers here destroy their own name and value after this returns, so what the map keeps
    // comes from its copy hooks.
    znMegacoModelCheckAlloc(_ZnMapZnMegacoPackageItemZnMegacoParameterValueSetValue(&l->map, name, value),
                            "znMegacoParameterListSet");
}

void znMegacoParameterListSetMove(ZnMegacoParameterList* l, const ZnMegacoPackageItem* name,
                                  ZnMegacoParameterValue* value)
{
    ZnAlloc* alloc = znMapGetAllocator(&l->map);
    // Texts from a different allocator cannot be handed to the map, so they are copied in the
    // ordinary way. value is then destroyed, which leaves it in the same raw state as on the
    // moving path.
    if (value->values.allocator != alloc) {
        znMegacoParameterListSet(l, name, value);
        znMegacoParameterValueDestruct(value);
        return;
    }
    // The entry is made with an empty value, which copies without a block,
    // and then takes the texts.
    ZnMegacoParameterValue empty;
    // The relation goes with the empty copy, so only the texts have to move afterwards.
    empty.type = value->type;
    _ZnVectorZnStringConstruct(&empty.values, alloc);
    ZnMegacoParameterValue* stored = _ZnMapZnMegacoPackageItemZnMegacoParameterValueSetValue(&l->map, name, &empty);
    znMegacoModelCheckAlloc(stored, "znMegacoParameterListSetMove");
    // After the swap the stored entry owns the caller's texts and value holds the empty vector.
    // Destroying value then releases only that empty vector.
    std::swap(stored->values, value->values);
    znMegacoParameterValueDestruct(value);
}

// The temporary key of the by-name forms is built with the list's own allocator.
void znMegacoParameterListSetByName(ZnMegacoParameterList* l, const char* name, const ZnMegacoParameterValue* value)
{
    ZnMegacoPackageItem item;
    // The lookup key is made of an empty package and the given item name. Only entries stored
    // under that exact key, as compared by the key hooks, are found.
    znMegacoPackageItemConstructA(&item, "", name, znMapGetAllocator(&l->map));
    znMegacoParameterListSet(l, &item, value);
    znMegacoPackageItemDestruct(&item);
}

ZnMegacoParameterValue* znMegacoParameterListGet(const ZnMegacoParameterList* l, const ZnMegacoPackageItem* name)
{
    return _ZnMapZnMegacoPackageItemZnMegacoParameterValueFind(&l->map, name);
}

ZnMegacoParameterValue* znMegacoParameterListGetByName(const ZnMegacoParameterList* l, const char* name)
{
    ZnMegacoPackageItem item;
    znMegacoPackageItemConstructA(&item, "", name, znMapGetAllocator(&l->map));
    // The result points at the map's stored value, so it is still valid after the temporary key is
    // destroyed.
    ZnMegacoParameterValue* value = znMegacoParameterListGet(l, &item);
    znMegacoPackageItemDestruct(&item);
    return value;
}

namespace {

// An existing entry is changed in place by apply, which is the And or Or of the value. Otherwise a
// value built from text alone is stored, and the local copy is destroyed.
void combine(ZnMegacoParameterList* l, const ZnMegacoPackageItem* name, const char* text,
             void (*apply)(ZnMegacoParameterValue*, const char*))
{
    ZnMegacoParameterValue* stored = znMegacoParameterListGet(l, name);
    if (stored != nullptr) {
        apply(stored, text);
        return;
    }
    ZnMegacoParameterValue value;
    znMegacoParameterValueConstruct(&value, text);
    znMegacoParameterListSet(l, name, &value);
    znMegacoParameterValueDestruct(&value);
}

bool isList(ZnRelation type)
{
    return type == ZN_RELATION_AND || type == ZN_RELATION_OR;
}

bool isInequality(ZnRelation type)
{
    return type == ZN_RELATION_LESS || type == ZN_RELATION_GREATER || type == ZN_RELATION_UNEQUAL;
}

// Two values match when they have the same number of texts and the texts match one by one in the
// same order, ignoring case. For example {"A","5"} matches {"a","5"}, but {"5","a"} does not.
bool sameTextsIgnoringCase(const ZnMegacoParameterValue* a, const ZnMegacoParameterValue* b)
{
    if (a->values.size != b->values.size) {
        return false;
    }
    for (uint32_t i = 0; i < a->values.size; ++i) {
        if (znStrcasecmp(a->values.data[i], b->values.data[i]) != 0) {
            return false;
        }
    }
    return true;
}

void addAllUnique(ZnMegacoParameterValue* stored, const ZnMegacoParameterValue* incoming)
{
    for (uint32_t i = 0; i < incoming->values.size; ++i) {
        znMegacoParameterValueAddToListUnique(stored, incoming->values.data[i]);
    }
}

} // namespace

void znMegacoParameterListAnd(ZnMegacoParameterList* l, const ZnMegacoPackageItem* name, const char* text)
{
    combine(l, name, text, znMegacoParameterValueAnd);
}

void znMegacoParameterListOr(ZnMegacoParameterList* l, const ZnMegacoPackageItem* name, const char* text)
{
    combine(l, name, text, znMegacoParameterValueOr);
}

// Combines one incoming entry with what target holds under the same name. A name that target does
// not hold yet is simply copied in.
void znMegacoParameterListMergeOne(const ZnMegacoPackageItem* name, const ZnMegacoParameterValue* value,
                                   ZnMegacoParameterList* target)
{
    ZnMegacoParameterValue* stored = znMegacoParameterListGet(target, name);
    if (stored == nullptr) {
        znMegacoParameterListSet(target, name, value);
        return;
    }
    const ZnRelation have = stored->type;
    const ZnRelation come = value->type;
    // Both are lists, so the stored relation stays as it is and only the texts grow. Stored Or {a}
    // merged with incoming And {b} becomes Or {a, b}.
    if (isList(have) && isList(come)) {
        addAllUnique(stored, value);
    } else if ((have == ZN_RELATION_AND && (come == ZN_RELATION_EQUAL || isInequality(come))) ||
               (have == ZN_RELATION_OR && come == ZN_RELATION_EQUAL)) {
        // A one-text value joins an And when it is an equality or an inequality, but joins an Or
        // only when it is an equality. An inequality arriving at an Or falls through to the final
        // branch and replaces it.
        znMegacoParameterValueAddToListUnique(stored, value->values.data[0]);
    } else if (have == ZN_RELATION_EQUAL && come == ZN_RELATION_EQUAL) {
        // Two equalities become an And of both texts: x=1 followed by x=2 gives And {1, 2}.
        stored->type = ZN_RELATION_AND;
        znMegacoParameterValueAddToListUnique(stored, value->values.data[0]);
    } else if (have == ZN_RELATION_EQUAL && isList(come)) {
        // A lone equality takes the incoming list's relation, keeps its own text first, then adds
        // the incoming ones: x=1 followed by Or {2, 3} gives Or {1, 2, 3}.
        stored->type = come;
        addAllUnique(stored, value);
    } else if (have == come && (have == ZN_RELATION_RANGE || isInequality(have)) &&
               sameTextsIgnoringCase(stored, value)) {
        // The same range or the same bound: nothing to add.
    } else {
        // Every other pairing, a range into a list or into another range
        // included, takes the incoming value.
        znMegacoParameterValueCopy(stored, value);
    }
}

// A list merged into itself is left as it is.
void znMegacoParameterListMerge(ZnMegacoParameterList* target, const ZnMegacoParameterList* source)
{
    if (target == source) {
        return;
    }
    // Walks source in key order. Each entry is merged on its own, so later entries see the effect
    // of earlier ones only when the names are equal.
    for (auto* node = znMapBegin(&source->map); node != znMapEnd(&source->map); node = znMapIterNext(node)) {
        znMegacoParameterListMergeOne(static_cast<const ZnMegacoPackageItem*>(znMapIterKey(node)),
                                      static_cast<const ZnMegacoParameterValue*>(
                                          znMapIterValue(node, &znMegacoParameterListTypeInfo)),
                                      target);
    }
}

uint32_t znMegacoParameterListGetSize(const ZnMegacoParameterList* l)
{
    return znMapSize(&l->map);
}

int znMegacoParameterListIsEmpty(const ZnMegacoParameterList* l)
{
    // Returns the int flag 1 for empty and 0 otherwise, not a bool.
    return znMapSize(&l->map) == 0 ? 1 : 0;
}

// fn's int result is not examined, so every entry is visited. fn gets a mutable value even though
// the list is passed as const.
void znMegacoParameterListForEach(const ZnMegacoParameterList* l, ZnMegacoParameterListForEachFn fn, void* data)
{
    for (auto* node = znMapBegin(&l->map); node != znMapEnd(&l->map); node = znMapIterNext(node)) {
        fn(static_cast<const ZnMegacoPackageItem*>(znMapIterKey(node)),
           static_cast<ZnMegacoParameterValue*>(znMapIterValue(node, &znMegacoParameterListTypeInfo)), data);
    }
}
