#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODEREVENTS_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODEREVENTS_H

#include "megaco/common/parser/znmegacodigitmap.h"
#include "megaco/common/parser/znmegacoencoderwrite.h"
#include "megaco/common/parser/znmegacoevents.h"

// Writers of digit maps, events and signals and of their descriptors.

void znMegacoEncodeDigitMapBody(ZnTextStream* ts, const ZnMegacoDigitMap* map);
// The DigitMap descriptor of a command or reply body.
void znMegacoEncodeDigitMapDescriptor(ZnTextStream* ts, const ZnMegacoDigitMapDescriptor* d);
// The DigitMap parameter of a requested event.
void znMegacoEncodeEmbeddedDigitMap(ZnTextStream* ts, const ZnMegacoDigitMapDescriptor* d);

void znMegacoEncodeObservedEventsDescriptor(ZnTextStream* ts, const ZnMegacoObservedEventsDescriptor* d);
void znMegacoEncodeEventsDescriptor(ZnTextStream* ts, const ZnMegacoEventsDescriptor* d);
void znMegacoEncodeSignalsDescriptor(ZnTextStream* ts, const ZnMegacoSignalsDescriptor* d);
void znMegacoEncodeEventBufferDescriptor(ZnTextStream* ts, const ZnMegacoEventBufferDescriptor* d);

#endif
