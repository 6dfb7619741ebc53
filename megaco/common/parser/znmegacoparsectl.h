#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSECTL_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSECTL_H

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/memory/znalloc.h"
#include "core/util/znlist.h"
#include "megaco/common/parser/znmegacomodelalloc.h"
#include "megaco/common/parser/znmegacoparser.h"
#include "megaco/common/parser/znmegacoparsescan.h"

// One value the parser allocated and has not released yet.
struct ZnMegacoTrackedValue {
    void* object;
    void (*destroy)(void* object);
    uint32_t size;
};

struct ZnMegacoTrackedValueOps {
    static constexpr bool plain = true;
    static bool copyConstruct(ZnMegacoTrackedValue* slot, const ZnMegacoTrackedValue* source, ZnAlloc*)
    {
        *slot = *source;
        return true;
    }
    static void destruct(ZnMegacoTrackedValue*) {}
    static int equal(const ZnMegacoTrackedValue* a, const ZnMegacoTrackedValue* b) { return a == b ? 1 : 0; }
};

ZN_LIST_DECLARE(ZnMegacoTrackedValue, ZnMegacoTrackedValue, ZnMegacoTrackedValueOps)
ZN_LIST_DECLARE_ELEMENT_FORMS(ZnMegacoTrackedValue, ZnMegacoTrackedValue)

// The parser control block: one per parse, on the caller's stack.
struct ZnMegacoParserControl {
    ZnMegacoScanner scan;
    const ZnMegacoParserCallbacks* callbacks;
    void* user;
    ZnAlloc* alloc;
    // The first few values are recorded in place, oldest first; once that
    // room is full, newer ones go to the list, newest first. A parse holds at
    // most one or two at a time, so the list is rarely touched.
    ZnMegacoTrackedValue inlineTracked[4];
    uint32_t inlineCount;
    _ZnListZnMegacoTrackedValue tracked;
    // Set when alloc is the parse's own arena: every block under a value then
    // goes back with the arena, so releasing a value skips its destructor
    // (a walk over the whole message that frees nothing the arena keeps).
    bool arenaOwned = false;
};

// A NUL-terminated copy of a piece of the text, for the model's constructors.
// Short texts stay on the stack; longer ones come from the parse allocator.
class ZnMegacoCText {
public:
    ZnMegacoCText(std::string_view text, ZnAlloc* alloc) : alloc_(alloc)
    {
        const uint32_t n = static_cast<uint32_t>(text.size());
        chars_ = small_;
        if (n >= sizeof small_) {
            chars_ = static_cast<char*>(znAllocAllocate(alloc, n + 1));
            znMegacoModelCheckAlloc(chars_, "ZnMegacoCText");
            heapSize_ = n + 1;
        }
        if (n > 0) {
            std::memcpy(chars_, text.data(), n);
        }
        chars_[n] = '\0';
    }
    ~ZnMegacoCText()
    {
        if (heapSize_ != 0) {
            znAllocDeallocate(alloc_, heapSize_, chars_);
        }
    }
    ZnMegacoCText(const ZnMegacoCText&) = delete;
    ZnMegacoCText& operator=(const ZnMegacoCText&) = delete;

    const char* c_str() const { return chars_; }
    char* data() { return chars_; }

private:
    ZnAlloc* alloc_;
    char* chars_;
    uint32_t heapSize_ = 0;
    char small_[96];
};

#endif
