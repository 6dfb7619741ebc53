#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOFRESHCOPY_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOFRESHCOPY_H

#include "core/memory/znalloc.h"
#include "megaco/common/parser/znmegacoevents.h"
#include "megaco/common/parser/znmegacomedia.h"
#include "megaco/common/parser/znmegacoparameterlist.h"

// Copies that share no text with their source. The toolkit's strings count
// their sharers without atomics, and a copy over the same allocator shares
// them: what a termination keeps beyond the command or event that brought it
// (an event queued for the event thread, a running signal that its timer
// ends on the timer thread) and what it hands out (an audit answered on a
// worker) must own its texts, since each side lets go of its copy on its own
// thread. Every text is built again from its characters.

void znMegacoParameterListCopyFresh(ZnMegacoParameterList* target, const ZnMegacoParameterList* source,
                                    ZnAlloc* alloc);
ZnMegacoSignal* znMegacoSignalConstructFresh(ZnMegacoSignal* s, const ZnMegacoSignal* source, ZnAlloc* alloc);
ZnMegacoSignalList* znMegacoSignalListConstructFresh(ZnMegacoSignalList* l, const ZnMegacoSignalList* source,
                                                    ZnAlloc* alloc);

// Whole descriptors a termination keeps, for replies that go on a worker
// after the termination's lock while other threads replace what is kept.
ZnMegacoEventsDescriptor* znMegacoEventsDescriptorConstructFresh(ZnMegacoEventsDescriptor* d,
                                                                 const ZnMegacoEventsDescriptor* source,
                                                                 ZnAlloc* alloc);
ZnMegacoObservedEventsDescriptor* znMegacoObservedEventsDescriptorConstructFresh(
    ZnMegacoObservedEventsDescriptor* d, const ZnMegacoObservedEventsDescriptor* source, ZnAlloc* alloc);
ZnMegacoEventBufferDescriptor* znMegacoEventBufferDescriptorConstructFresh(ZnMegacoEventBufferDescriptor* d,
                                                                           const ZnMegacoEventBufferDescriptor* source,
                                                                           ZnAlloc* alloc);
ZnMegacoMediaDescriptor* znMegacoMediaDescriptorConstructFresh(ZnMegacoMediaDescriptor* d,
                                                               const ZnMegacoMediaDescriptor* source, ZnAlloc* alloc);

#endif
