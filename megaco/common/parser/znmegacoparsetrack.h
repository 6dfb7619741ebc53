#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSETRACK_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSETRACK_H

#include "megaco/common/parser/znmegacoparsectl.h"

// Every value the parser builds and does not put straight into its parent is
// recorded in the control block until it is released, so that a parse that
// stops half way leaves nothing behind.

// The destroy function of each tracked type: its destructor, or nothing for
// plain values.
template <typename T>
struct ZnMegacoTrackedType;

#define ZN_MEGACO_TRACKED_TYPE(T, destructor)                                                                  \
    template <>                                                                                                \
    struct ZnMegacoTrackedType<T> {                                                                            \
        static void destroy(void* object) { destructor(static_cast<T*>(object)); }                             \
    };

#define ZN_MEGACO_TRACKED_PLAIN(T)                                                                             \
    template <>                                                                                                \
    struct ZnMegacoTrackedType<T> {                                                                            \
        static void destroy(void*) {}                                                                          \
    };

ZN_MEGACO_TRACKED_TYPE(ZnString, znStringDestruct)
ZN_MEGACO_TRACKED_TYPE(_ZnVectorZnString, _ZnVectorZnStringDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoAction, znMegacoActionDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoActionReply, znMegacoActionReplyDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoCommand, znMegacoCommandDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoCommandReply, znMegacoCommandReplyDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoTransaction, znMegacoTransactionDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoTransactionReply, znMegacoTransactionReplyDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoContextProperties, znMegacoContextPropertiesDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoDigitMap, znMegacoDigitMapDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoDigitMapDescriptor, znMegacoDigitMapDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoDigitString, znMegacoDigitStringDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoEvent, znMegacoEventDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoEventBufferDescriptor, znMegacoEventBufferDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoEventsDescriptor, znMegacoEventsDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoObservedEvent, znMegacoObservedEventDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoObservedEventsDescriptor, znMegacoObservedEventsDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoRequestedEvent, znMegacoRequestedEventDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoSignal, znMegacoSignalDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoSignalList, znMegacoSignalListDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoSignalsDescriptor, znMegacoSignalsDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoEntityAddress, znMegacoEntityAddressDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoPackageItem, znMegacoPackageItemDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoParameter, znMegacoParameterDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoParameterValue, znMegacoParameterValueDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoTerminationId, znMegacoTerminationIdDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoErrorDescriptor, znMegacoErrorDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoMediaDescriptor, znMegacoMediaDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoModemDescriptor, znMegacoModemDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoMuxDescriptor, znMegacoMuxDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoPackagesDescriptor, znMegacoPackagesDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoServiceChangeDescriptor, znMegacoServiceChangeDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoStatisticsDescriptor, znMegacoStatisticsDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoStreamDescriptor, znMegacoStreamDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoTerminationStateDescriptor, znMegacoTerminationStateDescriptorDestruct)
ZN_MEGACO_TRACKED_TYPE(ZnMegacoTopologyDescriptor, znMegacoTopologyDescriptorDestruct)
ZN_MEGACO_TRACKED_PLAIN(ZnMegacoAuditDescriptor)
ZN_MEGACO_TRACKED_PLAIN(ZnMegacoContextId)
ZN_MEGACO_TRACKED_PLAIN(ZnMegacoDigitPosition)
ZN_MEGACO_TRACKED_PLAIN(ZnMegacoTimeStamp)

#undef ZN_MEGACO_TRACKED_TYPE
#undef ZN_MEGACO_TRACKED_PLAIN

// Raw memory of the type's size from the parse allocator, recorded newest
// first; the caller constructs the object in it with the same allocator.
void* znMegacoParserTrack(ZnMegacoParserControl* ctl, uint32_t size, void (*destroy)(void*));

template <typename T>
T* znMegacoParserNew(ZnMegacoParserControl* ctl)
{
    return static_cast<T*>(znMegacoParserTrack(ctl, sizeof(T), &ZnMegacoTrackedType<T>::destroy));
}

// Destroys one recorded value now and gives its memory back; a value that is
// not recorded is left alone.
void znMegacoParserTrackedRelease(ZnMegacoParserControl* ctl, void* object);
// Destroys every recorded value, newest first.
void znMegacoParserTrackedReleaseAll(ZnMegacoParserControl* ctl);

#endif
