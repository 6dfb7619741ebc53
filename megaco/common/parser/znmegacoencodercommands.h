#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERCOMMANDS_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERCOMMANDS_H

#include "megaco/common/parser/znmegacoencoderwrite.h"
#include "megaco/common/parser/znmegacoobjects.h"
#include "megaco/common/parser/znmegacoreply.h"

// Writers of one command of a request and of one command reply.

void znMegacoEncodeCommand(ZnTextStream* ts, const ZnMegacoCommand* command);
void znMegacoEncodeCommandReply(ZnTextStream* ts, const ZnMegacoCommandReply* reply);

#endif
