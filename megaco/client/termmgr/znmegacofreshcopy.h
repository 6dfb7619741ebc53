#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOFRESHCOPY_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOFRESHCOPY_H

#include "core/memory/znalloc.h"
#include "megaco/common/parser/znmegacoevents.h"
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

#endif
