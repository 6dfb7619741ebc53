/*
 * znTestReencode parses one message. From inside the parser's callbacks it encodes each header,
 * transaction, reply, pending, acknowledgement range and message error into two text streams: long
 * form at index 0 and compact at index 1. All state lives in a local Streams object passed as the
 * user pointer. The encoder's global stream-wrap setting is cleared before the parse, may be
 * switched on by the stream-wrapper callback, and is put back afterwards.
 */
#ifndef ZN_MEGACO_TESTS_PARSER_REENCODE_H
#define ZN_MEGACO_TESTS_PARSER_REENCODE_H

#include <string>

#include "core/util/zntextstream.h"
#include "megaco/common/parser/znmegacoencoder.h"
#include "megaco/common/parser/znmegacoencoderoptions.h"
#include "megaco/common/parser/znmegacoparser.h"

// Parses a message and writes everything that arrives through the callbacks
// back as text, in the long and the compact form: the round trip that tests
// and the fuzz target compare.
struct ZnTestReencoded {
    bool parsed = false; // no parse error
    bool encoded = false; // both streams good
    // Message of the last parse error reported, empty if there was none.
    std::string error;
    std::string pretty;
    std::string compact;
};

inline ZnTestReencoded znTestReencode(const char* text)
{
    // In each loop below, the compact flag doubles as the stream index.
    struct Streams {
        ZnTextStream forms[2];
        std::string error;
        bool failed = false;
    } s;
    for (ZnTextStream& ts : s.forms) {
        znTextStreamConstruct(&ts, 512, &znDefaultAlloc);
    }
    ZnMegacoParserCallbacks callbacks{};
    callbacks.onParseError = [](ZnMegacoParseError* e, const char*, void* user) {
        auto* st = static_cast<Streams*>(user);
        st->failed = true;
        st->error = znMegacoParseErrorGetMessage(e);
    };
    callbacks.onMid = [](ZnMegacoEntityAddress* mid, uint32_t version, void* user) {
        auto* st = static_cast<Streams*>(user);
        for (uint32_t compact = 0; compact < 2; ++compact) {
            znMegacoMessageHeaderEncode(mid, version, &st->forms[compact], compact);
        }
        // Returning 1 accepts the mid; 0 would make the parser refuse the rest.
        return 1;
    };
    callbacks.onTransactionRequest = [](ZnMegacoTransaction* t, void* user) {
        auto* st = static_cast<Streams*>(user);
        for (uint32_t compact = 0; compact < 2; ++compact) {
            znMegacoTransactionEncode(t, &st->forms[compact], compact);
        }
    };
    callbacks.onTransactionReply = [](ZnMegacoTransactionReply* r, void* user) {
        auto* st = static_cast<Streams*>(user);
        for (uint32_t compact = 0; compact < 2; ++compact) {
            znMegacoTransactionReplyEncode(r, &st->forms[compact], compact);
        }
    };
    callbacks.onTransactionPending = [](uint32_t id, void* user) {
        auto* st = static_cast<Streams*>(user);
        for (uint32_t compact = 0; compact < 2; ++compact) {
            znMegacoTransactionPendingEncode(id, &st->forms[compact], compact);
        }
    };
    callbacks.onResponseAck = [](uint32_t first, uint32_t last, void* user) {
        auto* st = static_cast<Streams*>(user);
        // The parser hands over one range at a time, so each range becomes its own
        // acknowledgement: "3-5, 7" is written back as two.
        ZnMegacoResponseAck ack;
        znMegacoResponseAckConstruct(&ack);
        znMegacoResponseAckAddRange(&ack, first, last);
        for (uint32_t compact = 0; compact < 2; ++compact) {
            znMegacoResponseAckEncode(&ack, &st->forms[compact], compact);
        }
        znMegacoResponseAckDestruct(&ack);
    };
    callbacks.onMessageError = [](ZnMegacoErrorDescriptor* e, void* user) {
        auto* st = static_cast<Streams*>(user);
        for (uint32_t compact = 0; compact < 2; ++compact) {
            znMegacoMessageErrorEncode(e, &st->forms[compact], compact);
        }
    };
    // Written in the stream form that was read, as the gateway answers.
    callbacks.onStreamWrapper = [](void*) { znMegacoEncoderSetStreamWrap(1); };
    const uint32_t wrapBefore = znMegacoEncoderGetStreamWrap();
    // Cleared so that only a wrapper seen in this text turns wrapping on. The earlier value is
    // restored after the parse, so later encoding elsewhere is unaffected.
    znMegacoEncoderSetStreamWrap(0);
    znMegacoTextParse(text, &callbacks, &s, &znDefaultAlloc);
    znMegacoEncoderSetStreamWrap(wrapBefore);
    ZnTestReencoded out;
    out.parsed = !s.failed;
    out.error = s.error;
    // State 0 on both streams counts as encoded.
    out.encoded = znTextStreamGetState(&s.forms[0]) == 0 && znTextStreamGetState(&s.forms[1]) == 0;
    out.pretty.assign(znTextStreamGetBuffer(&s.forms[0]), znTextStreamGetLength(&s.forms[0]));
    out.compact.assign(znTextStreamGetBuffer(&s.forms[1]), znTextStreamGetLength(&s.forms[1]));
    // The text is copied out before the streams are destructed.
    for (ZnTextStream& ts : s.forms) {
        znTextStreamDestruct(&ts);
    }
    return out;
}

#endif
