#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOFROMTEXT_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOFROMTEXT_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "megaco/common/parser/znmegacoparseerror.h"
#include "megaco/common/parser/znmegacoreply.h"
#include "megaco/common/parser/znmegacotransaction.h"

// Message-model objects built from H.248 text by running the text parser over
// a message that wraps the caller's text.

// An entity address from mId text ("[10.0.0.1]:2944", "<mgc.example>", a
// device name): the target, constructed with alloc, or NULL when the text
// yields no mId.
ZnMegacoEntityAddress* znMegacoEntityAddressConstructFromText(ZnMegacoEntityAddress* a, const char* text);
ZnMegacoEntityAddress* znMegacoEntityAddressConstructFromTextA(ZnMegacoEntityAddress* a, const char* text,
                                                               ZnAlloc* alloc);
// The mId slot of the entity-address parse: copies the mId into the target.
int znMegacoEntityAddressOnParsedMid(ZnMegacoEntityAddress* mid, uint32_t version, void* user);

// A transaction request from the text of exactly one transaction
// ("Transaction = 1 { ... }"): the storage, constructed with alloc, or NULL.
// A parse error, when given, receives the parser's report with its line
// counted from the caller's first line, or "no transactions found" /
// "multiple transactions".
ZnMegacoTransaction* znMegacoTransactionConstructFromText(ZnMegacoTransaction* t, const char* text,
                                                          ZnMegacoParseError* error);
ZnMegacoTransaction* znMegacoTransactionConstructFromTextA(ZnMegacoTransaction* t, const char* text,
                                                           ZnMegacoParseError* error, ZnAlloc* alloc);

#endif
