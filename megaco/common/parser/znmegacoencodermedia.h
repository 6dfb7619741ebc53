#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERMEDIA_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERMEDIA_H

#include "megaco/common/parser/znmegacoencoderwrite.h"
#include "megaco/common/parser/znmegacomedia.h"

// The Media descriptor with its streams (Local, Remote, LocalControl) and its
// TerminationState.
void znMegacoEncodeMediaDescriptor(ZnTextStream* ts, const ZnMegacoMediaDescriptor* d);

#endif
