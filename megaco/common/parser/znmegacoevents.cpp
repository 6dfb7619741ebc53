/*
 * Holds the data model for events and signals: plain, requested and observed events, signals,
 * signal lists, and the events, observed events, signals and event buffer descriptors. Each type
 * has a Construct using the default allocator, a ConstructA taking one, a ConstructCopy, a
 * Destruct and a Copy; signals, observed events and requested events run the ZnMegacoEvent
 * functions on their event part before handling their own fields. Descriptors keep their items in
 * vectors filled by znMegacoModelAppend, and a set field records a descriptor that was given
 * empty, so IsSet is true when the descriptor is marked or holds items. A requested event may own
 * a separately allocated events descriptor for its embedded events, drawn from the allocator of
 * its embedded signals.
 */
#include "megaco/common/parser/znmegacoevents.h"

#include "megaco/common/parser/znmegacomodelalloc.h"

namespace {

// An Events descriptor can be given empty (clear all events); observed events
// are reported only when there are some, so they have no mark of their own.
void setGivenMark(ZnMegacoEventsDescriptor* d, uint32_t set)
{
    d->set = set;
}

uint32_t givenMark(const ZnMegacoEventsDescriptor* d)
{
    return d->set;
}

// These overloads let the shared macro call setGivenMark and givenMark for both descriptor types.
// For observed events they do nothing and report 0, so IsSet depends on the event count alone.
void setGivenMark(ZnMegacoObservedEventsDescriptor*, uint32_t) {}

uint32_t givenMark(const ZnMegacoObservedEventsDescriptor*)
{
    return 0;
}

} // namespace

// The events and the observed events descriptors: a request id and a vector
// of events, with the same operations under each descriptor's names.
#define ZN_MEGACO_EVENT_LIST_DESCRIPTOR(Name, Event)                                                                  \
    ZnMegaco##Name##Descriptor* znMegaco##Name##DescriptorConstruct(ZnMegaco##Name##Descriptor* d,                    \
                                                                    uint32_t requestId)                               \
    {                                                                                                                 \
        return znMegaco##Name##DescriptorConstructA(d, requestId, &znDefaultAlloc);                                   \
    }                                                                                                                 \
                                                                                                                      \
    ZnMegaco##Name##Descriptor* znMegaco##Name##DescriptorConstructA(ZnMegaco##Name##Descriptor* d,                   \
                                                                     uint32_t requestId, ZnAlloc* alloc)              \
    {                                                                                                                 \
        d->requestId = requestId;                                                                                     \
        _ZnVectorZnMegaco##Event##Construct(&d->events, alloc);                                                       \
        setGivenMark(d, 0);                                                                                           \
        return d;                                                                                                     \
    }                                                                                                                 \
                                                                                                                      \
    ZnMegaco##Name##Descriptor* znMegaco##Name##DescriptorConstructCopy(                                              \
        ZnMegaco##Name##Descriptor* d, const ZnMegaco##Name##Descriptor* src, ZnAlloc* alloc)                         \
    {                                                                                                                 \
        d->requestId = src->requestId;                                                                                \
        setGivenMark(d, givenMark(src));                                                                              \
        znMegacoModelVectorConstructCopy<_ZnVectorZnMegaco##Event##Impl>(&d->events, &src->events, alloc,             \
                                                                         "znMegaco" #Name "DescriptorConstructCopy"); \
        return d;                                                                                                     \
    }                                                                                                                 \
                                                                                                                      \
    void znMegaco##Name##DescriptorDestruct(ZnMegaco##Name##Descriptor* d)                                            \
    {                                                                                                                 \
        _ZnVectorZnMegaco##Event##Destruct(&d->events);                                                               \
    }                                                                                                                 \
                                                                                                                      \
    ZnMegaco##Name##Descriptor* znMegaco##Name##DescriptorCopy(ZnMegaco##Name##Descriptor* d,                         \
                                                               const ZnMegaco##Name##Descriptor* src)                 \
    {                                                                                                                 \
        d->requestId = src->requestId;                                                                                \
        setGivenMark(d, givenMark(src));                                                                              \
        znMegacoModelVectorCopy<_ZnVectorZnMegaco##Event##Impl>(&d->events, &src->events,                             \
                                                                "znMegaco" #Name "DescriptorCopy");                   \
        return d;                                                                                                     \
    }                                                                                                                 \
                                                                                                                      \
    void znMegaco##Name##DescriptorAddEvent(ZnMegaco##Name##Descriptor* d, const ZnMegaco##Event* e)                  \
    {                                                                                                                 \
        znMegacoModelAppend<_ZnVectorZnMegaco##Event##Impl>(&d->events, e, "znMegaco" #Name "DescriptorAddEvent");    \
    }                                                                                                                 \
                                                                                                                      \
    void znMegaco##Name##DescriptorClear(ZnMegaco##Name##Descriptor* d)                                               \
    {                                                                                                                 \
        _ZnVectorZnMegaco##Event##Clear(&d->events);                                                                  \
    }                                                                                                                 \
                                                                                                                      \
    uint32_t znMegaco##Name##DescriptorGetRequestId(const ZnMegaco##Name##Descriptor* d)                              \
    {                                                                                                                 \
        return d->requestId;                                                                                          \
    }                                                                                                                 \
                                                                                                                      \
    uint32_t znMegaco##Name##DescriptorGetNumEvents(const ZnMegaco##Name##Descriptor* d)                              \
    {                                                                                                                 \
        return d->events.size;                                                                                        \
    }                                                                                                                 \
                                                                                                                      \
    ZnMegaco##Event* znMegaco##Name##DescriptorGetEvent(const ZnMegaco##Name##Descriptor* d, uint32_t i)              \
    {                                                                                                                 \
        return d->events.data + i;                                                                                    \
    }                                                                                                                 \
                                                                                                                      \
    int znMegaco##Name##DescriptorIsSet(const ZnMegaco##Name##Descriptor* d)                                          \
    {                                                                                                                 \
        return givenMark(d) != 0 || d->events.size > 0 ? 1 : 0;                                                       \
    }

ZnMegacoEvent* znMegacoEventConstruct(ZnMegacoEvent* e, const ZnMegacoPackageItem* name)
{
    return znMegacoEventConstructA(e, name, &znDefaultAlloc);
}

ZnMegacoEvent* znMegacoEventConstructA(ZnMegacoEvent* e, const ZnMegacoPackageItem* name, ZnAlloc* alloc)
{
    // The name is copied into the event with the given allocator. The stream id starts at 0 and
    // the parameter list starts empty.
    znMegacoPackageItemConstructCopy(&e->name, name, alloc);
    e->streamId = 0;
    znMegacoParameterListConstructA(&e->parameters, alloc);
    return e;
}

ZnMegacoEvent* znMegacoEventConstructCopy(ZnMegacoEvent* e, const ZnMegacoEvent* src, ZnAlloc* alloc)
{
    znMegacoPackageItemConstructCopy(&e->name, &src->name, alloc);
    e->streamId = src->streamId;
    znMegacoParameterListConstructCopy(&e->parameters, &src->parameters, alloc);
    return e;
}

void znMegacoEventDestruct(ZnMegacoEvent* e)
{
    znMegacoPackageItemDestruct(&e->name);
    znMegacoParameterListDestruct(&e->parameters);
}

ZnMegacoEvent* znMegacoEventCopy(ZnMegacoEvent* e, const ZnMegacoEvent* src)
{
    // Copying an event onto itself does nothing, so the name and parameter copies never read from
    // the storage they are overwriting.
    if (e != src) {
        znMegacoPackageItemCopy(&e->name, &src->name);
        e->streamId = src->streamId;
        znMegacoParameterListCopy(&e->parameters, &src->parameters);
    }
    return e;
}

void znMegacoEventSetStreamId(ZnMegacoEvent* e, uint32_t streamId)
{
    e->streamId = streamId;
}

// The parameter list does the lookup by name; the event adds nothing of its own.
void znMegacoEventSetParameter(ZnMegacoEvent* e, const char* name, const ZnMegacoParameterValue* value)
{
    znMegacoParameterListSetByName(&e->parameters, name, value);
}

ZnMegacoPackageItem* znMegacoEventGetName(const ZnMegacoEvent* e)
{
    // This returns a mutable pointer into the event even when given a const event. The pointer is
    // valid only as long as the event is.
    return const_cast<ZnMegacoPackageItem*>(&e->name);
}

uint32_t znMegacoEventGetStreamId(const ZnMegacoEvent* e)
{
    return e->streamId;
}

ZnMegacoParameterValue* znMegacoEventGetParameter(const ZnMegacoEvent* e, const char* name)
{
    return znMegacoParameterListGetByName(&e->parameters, name);
}

ZnMegacoParameterList* znMegacoEventGetParameters(const ZnMegacoEvent* e)
{
    return const_cast<ZnMegacoParameterList*>(&e->parameters);
}

ZnMegacoSignal* znMegacoSignalConstruct(ZnMegacoSignal* s, const ZnMegacoPackageItem* name)
{
    return znMegacoSignalConstructA(s, name, &znDefaultAlloc);
}

ZnMegacoSignal* znMegacoSignalConstructA(ZnMegacoSignal* s, const ZnMegacoPackageItem* name, ZnAlloc* alloc)
{
    // The signal is passed as its event part, so the name, stream id and parameters are set up
    // first. The four signal fields then start at zero.
    znMegacoEventConstructA(s, name, alloc);
    s->type = ZnMegacoSignalType{0};
    s->notifyCompletion = 0;
    s->duration = 0;
    s->keepActive = 0;
    return s;
}

ZnMegacoSignal* znMegacoSignalConstructCopy(ZnMegacoSignal* s, const ZnMegacoSignal* src, ZnAlloc* alloc)
{
    // The event part is copied with the allocator first, then the signal fields are copied by
    // value.
    znMegacoEventConstructCopy(s, src, alloc);
    s->type = src->type;
    s->notifyCompletion = src->notifyCompletion;
    s->duration = src->duration;
    s->keepActive = src->keepActive;
    return s;
}

void znMegacoSignalDestruct(ZnMegacoSignal* s)
{
    znMegacoEventDestruct(s);
}

ZnMegacoSignal* znMegacoSignalCopy(ZnMegacoSignal* s, const ZnMegacoSignal* src)
{
    // ZnMegacoEventCopy already skips self-copy. The plain field copies after it are harmless when
    // s == src.
    znMegacoEventCopy(s, src);
    s->type = src->type;
    s->notifyCompletion = src->notifyCompletion;
    s->duration = src->duration;
    s->keepActive = src->keepActive;
    return s;
}

void znMegacoSignalSetType(ZnMegacoSignal* s, ZnMegacoSignalType type)
{
    s->type = type;
}

void znMegacoSignalSetDuration(ZnMegacoSignal* s, uint32_t duration)
{
    s->duration = duration;
}

void znMegacoSignalSetNotifyCompletion(ZnMegacoSignal* s, uint32_t notifyCompletion)
{
    s->notifyCompletion = notifyCompletion;
}

void znMegacoSignalSetKeepActive(ZnMegacoSignal* s, uint32_t keepActive)
{
    s->keepActive = keepActive;
}

ZnMegacoSignalType znMegacoSignalGetType(const ZnMegacoSignal* s)
{
    return s->type;
}

uint32_t znMegacoSignalGetDuration(const ZnMegacoSignal* s)
{
    return s->duration;
}

uint32_t znMegacoSignalGetNotifyCompletion(const ZnMegacoSignal* s)
{
    return s->notifyCompletion;
}

uint32_t znMegacoSignalGetKeepActive(const ZnMegacoSignal* s)
{
    return s->keepActive;
}

ZnMegacoSignalList* znMegacoSignalListConstruct(ZnMegacoSignalList* l, uint32_t id)
{
    return znMegacoSignalListConstructA(l, id, &znDefaultAlloc);
}

ZnMegacoSignalList* znMegacoSignalListConstructA(ZnMegacoSignalList* l, uint32_t id, ZnAlloc* alloc)
{
    // The id is stored as given, and the signals vector starts empty with the given allocator.
    l->id = id;
    _ZnVectorZnMegacoSignalConstruct(&l->signals, alloc);
    return l;
}

ZnMegacoSignalList* znMegacoSignalListConstructCopy(ZnMegacoSignalList* l, const ZnMegacoSignalList* src,
                                                    ZnAlloc* alloc)
{
    l->id = src->id;
    // Each signal in the source vector is copied into the new vector with alloc. The string names
    // the caller for the model helper.
    znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoSignalImpl>(&l->signals, &src->signals, alloc,
                                                                  "znMegacoSignalListConstructCopy");
    return l;
}

void znMegacoSignalListDestruct(ZnMegacoSignalList* l)
{
    _ZnVectorZnMegacoSignalDestruct(&l->signals);
}

ZnMegacoSignalList* znMegacoSignalListCopy(ZnMegacoSignalList* l, const ZnMegacoSignalList* src)
{
    l->id = src->id;
    znMegacoModelVectorCopy<_ZnVectorZnMegacoSignalImpl>(&l->signals, &src->signals, "znMegacoSignalListCopy");
    return l;
}

void znMegacoSignalListAddSignal(ZnMegacoSignalList* l, const ZnMegacoSignal* s)
{
    znMegacoModelAppend<_ZnVectorZnMegacoSignalImpl>(&l->signals, s, "znMegacoSignalListAddSignal");
}

void znMegacoSignalListClear(ZnMegacoSignalList* l)
{
    _ZnVectorZnMegacoSignalClear(&l->signals);
}

uint32_t znMegacoSignalListGetId(const ZnMegacoSignalList* l)
{
    return l->id;
}

uint32_t znMegacoSignalListGetSize(const ZnMegacoSignalList* l)
{
    return l->signals.size;
}

ZnMegacoSignal* znMegacoSignalListGetSignal(const ZnMegacoSignalList* l, uint32_t i)
{
    // i must be below znMegacoSignalListGetSize. The pointer addresses the vector's element
    // storage directly.
    return l->signals.data + i;
}

ZnMegacoSignalsDescriptor* znMegacoSignalsDescriptorConstruct(ZnMegacoSignalsDescriptor* d)
{
    return znMegacoSignalsDescriptorConstructA(d, &znDefaultAlloc);
}

ZnMegacoSignalsDescriptor* znMegacoSignalsDescriptorConstructA(ZnMegacoSignalsDescriptor* d, ZnAlloc* alloc)
{
    // A signals descriptor holds two vectors, one of signal lists and one of plain signals. Both
    // start empty and the descriptor starts unmarked.
    _ZnVectorZnMegacoSignalListConstruct(&d->signalLists, alloc);
    _ZnVectorZnMegacoSignalConstruct(&d->signals, alloc);
    d->set = 0;
    return d;
}

ZnMegacoSignalsDescriptor* znMegacoSignalsDescriptorConstructCopy(ZnMegacoSignalsDescriptor* d,
                                                                  const ZnMegacoSignalsDescriptor* src,
                                                                  ZnAlloc* alloc)
{
    znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoSignalListImpl>(&d->signalLists, &src->signalLists, alloc,
                                                                      "znMegacoSignalsDescriptorConstructCopy");
    znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoSignalImpl>(&d->signals, &src->signals, alloc,
                                                                  "znMegacoSignalsDescriptorConstructCopy");
    // The mark is copied too, so a source that was given empty stays given empty in the copy.
    d->set = src->set;
    return d;
}

void znMegacoSignalsDescriptorDestruct(ZnMegacoSignalsDescriptor* d)
{
    _ZnVectorZnMegacoSignalListDestruct(&d->signalLists);
    _ZnVectorZnMegacoSignalDestruct(&d->signals);
}

ZnMegacoSignalsDescriptor* znMegacoSignalsDescriptorCopy(ZnMegacoSignalsDescriptor* d,
                                                         const ZnMegacoSignalsDescriptor* src)
{
    znMegacoModelVectorCopy<_ZnVectorZnMegacoSignalListImpl>(&d->signalLists, &src->signalLists,
                                                             "znMegacoSignalsDescriptorCopy");
    znMegacoModelVectorCopy<_ZnVectorZnMegacoSignalImpl>(&d->signals, &src->signals, "znMegacoSignalsDescriptorCopy");
    d->set = src->set;
    return d;
}

void znMegacoSignalsDescriptorAddSignalList(ZnMegacoSignalsDescriptor* d, const ZnMegacoSignalList* l)
{
    znMegacoModelAppend<_ZnVectorZnMegacoSignalListImpl>(&d->signalLists, l, "znMegacoSignalsDescriptorAddSignalList");
}

void znMegacoSignalsDescriptorAddSignal(ZnMegacoSignalsDescriptor* d, const ZnMegacoSignal* s)
{
    znMegacoModelAppend<_ZnVectorZnMegacoSignalImpl>(&d->signals, s, "znMegacoSignalsDescriptorAddSignal");
}

void znMegacoSignalsDescriptorClear(ZnMegacoSignalsDescriptor* d)
{
    // Both vectors are emptied but the set mark is left as it is. A descriptor that was marked
    // still reports IsSet after a Clear.
    _ZnVectorZnMegacoSignalListClear(&d->signalLists);
    _ZnVectorZnMegacoSignalClear(&d->signals);
}

void znMegacoSignalsDescriptorMarkSet(ZnMegacoSignalsDescriptor* d)
{
    // Marks the descriptor as given even when empty, so IsSet returns 1 with no signals or lists.
    d->set = 1;
}

uint32_t znMegacoSignalsDescriptorGetNumSignalLists(const ZnMegacoSignalsDescriptor* d)
{
    return d->signalLists.size;
}

ZnMegacoSignalList* znMegacoSignalsDescriptorGetSignalList(const ZnMegacoSignalsDescriptor* d, uint32_t i)
{
    return d->signalLists.data + i;
}

uint32_t znMegacoSignalsDescriptorGetNumSignals(const ZnMegacoSignalsDescriptor* d)
{
    return d->signals.size;
}

ZnMegacoSignal* znMegacoSignalsDescriptorGetSignal(const ZnMegacoSignalsDescriptor* d, uint32_t i)
{
    return d->signals.data + i;
}

int znMegacoSignalsDescriptorIsSet(const ZnMegacoSignalsDescriptor* d)
{
    // For example, an unmarked descriptor with no signals and no lists gives 0. After MarkSet, or
    // after one signal is added, it gives 1.
    return d->set != 0 || d->signals.size > 0 || d->signalLists.size > 0 ? 1 : 0;
}

ZnMegacoObservedEvent* znMegacoObservedEventConstruct(ZnMegacoObservedEvent* o, const ZnMegacoPackageItem* name,
                                                      const ZnMegacoTimeStamp* timeStamp)
{
    return znMegacoObservedEventConstructA(o, name, timeStamp, &znDefaultAlloc);
}

ZnMegacoObservedEvent* znMegacoObservedEventConstructA(ZnMegacoObservedEvent* o, const ZnMegacoPackageItem* name,
                                                       const ZnMegacoTimeStamp* timeStamp, ZnAlloc* alloc)
{
    // The time stamp is copied by value from the pointer, so timeStamp must not be null.
    // hookNumber and asReported start at 0.
    znMegacoEventConstructA(o, name, alloc);
    o->timeStamp = *timeStamp;
    o->hookNumber = 0;
    o->asReported = 0;
    return o;
}

ZnMegacoObservedEvent* znMegacoObservedEventConstructCopy(ZnMegacoObservedEvent* o, const ZnMegacoObservedEvent* src,
                                                          ZnAlloc* alloc)
{
    // The event part is copied first, then the time stamp, hook number and asReported are copied
    // as plain values.
    znMegacoEventConstructCopy(o, src, alloc);
    o->timeStamp = src->timeStamp;
    o->hookNumber = src->hookNumber;
    o->asReported = src->asReported;
    return o;
}

void znMegacoObservedEventDestruct(ZnMegacoObservedEvent* o)
{
    znMegacoEventDestruct(o);
}

ZnMegacoObservedEvent* znMegacoObservedEventCopy(ZnMegacoObservedEvent* o, const ZnMegacoObservedEvent* src)
{
    znMegacoEventCopy(o, src);
    o->timeStamp = src->timeStamp;
    o->hookNumber = src->hookNumber;
    o->asReported = src->asReported;
    return o;
}

ZnMegacoTimeStamp* znMegacoObservedEventGetTimeStamp(const ZnMegacoObservedEvent* o)
{
    // This returns a mutable pointer into the observed event from a const one.
    return const_cast<ZnMegacoTimeStamp*>(&o->timeStamp);
}

// Expands to the observed events descriptor's functions, where setGivenMark does nothing and IsSet
// depends on the event count alone.
ZN_MEGACO_EVENT_LIST_DESCRIPTOR(ObservedEvents, ObservedEvent)

void znMegacoObservedEventsDescriptorSetRequestId(ZnMegacoObservedEventsDescriptor* d, uint32_t requestId)
{
    // Only observed events descriptors get a request id setter; events descriptors take theirs at
    // construction or from a copy.
    d->requestId = requestId;
}

ZnMegacoRequestedEvent* znMegacoRequestedEventConstruct(ZnMegacoRequestedEvent* r, const ZnMegacoPackageItem* name)
{
    return znMegacoRequestedEventConstructA(r, name, &znDefaultAlloc);
}

ZnMegacoRequestedEvent* znMegacoRequestedEventConstructA(ZnMegacoRequestedEvent* r, const ZnMegacoPackageItem* name,
                                                         ZnAlloc* alloc)
{
    // The embedded signals are constructed here with alloc, and znMegacoRequestedEventGetAllocator
    // later reads the allocator back from them. A null embeddedEvents means the event has no
    // embedded events.
    znMegacoEventConstructA(r, name, alloc);
    r->keepActive = 0;
    znMegacoDigitMapDescriptorConstructA(&r->digitMap, alloc);
    znMegacoSignalsDescriptorConstructA(&r->embeddedSignals, alloc);
    r->embeddedEvents = nullptr;
    return r;
}

ZnMegacoRequestedEvent* znMegacoRequestedEventConstructCopy(ZnMegacoRequestedEvent* r,
                                                            const ZnMegacoRequestedEvent* src, ZnAlloc* alloc)
{
    znMegacoEventConstructCopy(r, src, alloc);
    r->keepActive = src->keepActive;
    znMegacoDigitMapDescriptorConstructCopy(&r->digitMap, &src->digitMap, alloc);
    znMegacoSignalsDescriptorConstructCopy(&r->embeddedSignals, &src->embeddedSignals, alloc);
    // embeddedEvents is cleared first so znMegacoRequestedEventSetEmbeddedEvents sees an empty
    // slot. It then allocates a copy only when src has embedded events, using the allocator just
    // stored in embeddedSignals.
    r->embeddedEvents = nullptr;
    znMegacoRequestedEventSetEmbeddedEvents(r, src->embeddedEvents);
    return r;
}

void znMegacoRequestedEventDestruct(ZnMegacoRequestedEvent* r)
{
    // The embedded events are released first, while embeddedSignals still holds the allocator they
    // are returned to.
    znMegacoRequestedEventSetEmbeddedEvents(r, nullptr);
    znMegacoEventDestruct(r);
    znMegacoDigitMapDescriptorDestruct(&r->digitMap);
    znMegacoSignalsDescriptorDestruct(&r->embeddedSignals);
}

ZnMegacoRequestedEvent* znMegacoRequestedEventCopy(ZnMegacoRequestedEvent* r, const ZnMegacoRequestedEvent* src)
{
    // The early return for self-copy skips znMegacoRequestedEventSetEmbeddedEvents, which would
    // otherwise copy the embedded events descriptor onto itself.
    if (r == src) {
        return r;
    }
    znMegacoEventCopy(r, src);
    r->keepActive = src->keepActive;
    znMegacoDigitMapDescriptorCopy(&r->digitMap, &src->digitMap);
    znMegacoSignalsDescriptorCopy(&r->embeddedSignals, &src->embeddedSignals);
    znMegacoRequestedEventSetEmbeddedEvents(r, src->embeddedEvents);
    return r;
}

void znMegacoRequestedEventSetKeepActive(ZnMegacoRequestedEvent* r, uint32_t keepActive)
{
    r->keepActive = keepActive;
}

void znMegacoRequestedEventSetDigitMap(ZnMegacoRequestedEvent* r, const ZnMegacoDigitMapDescriptor* digitMap)
{
    znMegacoDigitMapDescriptorCopy(&r->digitMap, digitMap);
}

void znMegacoRequestedEventSetEmbeddedSignals(ZnMegacoRequestedEvent* r, const ZnMegacoSignalsDescriptor* signals)
{
    znMegacoSignalsDescriptorCopy(&r->embeddedSignals, signals);
    // The mark is set after the copy, so the embedded signals count as given even when the source
    // had none.
    znMegacoSignalsDescriptorMarkSet(&r->embeddedSignals);
}

void znMegacoRequestedEventSetEmbeddedEvents(ZnMegacoRequestedEvent* r, const ZnMegacoEventsDescriptor* events)
{
    ZnAlloc* alloc = znMegacoRequestedEventGetAllocator(r);
    // There are four cases. From none to some, a block is allocated and copy-constructed. From
    // some to none, the block is destructed and freed. From some to some, it is copied in place.
    // From none to none, nothing happens.
    if (r->embeddedEvents == nullptr && events != nullptr) {
        auto* record = static_cast<ZnMegacoEventsDescriptor*>(znAllocAllocate(alloc, sizeof(ZnMegacoEventsDescriptor)));
        // znMegacoModelCheckAlloc handles a failed allocation before the block is constructed.
        znMegacoModelCheckAlloc(record, "znMegacoRequestedEventSetEmbeddedEvents");
        r->embeddedEvents = znMegacoEventsDescriptorConstructCopy(record, events, alloc);
    } else if (r->embeddedEvents != nullptr && events == nullptr) {
        znMegacoEventsDescriptorDestruct(r->embeddedEvents);
        znAllocDeallocate(alloc, sizeof(ZnMegacoEventsDescriptor), r->embeddedEvents);
        r->embeddedEvents = nullptr;
    } else if (r->embeddedEvents != nullptr) {
        znMegacoEventsDescriptorCopy(r->embeddedEvents, events);
    }
}

uint32_t znMegacoRequestedEventGetKeepActive(const ZnMegacoRequestedEvent* r)
{
    return r->keepActive;
}

ZnMegacoDigitMapDescriptor* znMegacoRequestedEventGetDigitMap(const ZnMegacoRequestedEvent* r)
{
    return const_cast<ZnMegacoDigitMapDescriptor*>(&r->digitMap);
}

ZnMegacoSignalsDescriptor* znMegacoRequestedEventGetEmbeddedSignals(const ZnMegacoRequestedEvent* r)
{
    return const_cast<ZnMegacoSignalsDescriptor*>(&r->embeddedSignals);
}

namespace {

// Built on first use by whichever thread gets there first (the language makes
// that initialisation safe) and kept for the life of the process; it owns no
// block, so leaving it undestructed loses nothing.
const ZnMegacoEventsDescriptor* sharedEmptyEvents()
{
    static ZnMegacoEventsDescriptor empty;
    // The shared empty descriptor has request id 0, no events and no mark, so its IsSet is 0.
    // Callers receive it as const and it is shared by every requested event without embedded
    // events.
    static const ZnMegacoEventsDescriptor* const built = znMegacoEventsDescriptorConstruct(&empty, 0);
    return built;
}

} // namespace

const ZnMegacoEventsDescriptor* znMegacoRequestedEventGetEmbeddedEvents(const ZnMegacoRequestedEvent* r)
{
    // This does not return null. An event without embedded events yields the shared empty
    // descriptor, so callers can read counts without a null test.
    return r->embeddedEvents != nullptr ? r->embeddedEvents : sharedEmptyEvents();
}

ZnAlloc* znMegacoRequestedEventGetAllocator(const ZnMegacoRequestedEvent* r)
{
    // The allocator is read from the embedded signals' plain signals vector, which ConstructA and
    // ConstructCopy set up with the event's allocator.
    return r->embeddedSignals.signals.allocator;
}

// Expands to the events descriptor's functions over requested events. Here the set mark is stored
// and copied, so an empty but given descriptor still reports IsSet.
ZN_MEGACO_EVENT_LIST_DESCRIPTOR(Events, RequestedEvent)

void znMegacoEventsDescriptorMarkSet(ZnMegacoEventsDescriptor* d)
{
    // Records an events descriptor given with no events, for example to clear all events, so IsSet
    // returns 1.
    d->set = 1;
}

ZnMegacoEventBufferDescriptor* znMegacoEventBufferDescriptorConstruct(ZnMegacoEventBufferDescriptor* d)
{
    return znMegacoEventBufferDescriptorConstructA(d, &znDefaultAlloc);
}

ZnMegacoEventBufferDescriptor* znMegacoEventBufferDescriptorConstructA(ZnMegacoEventBufferDescriptor* d,
                                                                       ZnAlloc* alloc)
{
    // The event buffer holds plain events and starts empty and unmarked.
    _ZnVectorZnMegacoEventConstruct(&d->events, alloc);
    d->set = 0;
    return d;
}

ZnMegacoEventBufferDescriptor* znMegacoEventBufferDescriptorConstructCopy(ZnMegacoEventBufferDescriptor* d,
                                                                          const ZnMegacoEventBufferDescriptor* src,
                                                                          ZnAlloc* alloc)
{
    znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoEventImpl>(&d->events, &src->events, alloc,
                                                                 "znMegacoEventBufferDescriptorConstructCopy");
    d->set = src->set;
    return d;
}

void znMegacoEventBufferDescriptorDestruct(ZnMegacoEventBufferDescriptor* d)
{
    _ZnVectorZnMegacoEventDestruct(&d->events);
}

ZnMegacoEventBufferDescriptor* znMegacoEventBufferDescriptorCopy(ZnMegacoEventBufferDescriptor* d,
                                                                 const ZnMegacoEventBufferDescriptor* src)
{
    znMegacoModelVectorCopy<_ZnVectorZnMegacoEventImpl>(&d->events, &src->events, "znMegacoEventBufferDescriptorCopy");
    d->set = src->set;
    return d;
}

void znMegacoEventBufferDescriptorAddEvent(ZnMegacoEventBufferDescriptor* d, const ZnMegacoEvent* e)
{
    znMegacoModelAppend<_ZnVectorZnMegacoEventImpl>(&d->events, e, "znMegacoEventBufferDescriptorAddEvent");
}

void znMegacoEventBufferDescriptorClear(ZnMegacoEventBufferDescriptor* d)
{
    // Only the events are removed; the set mark stays.
    _ZnVectorZnMegacoEventClear(&d->events);
}

uint32_t znMegacoEventBufferDescriptorGetNumEvents(const ZnMegacoEventBufferDescriptor* d)
{
    return d->events.size;
}

ZnMegacoEvent* znMegacoEventBufferDescriptorGetEvent(const ZnMegacoEventBufferDescriptor* d, uint32_t i)
{
    // i must be below znMegacoEventBufferDescriptorGetNumEvents. The pointer addresses the
    // vector's storage.
    return d->events.data + i;
}

void znMegacoEventBufferDescriptorMarkSet(ZnMegacoEventBufferDescriptor* d)
{
    d->set = 1;
}

int znMegacoEventBufferDescriptorIsSet(const ZnMegacoEventBufferDescriptor* d)
{
    // For example, a descriptor with no events gives 0 until it is marked, and 1 once an event is
    // added.
    return d->set != 0 || d->events.size > 0 ? 1 : 0;
}
