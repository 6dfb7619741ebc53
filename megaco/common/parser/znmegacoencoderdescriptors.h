#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERDESCRIPTORS_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERDESCRIPTORS_H

#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacoencoderwrite.h"

// Writers of the descriptors outside the Media family.

void znMegacoEncodeModemDescriptor(ZnTextStream* ts, const ZnMegacoModemDescriptor* d);
void znMegacoEncodeMuxDescriptor(ZnTextStream* ts, const ZnMegacoMuxDescriptor* d);

void znMegacoEncodeAuditDescriptor(ZnTextStream* ts, const ZnMegacoAuditDescriptor* d);
// Writes nothing when the code is -1 (not set).
void znMegacoEncodeErrorDescriptor(ZnTextStream* ts, const ZnMegacoErrorDescriptor* d);
void znMegacoEncodeTopologyDescriptor(ZnTextStream* ts, const ZnMegacoTopologyDescriptor* d);
void znMegacoEncodeStatisticsDescriptor(ZnTextStream* ts, const ZnMegacoStatisticsDescriptor* d);
void znMegacoEncodePackagesDescriptor(ZnTextStream* ts, const ZnMegacoPackagesDescriptor* d);
// The "Services" block of a ServiceChange request.
void znMegacoEncodeServiceChangeParameters(ZnTextStream* ts, const ZnMegacoServiceChangeDescriptor* d);
// The "Services" block of a ServiceChange reply (braces included when there
// is something to say).
void znMegacoEncodeServiceChangeReplyParameters(ZnTextStream* ts, const ZnMegacoServiceChangeDescriptor* d);

#endif
