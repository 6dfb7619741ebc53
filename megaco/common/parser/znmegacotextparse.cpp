/*
 * Runs one complete parse of a text message: it starts the scanner on text, puts an arena over the
 * caller's allocator for all parse-time allocation, runs the message grammar, reports any failure
 * through onParseError with its line and column, and then releases the tracked values before the
 * arena is torn down.
 */
#include "megaco/common/parser/znmegacoparser.h"
#include "megaco/common/parser/znmegacoparsearena.h"
#include "megaco/common/parser/znmegacoparsegrammar.h"
#include "megaco/common/parser/znmegacoparsetrack.h"

void znMegacoTextParse(const char* text, const ZnMegacoParserCallbacks* callbacks, void* user, ZnAlloc* alloc)
{
    ZnMegacoParserControl c;
    c.scan.start(text);
    c.callbacks = callbacks;
    c.user = user;
    ZnMegacoParseArena arena;
    c.alloc = znMegacoParseArenaConstruct(&arena, alloc);
    c.arenaOwned = true;
    c.inlineCount = 0;
    _ZnListZnMegacoTrackedValueConstruct(&c.tracked, c.alloc);
    if (znmegacoparse::message(c)) {
        c.scan.exit = ZN_MEGACOPARSE_ACCEPTED;
    }
    if (c.scan.exit != ZN_MEGACOPARSE_ACCEPTED && callbacks->onParseError != nullptr) {
        ZnMegacoParseError error;
        znMegacoParseErrorConstruct(&error);
        const bool described = c.scan.exit == ZN_MEGACOPARSE_SYNTAX || c.scan.exit == ZN_MEGACOPARSE_SEMANTIC;
        // Only syntax and semantic exits carry a scanner message; any other exit that is not
        // accepted reports the generic text.
        znMegacoParseErrorSetMessage(&error, described ? c.scan.message : "Parsing Error");
        znMegacoParseErrorSetLine(&error, c.scan.position.line);
        znMegacoParseErrorSetColumn(&error, c.scan.position.column);
        callbacks->onParseError(&error, text, user);
        znMegacoParseErrorDestruct(&error);
    }
    // The tracked values and their list live in arena memory, so they are released before the
    // arena itself.
    znMegacoParserTrackedReleaseAll(&c);
    _ZnListZnMegacoTrackedValueDestruct(&c.tracked);
    znMegacoParseArenaDestruct(&arena);
}
