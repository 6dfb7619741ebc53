#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODER_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODER_H

#include <cstdint>

#include "core/util/zntextstream.h"
#include "megaco/common/parser/znmegacoencoderoptions.h"
#include "core/util/znidrange.h"
#include "megaco/common/parser/znmegacoreply.h"
#include "megaco/common/parser/znmegacotransaction.h"

// The H.248 text encoder: writes the message model in the long form (long
// tokens, newlines and tabs) or the compact form (short tokens, no white
// space) into a caller's text stream. The entry points return nothing: the
// stream's state tells the outcome (0 good; 1 a value without a text form;
// 2 a Notify without observed events; -1 no memory), and the caller discards
// the text when it is not 0.

void znMegacoMessageHeaderEncode(const ZnMegacoEntityAddress* mId, uint32_t version, ZnTextStream* ts,
                                 uint32_t compact);
void znMegacoTransactionEncode(const ZnMegacoTransaction* t, ZnTextStream* ts, uint32_t compact);
void znMegacoTransactionReplyEncode(const ZnMegacoTransactionReply* r, ZnTextStream* ts, uint32_t compact);
void znMegacoTransactionPendingEncode(uint32_t transactionId, ZnTextStream* ts, uint32_t compact);
void znMegacoResponseAckEncode(const ZnMegacoResponseAck* ack, ZnTextStream* ts, uint32_t compact);
void znMegacoMessageErrorEncode(const ZnMegacoErrorDescriptor* e, ZnTextStream* ts, uint32_t compact);

#endif
