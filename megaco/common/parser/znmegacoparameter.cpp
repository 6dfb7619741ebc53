/*
 * Builds and reads H.248 parameter values, each a ZnRelation plus a string vector whose layout the
 * relation fixes: the four single-text relations keep their text at index 0, RANGE keeps min at 0
 * and max at 1, and AND and OR keep a list of any length. Every constructor goes through
 * constructTexts and every append through appendText, which hands the prior size to
 * znMegacoModelCheckAppend along with the public function's name. Accessors assert the relation
 * before they index, and And/Or turn an EQUAL value into a list in place. ZnMegacoParameter pairs
 * a package item name with such a value and copies both into its own storage.
 */
#include "megaco/common/parser/znmegacoparameter.h"

#include "core/util/znstrutil.h"
#include "core/znassert.h"
#include "megaco/common/parser/znmegacomodelalloc.h"

namespace {

// True for EQUAL, LESS, GREATER and UNEQUAL, the relations that hold exactly one text; RANGE, AND,
// OR and any other relation give false.
bool isSingleText(ZnRelation type)
{
    return type == ZN_RELATION_EQUAL || type == ZN_RELATION_LESS || type == ZN_RELATION_GREATER ||
           type == ZN_RELATION_UNEQUAL;
}

// The size is taken before the push so znMegacoModelCheckAppend can compare it with the size after
// the push; function is the public caller's name, passed on to that check.
void appendText(ZnMegacoParameterValue* v, const char* text, const char* function)
{
    const uint32_t before = v->values.size;
    znStringVectorPushBack(&v->values, text);
    znMegacoModelCheckAppend(&v->values, before, function);
}

// Sets the type, builds an empty vector on alloc, then appends each non-null text in order; for
// example a range of "1" and "9" gives values ["1","9"] of size 2, while a list with both texts
// null stays at size 0.
ZnMegacoParameterValue* constructTexts(ZnMegacoParameterValue* v, ZnRelation type, const char* first,
                                       const char* second, ZnAlloc* alloc, const char* function)
{
    v->type = type;
    _ZnVectorZnStringConstruct(&v->values, alloc);
    if (first != nullptr) {
        appendText(v, first, function);
    }
    if (second != nullptr) {
        appendText(v, second, function);
    }
    return v;
}

// Linear scan over the whole vector, stopping at the first entry that znStrcasecmp reports equal
// to text; an empty vector gives false.
bool holdsIgnoringCase(const ZnMegacoParameterValue* v, const char* text)
{
    for (uint32_t i = 0; i < v->values.size; ++i) {
        if (znStrcasecmp(v->values.data[i], text) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// Used by every list operation; the string argument is the message the assert reports.
#define ZN_CHECK_LIST(x, function)                                                                             \
    ZN_ASSERT_TEXT((x)->type == ZN_RELATION_AND || (x)->type == ZN_RELATION_OR,                                \
                   "x->type == ZN_RELATION_AND || x->type == ZN_RELATION_OR", function)

ZnMegacoParameterValue* znMegacoParameterValueConstruct(ZnMegacoParameterValue* v, const char* text)
{
    return znMegacoParameterValueConstructA(v, text, &znDefaultAlloc);
}

ZnMegacoParameterValue* znMegacoParameterValueConstructA(ZnMegacoParameterValue* v, const char* text,
                                                         ZnAlloc* alloc)
{
    // A plain value is EQUAL with its text at index 0.
    return constructTexts(v, ZN_RELATION_EQUAL, text, nullptr, alloc, "znMegacoParameterValueConstructA");
}

ZnMegacoParameterValue* znMegacoParameterValueConstructRange(ZnMegacoParameterValue* v, const char* min,
                                                             const char* max)
{
    return znMegacoParameterValueConstructRangeA(v, min, max, &znDefaultAlloc);
}

ZnMegacoParameterValue* znMegacoParameterValueConstructRangeA(ZnMegacoParameterValue* v, const char* min,
                                                              const char* max, ZnAlloc* alloc)
{
    // min lands at index 0 and max at index 1, which is where GetRangeMin and GetRangeMax read
    // them.
    return constructTexts(v, ZN_RELATION_RANGE, min, max, alloc, "znMegacoParameterValueConstructRangeA");
}

ZnMegacoParameterValue* znMegacoParameterValueConstructList(ZnMegacoParameterValue* v, ZnRelation type)
{
    return znMegacoParameterValueConstructListA(v, type, &znDefaultAlloc);
}

ZnMegacoParameterValue* znMegacoParameterValueConstructListA(ZnMegacoParameterValue* v, ZnRelation type,
                                                             ZnAlloc* alloc)
{
    // Only AND and OR are accepted here, and the list starts with no elements.
    ZN_ASSERT_TEXT(type == ZN_RELATION_AND || type == ZN_RELATION_OR,
                   "type == ZN_RELATION_AND || type == ZN_RELATION_OR", "znMegacoParameterValueConstructListA");
    return constructTexts(v, type, nullptr, nullptr, alloc, "znMegacoParameterValueConstructListA");
}

ZnMegacoParameterValue* znMegacoParameterValueConstructSpecial(ZnMegacoParameterValue* v, const char* text,
                                                               ZnRelation type)
{
    return znMegacoParameterValueConstructSpecialA(v, text, type, &znDefaultAlloc);
}

ZnMegacoParameterValue* znMegacoParameterValueConstructSpecialA(ZnMegacoParameterValue* v, const char* text,
                                                                ZnRelation type, ZnAlloc* alloc)
{
    // Lets the caller choose any of the four single-text relations, whereas the plain constructor
    // always uses EQUAL.
    ZN_ASSERT_TEXT(isSingleText(type), "type != ZN_RELATION_AND && type != ZN_RELATION_OR && type != ZN_RELATION_RANGE",
                   "znMegacoParameterValueConstructSpecialA");
    return constructTexts(v, type, text, nullptr, alloc, "znMegacoParameterValueConstructSpecialA");
}

ZnMegacoParameterValue* znMegacoParameterValueConstructCopy(ZnMegacoParameterValue* v,
                                                            const ZnMegacoParameterValue* src, ZnAlloc* alloc)
{
    v->type = src->type;
    // The strings are copied into a new vector on alloc, and znMegacoModelCheckAlloc checks the
    // result of that copy.
    znMegacoModelCheckAlloc(_ZnVectorZnStringConstructCopy(&v->values, &src->values, alloc),
                            "znMegacoParameterValueConstructCopy");
    return v;
}

void znMegacoParameterValueDestruct(ZnMegacoParameterValue* v)
{
    _ZnVectorZnStringDestruct(&v->values);
}

ZnMegacoParameterValue* znMegacoParameterValueCopy(ZnMegacoParameterValue* v, const ZnMegacoParameterValue* src)
{
    v->type = src->type;
    // Copies into the vector v already holds, so no allocator is passed in here.
    znMegacoModelCheckAlloc(_ZnVectorZnStringCopy(&v->values, &src->values), "znMegacoParameterValueCopy");
    return v;
}

void znMegacoParameterValueAddToList(ZnMegacoParameterValue* x, const char* text)
{
    ZN_CHECK_LIST(x, "znMegacoParameterValueAddToList");
    appendText(x, text, "znMegacoParameterValueAddToList");
}

void znMegacoParameterValueAddToListUnique(ZnMegacoParameterValue* x, const char* text)
{
    ZN_CHECK_LIST(x, "znMegacoParameterValueAddToListUnique");
    // Duplicates are judged without regard to case, so the list keeps the first spelling it saw.
    if (!holdsIgnoringCase(x, text)) {
        appendText(x, text, "znMegacoParameterValueAddToListUnique");
    }
}

void znMegacoParameterValueAnd(ZnMegacoParameterValue* x, const char* text)
{
    ZN_ASSERT_TEXT(x->type == ZN_RELATION_EQUAL || x->type == ZN_RELATION_AND,
                   "x->type == ZN_RELATION_EQUAL || x->type == ZN_RELATION_AND", "znMegacoParameterValueAnd");
    // The type is changed before the append because AddToListUnique asserts AND or OR; an EQUAL
    // value ["a"] then becomes AND ["a"], And("b") gives ["a","b"], and a repeat of "a" leaves it
    // as it is.
    x->type = ZN_RELATION_AND;
    znMegacoParameterValueAddToListUnique(x, text);
}

void znMegacoParameterValueOr(ZnMegacoParameterValue* x, const char* text)
{
    ZN_ASSERT_TEXT(x->type == ZN_RELATION_EQUAL || x->type == ZN_RELATION_OR,
                   "x->type == ZN_RELATION_EQUAL || x->type == ZN_RELATION_OR", "znMegacoParameterValueOr");
    // Same promotion as And: an EQUAL value keeps its text as the first list entry, and only texts
    // not already present are added.
    x->type = ZN_RELATION_OR;
    znMegacoParameterValueAddToListUnique(x, text);
}

ZnRelation znMegacoParameterValueGetType(const ZnMegacoParameterValue* v)
{
    return v->type;
}

const char* znMegacoParameterValueGetValue(const ZnMegacoParameterValue* x)
{
    ZN_ASSERT_TEXT(isSingleText(x->type),
                   "x->type != ZN_RELATION_AND && x->type != ZN_RELATION_OR && x->type != ZN_RELATION_RANGE",
                   "znMegacoParameterValueGetValue");
    // Index 0 holds the single text written by the plain or Special constructor.
    return x->values.data[0];
}

const char* znMegacoParameterValueGetRangeMin(const ZnMegacoParameterValue* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_RELATION_RANGE, "x->type == ZN_RELATION_RANGE", "znMegacoParameterValueGetRangeMin");
    return x->values.data[0];
}

const char* znMegacoParameterValueGetRangeMax(const ZnMegacoParameterValue* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_RELATION_RANGE, "x->type == ZN_RELATION_RANGE", "znMegacoParameterValueGetRangeMax");
    // Index 1 holds the second text that the range constructor appended.
    return x->values.data[1];
}

uint32_t znMegacoParameterValueGetListSize(const ZnMegacoParameterValue* x)
{
    ZN_CHECK_LIST(x, "znMegacoParameterValueGetListSize");
    return x->values.size;
}

const char* znMegacoParameterValueGetListValue(const ZnMegacoParameterValue* x, uint32_t i)
{
    ZN_CHECK_LIST(x, "znMegacoParameterValueGetListValue");
    // i is not checked here; the caller keeps it below GetListSize.
    return x->values.data[i];
}

ZnMegacoParameter* znMegacoParameterConstruct(ZnMegacoParameter* p, const ZnMegacoPackageItem* name,
                                              const ZnMegacoParameterValue* value)
{
    return znMegacoParameterConstructA(p, name, value, &znDefaultAlloc);
}

ZnMegacoParameter* znMegacoParameterConstructA(ZnMegacoParameter* p, const ZnMegacoPackageItem* name,
                                               const ZnMegacoParameterValue* value, ZnAlloc* alloc)
{
    // Both name and value are deep-copied on alloc, so the caller keeps ownership of the originals
    // it passed in.
    znMegacoPackageItemConstructCopy(&p->name, name, alloc);
    znMegacoParameterValueConstructCopy(&p->value, value, alloc);
    return p;
}

ZnMegacoParameter* znMegacoParameterConstructCopy(ZnMegacoParameter* p, const ZnMegacoParameter* src, ZnAlloc* alloc)
{
    // Copying a parameter reuses ConstructA on the source's own name and value.
    return znMegacoParameterConstructA(p, &src->name, &src->value, alloc);
}

void znMegacoParameterDestruct(ZnMegacoParameter* p)
{
    znMegacoPackageItemDestruct(&p->name);
    znMegacoParameterValueDestruct(&p->value);
}

ZnMegacoParameter* znMegacoParameterCopy(ZnMegacoParameter* p, const ZnMegacoParameter* src)
{
    znMegacoPackageItemCopy(&p->name, &src->name);
    znMegacoParameterValueCopy(&p->value, &src->value);
    return p;
}

ZnMegacoPackageItem* znMegacoParameterGetName(const ZnMegacoParameter* p)
{
    // The const_cast hands a const caller a mutable pointer into the parameter's own name; the
    // value getter below does the same.
    return const_cast<ZnMegacoPackageItem*>(&p->name);
}

ZnMegacoParameterValue* znMegacoParameterGetValue(const ZnMegacoParameter* p)
{
    return const_cast<ZnMegacoParameterValue*>(&p->value);
}
