/*
 * Overloads of znMegacoModelSet that the command setter macros call. Each one deep-copies a new
 * descriptor into the one the command holds, so the caller keeps its own. The signals overload
 * also marks the target as given.
 */
#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOMODELSET_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOMODELSET_H

#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacodigitmap.h"
#include "megaco/common/parser/znmegacoevents.h"
#include "megaco/common/parser/znmegacomedia.h"

// What the typed setters of commands and command replies do with a new
// descriptor: a deep copy into the held one; a signals descriptor is also
// marked as given, since an empty one still stops all signals.

inline void znMegacoModelSet(ZnMegacoAuditDescriptor* to, const ZnMegacoAuditDescriptor* from)
{
    *to = *from;
}

// Replaces both the stream list and the termination state of the held media descriptor.
inline void znMegacoModelSet(ZnMegacoMediaDescriptor* to, const ZnMegacoMediaDescriptor* from)
{
    znMegacoMediaDescriptorCopy(to, from);
}

inline void znMegacoModelSet(ZnMegacoModemDescriptor* to, const ZnMegacoModemDescriptor* from)
{
    znMegacoModemDescriptorCopy(to, from);
}

inline void znMegacoModelSet(ZnMegacoMuxDescriptor* to, const ZnMegacoMuxDescriptor* from)
{
    znMegacoMuxDescriptorCopy(to, from);
}

inline void znMegacoModelSet(ZnMegacoEventsDescriptor* to, const ZnMegacoEventsDescriptor* from)
{
    znMegacoEventsDescriptorCopy(to, from);
}

// A signals descriptor that is copied in always ends up marked set, even when empty.
inline void znMegacoModelSet(ZnMegacoSignalsDescriptor* to, const ZnMegacoSignalsDescriptor* from)
{
    znMegacoSignalsDescriptorCopy(to, from);
    // Marking after the copy leaves the target marked, whatever flag the copy brought over.
    znMegacoSignalsDescriptorMarkSet(to);
}

inline void znMegacoModelSet(ZnMegacoDigitMapDescriptor* to, const ZnMegacoDigitMapDescriptor* from)
{
    znMegacoDigitMapDescriptorCopy(to, from);
}

inline void znMegacoModelSet(ZnMegacoEventBufferDescriptor* to, const ZnMegacoEventBufferDescriptor* from)
{
    znMegacoEventBufferDescriptorCopy(to, from);
}

inline void znMegacoModelSet(ZnMegacoObservedEventsDescriptor* to, const ZnMegacoObservedEventsDescriptor* from)
{
    znMegacoObservedEventsDescriptorCopy(to, from);
}

inline void znMegacoModelSet(ZnMegacoErrorDescriptor* to, const ZnMegacoErrorDescriptor* from)
{
    znMegacoErrorDescriptorCopy(to, from);
}

inline void znMegacoModelSet(ZnMegacoStatisticsDescriptor* to, const ZnMegacoStatisticsDescriptor* from)
{
    znMegacoStatisticsDescriptorCopy(to, from);
}

inline void znMegacoModelSet(ZnMegacoPackagesDescriptor* to, const ZnMegacoPackagesDescriptor* from)
{
    znMegacoPackagesDescriptorCopy(to, from);
}

#endif
