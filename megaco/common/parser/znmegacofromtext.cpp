/*
 * Builds a single model object from a text fragment by wrapping the fragment in a minimal Megaco
 * message, running the full text parser over it and capturing the wanted piece through a parser
 * callback. The wrapped message and the parse use the default allocator, while the captured object
 * is copied with the caller's allocator. The parser's error line numbers are moved back to count
 * from the caller's text.
 */
#include "megaco/common/parser/znmegacofromtext.h"

#include <cstring>

#include "megaco/common/parser/znmegacomodelalloc.h"
#include "megaco/common/parser/znmegacoparser.h"

namespace {

// The caller's text between a fixed head and tail, in a string of the default
// allocator.
ZnString wrap(const char* head, const char* text, const char* tail)
{
    const auto n = [](const char* s) { return static_cast<uint32_t>(std::strlen(s)); };
    ZnString s;
    // Reserving the full length of head, text and tail up front lets the three appends fill the
    // string without growing it again.
    znMegacoModelCheckAlloc(znStringConstructReserve(&s, n(head) + n(text) + n(tail), &znDefaultAlloc),
                            "znMegacoConstructFromText");
    znStringAppendN(&s, head, n(head));
    znStringAppendN(&s, text, n(text));
    znStringAppendN(&s, tail, n(tail));
    return s;
}

// found stays 0 unless the parser reports a mid, and that is how a failed parse is detected.
struct MidTarget {
    ZnMegacoEntityAddress* target;
    ZnAlloc* alloc;
    int found;
};

struct TransactionTarget {
    ZnMegacoTransaction* target;
    ZnAlloc* alloc;
    ZnMegacoParseError* error;
    // Counts every transaction the parser delivered, including those beyond the first, which are
    // not copied.
    uint32_t count;
};

// The text after the fixed header starts on the header's second line.
void onTransactionParseError(ZnMegacoParseError* error, const char*, void* user)
{
    auto* t = static_cast<TransactionTarget*>(user);
    if (t->error == nullptr) {
        return;
    }
    znMegacoParseErrorCopy(t->error, error);
    const uint32_t line = znMegacoParseErrorGetLine(error);
    znMegacoParseErrorSetLine(t->error, line > 0 ? line - 1 : 0);
}

void onTransaction(ZnMegacoTransaction* transaction, void* user)
{
    auto* t = static_cast<TransactionTarget*>(user);
    // Only the first transaction is constructed into the target, so a later one cannot construct
    // over it a second time.
    if (t->count == 0) {
        znMegacoTransactionConstructCopy(t->target, transaction, t->alloc);
    }
    ++t->count;
}

} // namespace

int znMegacoEntityAddressOnParsedMid(ZnMegacoEntityAddress* mid, uint32_t, void* user)
{
    auto* t = static_cast<MidTarget*>(user);
    znMegacoEntityAddressConstructCopy(t->target, mid, t->alloc);
    t->found = 1;
    return 1;
}

ZnMegacoEntityAddress* znMegacoEntityAddressConstructFromText(ZnMegacoEntityAddress* a, const char* text)
{
    return znMegacoEntityAddressConstructFromTextA(a, text, &znDefaultAlloc);
}

ZnMegacoEntityAddress* znMegacoEntityAddressConstructFromTextA(ZnMegacoEntityAddress* a, const char* text,
                                                               ZnAlloc* alloc)
{
    // The caller's text sits in the position of the mid, and the tail completes the message so the
    // parser reaches it.
    ZnString message = wrap("!/1 ", text, "\nK{1}\n");
    MidTarget target{a, alloc, 0};
    ZnMegacoParserCallbacks callbacks{};
    callbacks.onMid = znMegacoEntityAddressOnParsedMid;
    znMegacoTextParse(message, &callbacks, &target, &znDefaultAlloc);
    znStringDestruct(&message);
    return target.found != 0 ? a : nullptr;
}

ZnMegacoTransaction* znMegacoTransactionConstructFromText(ZnMegacoTransaction* t, const char* text,
                                                          ZnMegacoParseError* error)
{
    return znMegacoTransactionConstructFromTextA(t, text, error, &znDefaultAlloc);
}

ZnMegacoTransaction* znMegacoTransactionConstructFromTextA(ZnMegacoTransaction* t, const char* text,
                                                           ZnMegacoParseError* error, ZnAlloc* alloc)
{
    ZnString message = wrap("!/1 [0.0.0.0]\n", text, "");
    TransactionTarget target{t, alloc, error, 0};
    ZnMegacoParserCallbacks callbacks{};
    callbacks.onParseError = onTransactionParseError;
    callbacks.onTransactionRequest = onTransaction;
    znMegacoTextParse(message, &callbacks, &target, &znDefaultAlloc);
    znStringDestruct(&message);
    if (target.count == 1) {
        return t;
    }
    if (error != nullptr) {
        znMegacoParseErrorSetMessage(error, target.count == 0 ? "no transactions found" : "multiple transactions");
    }
    // With more than one transaction the target was constructed from the first one and has to be
    // freed. With none it was never constructed and is left alone.
    if (target.count > 1) {
        znMegacoTransactionDestruct(t);
    }
    return nullptr;
}
