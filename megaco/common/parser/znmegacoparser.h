#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSER_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSER_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "megaco/common/parser/znmegacoparseerror.h"
#include "megaco/common/parser/znmegacoreply.h"
#include "megaco/common/parser/znmegacotransaction.h"

// The H.248 text parser: one complete message in, its parts out through a
// table of callbacks, in the order of the text. Every object handed to
// a callback belongs to the parser and is destroyed when the callback
// returns; a callee copies what it keeps. Any slot may be null.
struct ZnMegacoParserCallbacks {
    void (*onParseError)(ZnMegacoParseError* error, const char* text, void* user);
    // Returns 0 to reject the message: nothing of its body is delivered.
    int (*onMid)(ZnMegacoEntityAddress* mid, uint32_t version, void* user);
    void (*onTransactionRequest)(ZnMegacoTransaction* transaction, void* user);
    void (*onTransactionReply)(ZnMegacoTransactionReply* reply, void* user);
    void (*onTransactionPending)(uint32_t transactionId, void* user);
    void (*onResponseAck)(uint32_t first, uint32_t last, void* user);
    void (*onMessageError)(ZnMegacoErrorDescriptor* error, void* user);
    // A Media descriptor wrote a stream inside "Stream=" id braces; called
    // before the transaction or reply that holds it is delivered.
    void (*onStreamWrapper)(void* user);
};

// Parses text (up to its first NUL) with the given callbacks; every semantic
// value comes from alloc and is given back before the call returns.
void znMegacoTextParse(const char* text, const ZnMegacoParserCallbacks* callbacks, void* user, ZnAlloc* alloc);

#endif
