/*
 * ParseLog turns each parser callback into a short text event in arrival order and lets tests hook
 * optional inspectors. parseLogCallbacks supplies one shared callback table that routes everything
 * through the user pointer. parseInto and parseRequest run znMegacoTextParse with that table.
 */
#ifndef ZN_MEGACO_TESTS_PARSER_TESTHELP_H
#define ZN_MEGACO_TESTS_PARSER_TESTHELP_H

#include <functional>
#include <string>
#include <vector>

#include "megaco/common/parser/znmegacoparser.h"

// Runs znMegacoTextParse with every slot filled and records what arrives, in
// order, as short texts; inspectors look at the objects while they live.
struct ParseLog {
    std::vector<std::string> events;
    std::string error;
    uint32_t line = 0;
    uint32_t column = 0;
    // Returned from onMid; 0 makes the parser refuse the message body.
    int midResult = 1;
    // Counted only, with no entry in events.
    uint32_t streamWrappers = 0;
    // Each inspector runs right after its event is recorded, while the parser's object is still
    // alive.
    std::function<void(ZnMegacoEntityAddress*)> onMid;
    std::function<void(ZnMegacoTransaction*)> onRequest;
    std::function<void(ZnMegacoTransactionReply*)> onReply;
    std::function<void(ZnMegacoErrorDescriptor*)> onMessageError;
};

inline const ZnMegacoParserCallbacks* parseLogCallbacks()
{
    // Initialised by position, so the lambdas must follow the slot order of
    // ZnMegacoParserCallbacks. Capture-free lambdas convert to function pointers, and the table is
    // built once and shared, so all state must travel through user.
    static const ZnMegacoParserCallbacks callbacks = {
        [](ZnMegacoParseError* e, const char*, void* user) {
            auto* log = static_cast<ParseLog*>(user);
            log->error = znMegacoParseErrorGetMessage(e);
            log->line = znMegacoParseErrorGetLine(e);
            log->column = znMegacoParseErrorGetColumn(e);
            // The fields are kept for failure messages, and the error is also logged as "error "
            // plus the message, which tests compare against.
            log->events.push_back("error " + log->error);
        },
        [](ZnMegacoEntityAddress* mid, uint32_t version, void* user) {
            auto* log = static_cast<ParseLog*>(user);
            log->events.push_back(std::string("mid ") + znMegacoEntityAddressGetAddress(mid) + " " +
                                  std::to_string(version));
            if (log->onMid) {
                log->onMid(mid);
            }
            return log->midResult;
        },
        [](ZnMegacoTransaction* t, void* user) {
            auto* log = static_cast<ParseLog*>(user);
            log->events.push_back("request " + std::to_string(znMegacoTransactionGetId(t)));
            if (log->onRequest) {
                log->onRequest(t);
            }
        },
        [](ZnMegacoTransactionReply* r, void* user) {
            auto* log = static_cast<ParseLog*>(user);
            log->events.push_back("reply " + std::to_string(znMegacoTransactionReplyGetId(r)));
            if (log->onReply) {
                log->onReply(r);
            }
        },
        [](uint32_t id, void* user) { static_cast<ParseLog*>(user)->events.push_back("pending " + std::to_string(id)); },
        [](uint32_t first, uint32_t last, void* user) {
            static_cast<ParseLog*>(user)->events.push_back("ack " + std::to_string(first) + "-" +
                                                           std::to_string(last));
        },
        [](ZnMegacoErrorDescriptor* e, void* user) {
            auto* log = static_cast<ParseLog*>(user);
            log->events.push_back("message error " + std::to_string(znMegacoErrorDescriptorGetCode(e)) + " " +
                                  znMegacoErrorDescriptorGetText(e));
            if (log->onMessageError) {
                log->onMessageError(e);
            }
        },
        [](void* user) { static_cast<ParseLog*>(user)->streamWrappers++; },
    };
    return &callbacks;
}

inline void parseInto(ParseLog* log, const std::string& text, ZnAlloc* alloc = &znDefaultAlloc)
{
    znMegacoTextParse(text.c_str(), parseLogCallbacks(), log, alloc);
}

// The first transaction request of text, given to inspect while it lives.
inline ParseLog parseRequest(const std::string& body, const std::function<void(ZnMegacoTransaction*)>& inspect,
                             ZnAlloc* alloc = &znDefaultAlloc)
{
    ParseLog log;
    log.onRequest = inspect;
    parseInto(&log, "!/1 [10.0.0.1]:2944\n" + body, alloc);
    // The inspector has already run during parseInto, while the objects were alive; only the
    // records are returned.
    return log;
}

#endif
