/*
 * Declares the model for Megaco events, signals and the descriptors that carry them, each a plain
 * struct handled through free construct, copy, destruct and accessor functions, most with an
 * allocator-taking A form. Each struct that goes into a vector has an Ops struct whose
 * copyConstruct and destruct forward to that struct's own functions, and ZN_VECTOR_DECLARE builds
 * the matching _ZnVector type from it. Signals are grouped into signal lists, and lists and single
 * signals go into a Signals descriptor. Observed events go into an ObservedEvents descriptor and
 * requested events into an Events descriptor, which a requested event can embed again through a
 * pointer. The descriptors with a set field keep "was given" apart from "holds anything".
 */
#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOEVENTS_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOEVENTS_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znvector.h"
#include "megaco/common/parser/znmegacodigitmap.h"
#include "megaco/common/parser/znmegacoparameterlist.h"
#include "megaco/common/parser/znmegacovalues.h"

// Events and signals with their descriptors. A signal, an observed event and
// a requested event begin with the fields of an event, so the event
// operations take any of them.

struct ZnMegacoEvent {
    ZnMegacoPackageItem name; // first: the event serves as its own name
    uint32_t streamId;        // 0 = not given
    // Named parameter values, reached one at a time by name through znMegacoEventSetParameter and
    // znMegacoEventGetParameter, or as a whole list through znMegacoEventGetParameters.
    ZnMegacoParameterList parameters;
};

// The plain form takes no allocator and the A form takes one, while ConstructCopy builds a new
// event from src with the allocator it is given. Copy takes no allocator, so it writes into an
// event that already exists. Every construct is to be matched by one Destruct.
ZnMegacoEvent* znMegacoEventConstruct(ZnMegacoEvent* e, const ZnMegacoPackageItem* name);
ZnMegacoEvent* znMegacoEventConstructA(ZnMegacoEvent* e, const ZnMegacoPackageItem* name, ZnAlloc* alloc);
ZnMegacoEvent* znMegacoEventConstructCopy(ZnMegacoEvent* e, const ZnMegacoEvent* src, ZnAlloc* alloc);
void znMegacoEventDestruct(ZnMegacoEvent* e);
ZnMegacoEvent* znMegacoEventCopy(ZnMegacoEvent* e, const ZnMegacoEvent* src);
void znMegacoEventSetStreamId(ZnMegacoEvent* e, uint32_t streamId);
void znMegacoEventSetParameter(ZnMegacoEvent* e, const char* name, const ZnMegacoParameterValue* value);
// Returns a non-const pointer to the name field even from a const event, so a caller can change
// the name in place.
ZnMegacoPackageItem* znMegacoEventGetName(const ZnMegacoEvent* e);
uint32_t znMegacoEventGetStreamId(const ZnMegacoEvent* e);
ZnMegacoParameterValue* znMegacoEventGetParameter(const ZnMegacoEvent* e, const char* name);
// The whole parameter list, for walking every parameter rather than looking one up by name.
ZnMegacoParameterList* znMegacoEventGetParameters(const ZnMegacoEvent* e);

// Element operations handed to ZN_VECTOR_DECLARE below, so the vector type copies and frees events
// through the event functions.
struct ZnMegacoEventOps {
    // False marks the element as needing copyConstruct and destruct rather than being treated as
    // raw bytes.
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoEvent* slot, const ZnMegacoEvent* source, ZnAlloc* alloc)
    {
        // Turns the pointer result of ConstructCopy into a bool, so a copy that yields nullptr
        // reports false to the vector.
        return znMegacoEventConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoEvent* e) { znMegacoEventDestruct(e); }
};

// Declares _ZnVectorZnMegacoEvent, the vector type that the EventBuffer descriptor below stores
// its events in.
ZN_VECTOR_DECLARE(ZnMegacoEvent, ZnMegacoEvent, ZnMegacoEventOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoEvent)

// 0 = not given.
enum ZnMegacoSignalType : uint32_t {
    // Numbering starts at 1 so that 0 stays free to mean that no type was given.
    ZN_MEGACOSIGNALTYPE_ONOFF = 1,
    ZN_MEGACOSIGNALTYPE_TIMEOUT = 2,
    ZN_MEGACOSIGNALTYPE_BRIEF = 3,
};

// Derived from the event, so a signal pointer converts to an event pointer without a cast and can
// be passed to every event function.
struct ZnMegacoSignal : ZnMegacoEvent {
    ZnMegacoSignalType type;
    // The values are bit flags that combine, so TimeOut together with IntByEvent is 1 | 2 = 3.
    uint32_t notifyCompletion; // 1 TimeOut, 2 IntByEvent, 4 IntBySigDescr, 8 OtherReason; 0 = not given
    uint32_t duration;         // 0 = not given; written only with TimeOut
    uint32_t keepActive;
};

// Signals are constructed from a name alone; type, duration, notifyCompletion and keepActive are
// filled in afterwards through the setters.
ZnMegacoSignal* znMegacoSignalConstruct(ZnMegacoSignal* s, const ZnMegacoPackageItem* name);
ZnMegacoSignal* znMegacoSignalConstructA(ZnMegacoSignal* s, const ZnMegacoPackageItem* name, ZnAlloc* alloc);
ZnMegacoSignal* znMegacoSignalConstructCopy(ZnMegacoSignal* s, const ZnMegacoSignal* src, ZnAlloc* alloc);
void znMegacoSignalDestruct(ZnMegacoSignal* s);
ZnMegacoSignal* znMegacoSignalCopy(ZnMegacoSignal* s, const ZnMegacoSignal* src);
void znMegacoSignalSetType(ZnMegacoSignal* s, ZnMegacoSignalType type);
void znMegacoSignalSetDuration(ZnMegacoSignal* s, uint32_t duration);
void znMegacoSignalSetNotifyCompletion(ZnMegacoSignal* s, uint32_t notifyCompletion);
void znMegacoSignalSetKeepActive(ZnMegacoSignal* s, uint32_t keepActive);
ZnMegacoSignalType znMegacoSignalGetType(const ZnMegacoSignal* s);
uint32_t znMegacoSignalGetDuration(const ZnMegacoSignal* s);
uint32_t znMegacoSignalGetNotifyCompletion(const ZnMegacoSignal* s);
uint32_t znMegacoSignalGetKeepActive(const ZnMegacoSignal* s);

struct ZnMegacoSignalOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoSignal* slot, const ZnMegacoSignal* source, ZnAlloc* alloc)
    {
        return znMegacoSignalConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoSignal* s) { znMegacoSignalDestruct(s); }
};

// Declares _ZnVectorZnMegacoSignal, which both a signal list and the Signals descriptor use for
// their signals.
ZN_VECTOR_DECLARE(ZnMegacoSignal, ZnMegacoSignal, ZnMegacoSignalOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoSignal)

struct ZnMegacoSignalList {
    // Fixed at construction and read through znMegacoSignalListGetId; no setter is declared for
    // it.
    uint32_t id;
    _ZnVectorZnMegacoSignal signals;
};

ZnMegacoSignalList* znMegacoSignalListConstruct(ZnMegacoSignalList* l, uint32_t id);
ZnMegacoSignalList* znMegacoSignalListConstructA(ZnMegacoSignalList* l, uint32_t id, ZnAlloc* alloc);
ZnMegacoSignalList* znMegacoSignalListConstructCopy(ZnMegacoSignalList* l, const ZnMegacoSignalList* src,
                                                    ZnAlloc* alloc);
void znMegacoSignalListDestruct(ZnMegacoSignalList* l);
ZnMegacoSignalList* znMegacoSignalListCopy(ZnMegacoSignalList* l, const ZnMegacoSignalList* src);
void znMegacoSignalListAddSignal(ZnMegacoSignalList* l, const ZnMegacoSignal* s);
// Clears the signals, while the id is held in a field of its own.
void znMegacoSignalListClear(ZnMegacoSignalList* l);
uint32_t znMegacoSignalListGetId(const ZnMegacoSignalList* l);
uint32_t znMegacoSignalListGetSize(const ZnMegacoSignalList* l);
ZnMegacoSignal* znMegacoSignalListGetSignal(const ZnMegacoSignalList* l, uint32_t i);

// Same pattern as the event ops, so that signal lists can be stored in the Signals descriptor's
// vector.
struct ZnMegacoSignalListOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoSignalList* slot, const ZnMegacoSignalList* source, ZnAlloc* alloc)
    {
        return znMegacoSignalListConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoSignalList* l) { znMegacoSignalListDestruct(l); }
};

ZN_VECTOR_DECLARE(ZnMegacoSignalList, ZnMegacoSignalList, ZnMegacoSignalListOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoSignalList)

// Given even when empty: an empty Signals descriptor stops all signals.
struct ZnMegacoSignalsDescriptor {
    // Signal lists and single signals sit in two separate vectors, so these fields record the
    // order within each kind but not how lists and single signals were mixed.
    _ZnVectorZnMegacoSignalList signalLists;
    _ZnVectorZnMegacoSignal signals;
    // Marks the descriptor as given. MarkSet raises it and IsSet reads it, which lets an empty
    // descriptor be told apart from one that was not given.
    uint32_t set;
};

ZnMegacoSignalsDescriptor* znMegacoSignalsDescriptorConstruct(ZnMegacoSignalsDescriptor* d);
ZnMegacoSignalsDescriptor* znMegacoSignalsDescriptorConstructA(ZnMegacoSignalsDescriptor* d, ZnAlloc* alloc);
ZnMegacoSignalsDescriptor* znMegacoSignalsDescriptorConstructCopy(ZnMegacoSignalsDescriptor* d,
                                                                  const ZnMegacoSignalsDescriptor* src,
                                                                  ZnAlloc* alloc);
void znMegacoSignalsDescriptorDestruct(ZnMegacoSignalsDescriptor* d);
ZnMegacoSignalsDescriptor* znMegacoSignalsDescriptorCopy(ZnMegacoSignalsDescriptor* d,
                                                         const ZnMegacoSignalsDescriptor* src);
void znMegacoSignalsDescriptorAddSignalList(ZnMegacoSignalsDescriptor* d, const ZnMegacoSignalList* l);
void znMegacoSignalsDescriptorAddSignal(ZnMegacoSignalsDescriptor* d, const ZnMegacoSignal* s);
void znMegacoSignalsDescriptorClear(ZnMegacoSignalsDescriptor* d);
void znMegacoSignalsDescriptorMarkSet(ZnMegacoSignalsDescriptor* d);
uint32_t znMegacoSignalsDescriptorGetNumSignalLists(const ZnMegacoSignalsDescriptor* d);
ZnMegacoSignalList* znMegacoSignalsDescriptorGetSignalList(const ZnMegacoSignalsDescriptor* d, uint32_t i);
uint32_t znMegacoSignalsDescriptorGetNumSignals(const ZnMegacoSignalsDescriptor* d);
ZnMegacoSignal* znMegacoSignalsDescriptorGetSignal(const ZnMegacoSignalsDescriptor* d, uint32_t i);
int znMegacoSignalsDescriptorIsSet(const ZnMegacoSignalsDescriptor* d);

// Derived from the event like the signal, with observation data added after the event fields.
struct ZnMegacoObservedEvent : ZnMegacoEvent {
    ZnMegacoTimeStamp timeStamp; // year 0 = not given
    uint32_t hookNumber;         // a line's number of its hook change; 0 none (never encoded)
    uint32_t asReported;         // held back as a termination reports it; 0 as the line heard it (never encoded)
};

// Unlike the other event kinds, an observed event takes its timestamp at construction as well as
// its name.
ZnMegacoObservedEvent* znMegacoObservedEventConstruct(ZnMegacoObservedEvent* o, const ZnMegacoPackageItem* name,
                                                      const ZnMegacoTimeStamp* timeStamp);
ZnMegacoObservedEvent* znMegacoObservedEventConstructA(ZnMegacoObservedEvent* o, const ZnMegacoPackageItem* name,
                                                       const ZnMegacoTimeStamp* timeStamp, ZnAlloc* alloc);
ZnMegacoObservedEvent* znMegacoObservedEventConstructCopy(ZnMegacoObservedEvent* o, const ZnMegacoObservedEvent* src,
                                                          ZnAlloc* alloc);
void znMegacoObservedEventDestruct(ZnMegacoObservedEvent* o);
ZnMegacoObservedEvent* znMegacoObservedEventCopy(ZnMegacoObservedEvent* o, const ZnMegacoObservedEvent* src);
ZnMegacoTimeStamp* znMegacoObservedEventGetTimeStamp(const ZnMegacoObservedEvent* o);

struct ZnMegacoObservedEventOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoObservedEvent* slot, const ZnMegacoObservedEvent* source, ZnAlloc* alloc)
    {
        return znMegacoObservedEventConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoObservedEvent* o) { znMegacoObservedEventDestruct(o); }
};

ZN_VECTOR_DECLARE(ZnMegacoObservedEvent, ZnMegacoObservedEvent, ZnMegacoObservedEventOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoObservedEvent)

struct ZnMegacoObservedEventsDescriptor {
    // Fixed at construction and changed only through znMegacoObservedEventsDescriptorSetRequestId.
    uint32_t requestId;
    // Observed events are held by value in their own vector type, declared above through
    // ZnMegacoObservedEventOps.
    _ZnVectorZnMegacoObservedEvent events;
};

ZnMegacoObservedEventsDescriptor* znMegacoObservedEventsDescriptorConstruct(ZnMegacoObservedEventsDescriptor* d,
                                                                            uint32_t requestId);
ZnMegacoObservedEventsDescriptor* znMegacoObservedEventsDescriptorConstructA(ZnMegacoObservedEventsDescriptor* d,
                                                                             uint32_t requestId, ZnAlloc* alloc);
ZnMegacoObservedEventsDescriptor* znMegacoObservedEventsDescriptorConstructCopy(
    ZnMegacoObservedEventsDescriptor* d, const ZnMegacoObservedEventsDescriptor* src, ZnAlloc* alloc);
void znMegacoObservedEventsDescriptorDestruct(ZnMegacoObservedEventsDescriptor* d);
ZnMegacoObservedEventsDescriptor* znMegacoObservedEventsDescriptorCopy(ZnMegacoObservedEventsDescriptor* d,
                                                                       const ZnMegacoObservedEventsDescriptor* src);
void znMegacoObservedEventsDescriptorAddEvent(ZnMegacoObservedEventsDescriptor* d, const ZnMegacoObservedEvent* o);
void znMegacoObservedEventsDescriptorClear(ZnMegacoObservedEventsDescriptor* d);
// The stack gives the observed events the request id of each new Events descriptor.
void znMegacoObservedEventsDescriptorSetRequestId(ZnMegacoObservedEventsDescriptor* d, uint32_t requestId);
uint32_t znMegacoObservedEventsDescriptorGetRequestId(const ZnMegacoObservedEventsDescriptor* d);
uint32_t znMegacoObservedEventsDescriptorGetNumEvents(const ZnMegacoObservedEventsDescriptor* d);
ZnMegacoObservedEvent* znMegacoObservedEventsDescriptorGetEvent(const ZnMegacoObservedEventsDescriptor* d,
                                                                uint32_t i);
int znMegacoObservedEventsDescriptorIsSet(const ZnMegacoObservedEventsDescriptor* d);

// Forward declaration needed because a requested event points to an Events descriptor, while that
// descriptor holds a vector of requested events and so can only be defined after them.
struct ZnMegacoEventsDescriptor;

struct ZnMegacoRequestedEvent : ZnMegacoEvent {
    uint32_t keepActive;
    ZnMegacoDigitMapDescriptor digitMap; // unnamed and empty when not given
    // Held by value, unlike the embedded events, because the Signals descriptor is already
    // complete at this point and does not refer back to requested events.
    ZnMegacoSignalsDescriptor embeddedSignals;
    ZnMegacoEventsDescriptor* embeddedEvents; // owned, from this event's allocator; NULL = none
};

ZnMegacoRequestedEvent* znMegacoRequestedEventConstruct(ZnMegacoRequestedEvent* r, const ZnMegacoPackageItem* name);
ZnMegacoRequestedEvent* znMegacoRequestedEventConstructA(ZnMegacoRequestedEvent* r, const ZnMegacoPackageItem* name,
                                                         ZnAlloc* alloc);
ZnMegacoRequestedEvent* znMegacoRequestedEventConstructCopy(ZnMegacoRequestedEvent* r,
                                                            const ZnMegacoRequestedEvent* src, ZnAlloc* alloc);
void znMegacoRequestedEventDestruct(ZnMegacoRequestedEvent* r);
ZnMegacoRequestedEvent* znMegacoRequestedEventCopy(ZnMegacoRequestedEvent* r, const ZnMegacoRequestedEvent* src);
void znMegacoRequestedEventSetKeepActive(ZnMegacoRequestedEvent* r, uint32_t keepActive);
void znMegacoRequestedEventSetDigitMap(ZnMegacoRequestedEvent* r, const ZnMegacoDigitMapDescriptor* digitMap);
void znMegacoRequestedEventSetEmbeddedSignals(ZnMegacoRequestedEvent* r, const ZnMegacoSignalsDescriptor* signals);
// Takes a const source, so the event builds its own owned descriptor from it rather than keeping
// the caller's pointer.
void znMegacoRequestedEventSetEmbeddedEvents(ZnMegacoRequestedEvent* r, const ZnMegacoEventsDescriptor* events);
uint32_t znMegacoRequestedEventGetKeepActive(const ZnMegacoRequestedEvent* r);
ZnMegacoDigitMapDescriptor* znMegacoRequestedEventGetDigitMap(const ZnMegacoRequestedEvent* r);
ZnMegacoSignalsDescriptor* znMegacoRequestedEventGetEmbeddedSignals(const ZnMegacoRequestedEvent* r);
// The stored descriptor, or one shared empty descriptor (request id 0) that
// callers only read.
const ZnMegacoEventsDescriptor* znMegacoRequestedEventGetEmbeddedEvents(const ZnMegacoRequestedEvent* r);
// Exposes the allocator that the owned embedded events descriptor has to come from.
ZnAlloc* znMegacoRequestedEventGetAllocator(const ZnMegacoRequestedEvent* r);

struct ZnMegacoRequestedEventOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoRequestedEvent* slot, const ZnMegacoRequestedEvent* source, ZnAlloc* alloc)
    {
        return znMegacoRequestedEventConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoRequestedEvent* r) { znMegacoRequestedEventDestruct(r); }
};

ZN_VECTOR_DECLARE(ZnMegacoRequestedEvent, ZnMegacoRequestedEvent, ZnMegacoRequestedEventOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoRequestedEvent)

// The request id ZN_MEGACO_REQUESTID_ALL is written "*" (all events, as an
// AuditCapabilities reply lists them).
constexpr uint32_t ZN_MEGACO_REQUESTID_ALL = 0xFFFFFFFFu;

// Given even when empty: a bare Events descriptor clears the requested events.
struct ZnMegacoEventsDescriptor {
    // Either a real request id or ZN_MEGACO_REQUESTID_ALL.
    uint32_t requestId;
    _ZnVectorZnMegacoRequestedEvent events;
    // Set flag that MarkSet raises and IsSet reads, kept apart from whether events holds any
    // entries.
    uint32_t set;
};

// The request id is fixed at construction; there is no SetRequestId for this descriptor.
ZnMegacoEventsDescriptor* znMegacoEventsDescriptorConstruct(ZnMegacoEventsDescriptor* d, uint32_t requestId);
ZnMegacoEventsDescriptor* znMegacoEventsDescriptorConstructA(ZnMegacoEventsDescriptor* d, uint32_t requestId,
                                                             ZnAlloc* alloc);
ZnMegacoEventsDescriptor* znMegacoEventsDescriptorConstructCopy(ZnMegacoEventsDescriptor* d,
                                                                const ZnMegacoEventsDescriptor* src, ZnAlloc* alloc);
void znMegacoEventsDescriptorDestruct(ZnMegacoEventsDescriptor* d);
ZnMegacoEventsDescriptor* znMegacoEventsDescriptorCopy(ZnMegacoEventsDescriptor* d,
                                                       const ZnMegacoEventsDescriptor* src);
// Adds a requested event given by const pointer.
void znMegacoEventsDescriptorAddEvent(ZnMegacoEventsDescriptor* d, const ZnMegacoRequestedEvent* r);
void znMegacoEventsDescriptorClear(ZnMegacoEventsDescriptor* d);
uint32_t znMegacoEventsDescriptorGetRequestId(const ZnMegacoEventsDescriptor* d);
uint32_t znMegacoEventsDescriptorGetNumEvents(const ZnMegacoEventsDescriptor* d);
ZnMegacoRequestedEvent* znMegacoEventsDescriptorGetEvent(const ZnMegacoEventsDescriptor* d, uint32_t i);
// Marks the descriptor as given (set flag 1), so that an empty one is written and applied.
void znMegacoEventsDescriptorMarkSet(ZnMegacoEventsDescriptor* d);
int znMegacoEventsDescriptorIsSet(const ZnMegacoEventsDescriptor* d);

// Given even when empty: a bare EventBuffer descriptor empties the buffer.
struct ZnMegacoEventBufferDescriptor {
    // Holds plain events only, so buffered entries have a name, a stream id and parameters but no
    // timestamp or other observed-event fields.
    _ZnVectorZnMegacoEvent events;
    // Flag behind MarkSet and IsSet, kept apart from whether events holds any entries.
    uint32_t set;
};

ZnMegacoEventBufferDescriptor* znMegacoEventBufferDescriptorConstruct(ZnMegacoEventBufferDescriptor* d);
ZnMegacoEventBufferDescriptor* znMegacoEventBufferDescriptorConstructA(ZnMegacoEventBufferDescriptor* d,
                                                                       ZnAlloc* alloc);
ZnMegacoEventBufferDescriptor* znMegacoEventBufferDescriptorConstructCopy(ZnMegacoEventBufferDescriptor* d,
                                                                          const ZnMegacoEventBufferDescriptor* src,
                                                                          ZnAlloc* alloc);
void znMegacoEventBufferDescriptorDestruct(ZnMegacoEventBufferDescriptor* d);
ZnMegacoEventBufferDescriptor* znMegacoEventBufferDescriptorCopy(ZnMegacoEventBufferDescriptor* d,
                                                                 const ZnMegacoEventBufferDescriptor* src);
void znMegacoEventBufferDescriptorAddEvent(ZnMegacoEventBufferDescriptor* d, const ZnMegacoEvent* e);
void znMegacoEventBufferDescriptorClear(ZnMegacoEventBufferDescriptor* d);
uint32_t znMegacoEventBufferDescriptorGetNumEvents(const ZnMegacoEventBufferDescriptor* d);
ZnMegacoEvent* znMegacoEventBufferDescriptorGetEvent(const ZnMegacoEventBufferDescriptor* d, uint32_t i);
// Marks the descriptor as given (set flag 1), so that an empty one is written and applied.
void znMegacoEventBufferDescriptorMarkSet(ZnMegacoEventBufferDescriptor* d);
int znMegacoEventBufferDescriptorIsSet(const ZnMegacoEventBufferDescriptor* d);

#endif
