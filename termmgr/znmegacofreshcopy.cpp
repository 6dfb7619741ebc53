/*
 * Builds copies of parameter lists, signals, signal lists and descriptors whose texts are
 * constructed again over the given allocator instead of taken from the source. Parameter lists and
 * signals are rebuilt piece by piece: each name and value is constructed into a local, handed to
 * the target, and the local destroyed. Whole descriptors go through constructFresh, which copies
 * twice, once onto a separate allocator and then onto the caller's, and drops the middle copy.
 */
#include "termmgr/znmegacofreshcopy.h"

namespace {

// Rebuilds a value by its relation: a range from its min and max, an AND or OR list by adding each
// element the source gives, and any other type as a special value from its text.
void copyValueFresh(ZnMegacoParameterValue* value, const ZnMegacoParameterValue* source, ZnAlloc* alloc)
{
    const ZnRelation type = znMegacoParameterValueGetType(source);
    if (type == ZN_RELATION_RANGE) {
        znMegacoParameterValueConstructRangeA(value, znMegacoParameterValueGetRangeMin(source),
                                              znMegacoParameterValueGetRangeMax(source), alloc);
    } else if (type == ZN_RELATION_AND || type == ZN_RELATION_OR) {
        znMegacoParameterValueConstructListA(value, type, alloc);
        for (uint32_t i = 0; i < znMegacoParameterValueGetListSize(source); ++i) {
            znMegacoParameterValueAddToList(value, znMegacoParameterValueGetListValue(source, i));
        }
    } else {
        const char* text = znMegacoParameterValueGetValue(source);
        // A value with no text is built over the empty string, so the constructor always gets a
        // string.
        znMegacoParameterValueConstructSpecialA(value, text == nullptr ? "" : text, type, alloc);
    }
}

// Carries the target list and allocator through the ForEach callback's untyped data pointer.
struct FreshCopy {
    ZnMegacoParameterList* target;
    ZnAlloc* alloc;
};

int copyParameterFresh(const ZnMegacoPackageItem* name, ZnMegacoParameterValue* value, void* data)
{
    auto* copy = static_cast<FreshCopy*>(data);
    // The name is built from its package and item strings over the copy's allocator, not copied as
    // an item.
    ZnMegacoPackageItem item;
    znMegacoPackageItemConstructA(&item, znMegacoPackageItemGetPackage(name), znMegacoPackageItemGetItem(name),
                                  copy->alloc);
    ZnMegacoParameterValue fresh;
    copyValueFresh(&fresh, value, copy->alloc);
    // Set gets the two locals, which are destroyed right after, so the target keeps only what Set
    // took from them.
    znMegacoParameterListSet(copy->target, &item, &fresh);
    znMegacoParameterValueDestruct(&fresh);
    znMegacoPackageItemDestruct(&item);
    return 0;
}

// A copy over another allocator builds every text again (a string is shared
// only within one allocator), so a whole descriptor is copied through a
// stand-in that draws from the same source as `alloc` but is not `alloc`, and
// from there onto `alloc`: the model's own copy, field for field, with texts
// that no other holder counts.
template <typename D, D* (*constructCopy)(D*, const D*, ZnAlloc*), void (*destruct)(D*)>
D* constructFresh(D* d, const D* source, ZnAlloc* alloc)
{
    ZnAlloc standIn;
    znAllocConstruct(&standIn, alloc->context, alloc->maxBlockSize, alloc->allocate, alloc->free);
    D apart;
    constructCopy(&apart, source, &standIn);
    D* fresh = constructCopy(d, &apart, alloc);
    // The middle copy is dropped only after d holds its own texts.
    destruct(&apart);
    return fresh;
}

} // namespace

// The target is not cleared first; each source parameter is set into it in turn.
void znMegacoParameterListCopyFresh(ZnMegacoParameterList* target, const ZnMegacoParameterList* source,
                                    ZnAlloc* alloc)
{
    FreshCopy copy = {target, alloc};
    znMegacoParameterListForEach(source, copyParameterFresh, &copy);
}

ZnMegacoSignal* znMegacoSignalConstructFresh(ZnMegacoSignal* s, const ZnMegacoSignal* source, ZnAlloc* alloc)
{
    const ZnMegacoPackageItem* sourceName = znMegacoEventGetName(source);
    // The signal shares the temporary's texts, which then leaves them to it.
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstructA(&name, znMegacoPackageItemGetPackage(sourceName),
                                  znMegacoPackageItemGetItem(sourceName), alloc);
    // The signal is constructed from the rebuilt name; its parameters, stream id and flags are
    // filled in afterwards.
    znMegacoSignalConstructA(s, &name, alloc);
    znMegacoPackageItemDestruct(&name);
    znMegacoEventSetStreamId(s, znMegacoEventGetStreamId(source));
    // Parameters go into the new signal's own list, each rebuilt as in the parameter list copy.
    znMegacoParameterListCopyFresh(znMegacoEventGetParameters(s), znMegacoEventGetParameters(source), alloc);
    znMegacoSignalSetType(s, znMegacoSignalGetType(source));
    znMegacoSignalSetNotifyCompletion(s, znMegacoSignalGetNotifyCompletion(source));
    znMegacoSignalSetDuration(s, znMegacoSignalGetDuration(source));
    znMegacoSignalSetKeepActive(s, znMegacoSignalGetKeepActive(source));
    return s;
}

ZnMegacoSignalList* znMegacoSignalListConstructFresh(ZnMegacoSignalList* l, const ZnMegacoSignalList* source,
                                                    ZnAlloc* alloc)
{
    // The list keeps the source's id; each signal is rebuilt into a local, added, and the local
    // destroyed.
    znMegacoSignalListConstructA(l, znMegacoSignalListGetId(source), alloc);
    for (uint32_t i = 0; i < znMegacoSignalListGetSize(source); ++i) {
        ZnMegacoSignal fresh;
        znMegacoSignalConstructFresh(&fresh, znMegacoSignalListGetSignal(source, i), alloc);
        znMegacoSignalListAddSignal(l, &fresh);
        znMegacoSignalDestruct(&fresh);
    }
    return l;
}

ZnMegacoEventsDescriptor* znMegacoEventsDescriptorConstructFresh(ZnMegacoEventsDescriptor* d,
                                                                 const ZnMegacoEventsDescriptor* source,
                                                                 ZnAlloc* alloc)
{
    // Each descriptor copy instantiates constructFresh with that type's own copy constructor and
    // destructor.
    return constructFresh<ZnMegacoEventsDescriptor, znMegacoEventsDescriptorConstructCopy,
                          znMegacoEventsDescriptorDestruct>(d, source, alloc);
}

ZnMegacoObservedEventsDescriptor* znMegacoObservedEventsDescriptorConstructFresh(
    ZnMegacoObservedEventsDescriptor* d, const ZnMegacoObservedEventsDescriptor* source, ZnAlloc* alloc)
{
    return constructFresh<ZnMegacoObservedEventsDescriptor, znMegacoObservedEventsDescriptorConstructCopy,
                          znMegacoObservedEventsDescriptorDestruct>(d, source, alloc);
}

ZnMegacoEventBufferDescriptor* znMegacoEventBufferDescriptorConstructFresh(ZnMegacoEventBufferDescriptor* d,
                                                                           const ZnMegacoEventBufferDescriptor* source,
                                                                           ZnAlloc* alloc)
{
    return constructFresh<ZnMegacoEventBufferDescriptor, znMegacoEventBufferDescriptorConstructCopy,
                          znMegacoEventBufferDescriptorDestruct>(d, source, alloc);
}

ZnMegacoMediaDescriptor* znMegacoMediaDescriptorConstructFresh(ZnMegacoMediaDescriptor* d,
                                                               const ZnMegacoMediaDescriptor* source, ZnAlloc* alloc)
{
    return constructFresh<ZnMegacoMediaDescriptor, znMegacoMediaDescriptorConstructCopy,
                          znMegacoMediaDescriptorDestruct>(d, source, alloc);
}
