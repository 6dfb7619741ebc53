/*
 * Builds, copies and tears down a termination's initial state, made of four descriptors
 * (termination state, events, digit map, event buffer) and an application data word. The Construct
 * forms create fresh descriptors on a given or default allocator, ConstructCopy builds them from a
 * source, and Copy and the setters assign into a state that is already constructed. Destruct
 * releases the descriptors but leaves userData alone.
 */
#include "mdm/znmdmtermmgr.h"

ZnMdmTermInitialState* znMdmTermInitialStateConstruct(ZnMdmTermInitialState* state)
{
    return znMdmTermInitialStateConstructA(state, &znDefaultAlloc);
}

ZnMdmTermInitialState* znMdmTermInitialStateConstructA(ZnMdmTermInitialState* state, ZnAlloc* alloc)
{
    // All four descriptors share one allocator, which SetDigitMap later recovers from the
    // termination state's property map.
    znMegacoTerminationStateDescriptorConstructA(&state->termState, alloc);
    znMegacoEventsDescriptorConstructA(&state->events, 0, alloc);
    znMegacoDigitMapDescriptorConstructA(&state->digitMap, alloc);
    znMegacoEventBufferDescriptorConstructA(&state->eventBuffer, alloc);
    state->userData = nullptr;
    return state;
}

ZnMdmTermInitialState* znMdmTermInitialStateConstructCopy(ZnMdmTermInitialState* state,
                                                          const ZnMdmTermInitialState* source, ZnAlloc* alloc)
{
    znMegacoTerminationStateDescriptorConstructCopy(&state->termState, &source->termState, alloc);
    znMegacoEventsDescriptorConstructCopy(&state->events, &source->events, alloc);
    znMegacoDigitMapDescriptorConstructCopy(&state->digitMap, &source->digitMap, alloc);
    znMegacoEventBufferDescriptorConstructCopy(&state->eventBuffer, &source->eventBuffer, alloc);
    // Only the pointer is copied, so both states refer to the same application data.
    state->userData = source->userData;
    return state;
}

void znMdmTermInitialStateDestruct(ZnMdmTermInitialState* state)
{
    // Torn down in reverse order of construction.
    znMegacoEventBufferDescriptorDestruct(&state->eventBuffer);
    znMegacoDigitMapDescriptorDestruct(&state->digitMap);
    znMegacoEventsDescriptorDestruct(&state->events);
    znMegacoTerminationStateDescriptorDestruct(&state->termState);
}

// Needs state already constructed: each descriptor is assigned into, not built.
ZnMdmTermInitialState* znMdmTermInitialStateCopy(ZnMdmTermInitialState* state, const ZnMdmTermInitialState* source)
{
    znMegacoTerminationStateDescriptorCopy(&state->termState, &source->termState);
    znMegacoEventsDescriptorCopy(&state->events, &source->events);
    znMegacoDigitMapDescriptorCopy(&state->digitMap, &source->digitMap);
    znMegacoEventBufferDescriptorCopy(&state->eventBuffer, &source->eventBuffer);
    state->userData = source->userData;
    return state;
}

void znMdmTermInitialStateSetTermState(ZnMdmTermInitialState* state, const ZnMegacoTerminationStateDescriptor* d)
{
    znMegacoTerminationStateDescriptorCopy(&state->termState, d);
}

void znMdmTermInitialStateSetEvents(ZnMdmTermInitialState* state, const ZnMegacoEventsDescriptor* d)
{
    znMegacoEventsDescriptorCopy(&state->events, d);
}

void znMdmTermInitialStateSetEventBuffer(ZnMdmTermInitialState* state, const ZnMegacoEventBufferDescriptor* d)
{
    znMegacoEventBufferDescriptorCopy(&state->eventBuffer, d);
}

void znMdmTermInitialStateSetDigitMap(ZnMdmTermInitialState* state, const char* name, const ZnMegacoDigitMap* map)
{
    ZnMegacoDigitMapDescriptor d;
    // The temporary uses the state's own allocator, taken from the property map, so its contents
    // match the rest of the state before being copied in and destroyed.
    znMegacoDigitMapDescriptorConstructWithMapA(&d, name, map, znMapGetAllocator(&state->termState.properties.map));
    znMegacoDigitMapDescriptorCopy(&state->digitMap, &d);
    znMegacoDigitMapDescriptorDestruct(&d);
}
