#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERVALUES_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERVALUES_H

#include <cstddef>

#include "megaco/common/parser/znmegacoencoderwrite.h"
#include "megaco/common/parser/znmegacoparameterlist.h"
#include "megaco/common/parser/znmegacovalues.h"

// Writers of the small values. Each fails the stream with state 1 when the
// value has no valid text form, so that whatever is written is valid H.248.

void znMegacoEncodeTimeStamp(ZnTextStream* ts, const ZnMegacoTimeStamp* stamp);
void znMegacoEncodeEntityAddress(ZnTextStream* ts, const ZnMegacoEntityAddress* mId);
void znMegacoEncodeTerminationId(ZnTextStream* ts, const ZnMegacoTerminationId* id);
void znMegacoEncodeContextId(ZnTextStream* ts, const ZnMegacoContextId* id);
// A NAME, the wildcard "*", or an extension name ("X-" or "X+" and letters
// or digits).
void znMegacoEncodeName(ZnTextStream* ts, const char* name);
void znMegacoEncodePackageItem(ZnTextStream* ts, const ZnMegacoPackageItem* item);
// A VALUE: as written when it is all SafeChars; else as a quoted string (a
// value already in double quotes keeps them).
void znMegacoEncodeValue(ZnTextStream* ts, const char* value);
// The characters of a quoted string, without the quotes: a double quote
// becomes a single quote.
void znMegacoEncodeQuotedText(ZnTextStream* ts, const char* text, size_t length);
void znMegacoEncodeParameterValue(ZnTextStream* ts, const ZnMegacoParameterValue* value);
// Each parameter as one more part of the construct being written.
void znMegacoEncodeParameters(ZnTextStream* ts, const ZnMegacoParameterList* list, ZnMegacoParts* parts);
// The address (an mId or a port) and the profile name (a NAME) of a
// ServiceChange descriptor.
void znMegacoEncodeServiceChangeAddress(ZnTextStream* ts, const char* address);
void znMegacoEncodeProfileName(ZnTextStream* ts, const char* name);

#endif
