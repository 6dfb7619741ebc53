#ifndef ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOSTACK_H
#define ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOSTACK_H

#include <atomic>
#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/kernel/znsocketaddr.h"
#include "core/memory/znalloc.h"
#include "core/memory/znpool.h"
#include "core/transport/zntransport.h"
#include "core/util/znrtt.h"
#include "megaco/common/parser/znmegacoparseerror.h"
#include "megaco/common/transport/znmegacosendernotes.h"

// The root of the H.248 engine: the pools that transaction control blocks
// and message buffers come from, the message transport, the encoding choice,
// the retransmission parameters and the optional hooks of the send and
// receive edge.

struct ZnMegacoStack;

// The key shared with a peer, or NULL when messages with it carry no
// authentication.
typedef const char* (*ZnMegacoStackKeyFn)(const ZnSocketAddr* peer, uint32_t transportKind, void* userData);
// Writes the keyed digest of data into digest (the stack's digest length).
typedef void (*ZnMegacoStackDigestFn)(const uint8_t* data, uint32_t length, const char* key, uint32_t keyLength,
                                      uint8_t* digest);
// Non-zero lets the message go on.
typedef int (*ZnMegacoStackMessageHook)(ZnMegacoStack* stack, char* text, uint32_t length, void* userData);
typedef void (*ZnMegacoStackParseErrorHook)(const char* text, const ZnMegacoParseError* error,
                                            const ZnSocketAddr* sender);

constexpr uint32_t ZN_MEGACO_STACK_TEXT_BLOCK = 256;
constexpr uint32_t ZN_MEGACO_STACK_MESSAGE_BLOCK = 2048;
constexpr uint32_t ZN_MEGACO_STACK_PARSE_BLOCK = 8192;

struct ZnMegacoStack {
    ZnAlloc* defaultAlloc;
    ZnAlloc* textAlloc;
    ZnAlloc* parseAlloc;
    ZnAlloc* entityAlloc;
    ZnAlloc* tcbAlloc;
    ZnTransport transport;
    uint32_t compactEncoding;
    ZnMegacoStackKeyFn keyCallback;
    void* keyUserData;
    ZnMegacoStackDigestFn digestCallback;
    uint32_t digestLength;
    // Counted by the transport workers at once.
    std::atomic<uint32_t> authenticationFailures;
    ZnMegacoStackMessageHook rawMessageHook;
    ZnMegacoStackMessageHook preSendHook;
    void* rawMessageHookData;
    void* preSendHookData;
    ZnMegacoStackParseErrorHook parseErrorHook;
    std::atomic<uint32_t> parseErrors;
    // Messages dropped because the stack already holds as many entities made
    // for unknown mIds as it may, and the senders already warned about.
    std::atomic<uint32_t> remoteLimitDrops;
    ZnMegacoSenderNotes remoteLimitSenders;
    uint32_t bundlingDelayMs;
    ZnRetransParams retrans;
    int64_t maxTotalRetransTime;
    uint32_t maxMessageSize;
    uint32_t liveTcbs;
    uint32_t tcbsBuilt;
    ZnMutex mutex;
    uint32_t poolsOwned;
    ZnPool tcbPool;
    ZnPool textPool;
    ZnPool messagePool;
    ZnPoolAllocator poolAllocator;
    ZnAlloc tcbAllocRecord;
    ZnAlloc textAllocRecord;
    ZnAlloc messageAllocRecord;
    ZnAlloc parseAllocRecord;
    uint32_t threadPriority;
};

// Builds the pools and the transport (its workers start at once). NULL when
// the transport cannot be built; nothing is then held.
ZnMegacoStack* znMegacoStackConstruct(ZnMegacoStack* stack, uint32_t workerThreads, uint32_t priority);
// Waits, in one-second steps, until the last transaction control block is
// gone.
void znMegacoStackDestruct(ZnMegacoStack* stack);
void znMegacoStackStart(ZnMegacoStack* stack);
void znMegacoStackStop(ZnMegacoStack* stack);

void znMegacoStackSetCompactEncoding(ZnMegacoStack* stack, uint32_t compact);
// Milliseconds, clamped to the range the stack works with.
void znMegacoStackSetInitialRetransTimeout(ZnMegacoStack* stack, uint32_t ms);
void znMegacoStackSetMinRetransTimeout(ZnMegacoStack* stack, uint32_t ms);
void znMegacoStackSetMaxRetransTimeout(ZnMegacoStack* stack, uint32_t ms);
void znMegacoStackSetMaxTotalRetransTime(ZnMegacoStack* stack, uint32_t ms);
int64_t znMegacoStackGetInitialRetransTimeout(const ZnMegacoStack* stack);
int64_t znMegacoStackGetMinRetransTimeout(const ZnMegacoStack* stack);
int64_t znMegacoStackGetMaxRetransTimeout(const ZnMegacoStack* stack);
int64_t znMegacoStackGetMaxTotalRetransTime(const ZnMegacoStack* stack);
uint32_t znMegacoStackGetMaxMsgSize(const ZnMegacoStack* stack);

// The allocate and free pair of the allocator records over the pools: a
// request that fits the pool's block comes from the pool, a larger one from
// the stack's default allocator; a free goes back by the same rule.
void* znMegacoStackBufferAlloc(void* context, uint32_t size);
void znMegacoStackBufferFree(void* context, uint32_t size, void* block);

// The count of live transaction control blocks, kept by their construction
// and destruction.
void znMegacoStackTcbCreated(ZnMegacoStack* stack);
void znMegacoStackTcbDestroyed(ZnMegacoStack* stack);

#endif
