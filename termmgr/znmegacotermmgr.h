#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOTERMMGR_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOTERMMGR_H

#include <atomic>
#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/kernel/znqueue.h"
#include "core/kernel/znsocketaddr.h"
#include "core/kernel/znthread.h"
#include "core/kernel/zntimer.h"
#include "core/memory/znalloc.h"
#include "core/util/znhash.h"
#include "core/util/znptrlist.h"
#include "mdm/znmdmterm.h"
#include "mdm/znmdmtermmgr.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacoreply.h"
#include "megaco/common/parser/znmegacotransaction.h"
#include "megaco/common/parser/znmegacovalues.h"
#include "megaco/common/transport/znmegacoentity.h"
#include "megaco/common/transport/znmegacosendernotes.h"
#include "megaco/common/transport/znmegacotcb.h"

// The gateway side of H.248: every termination (the lines, the ephemeral RTP
// terminations and ROOT), the contexts by id, the controllers to register
// with, the registration state and the event thread. Requests from the
// controller enter here; the media device manager reaches the manager only
// through its stack operations table.
//
// Lock order: the manager's mutex, then a context's, then a termination's.

struct ZnMegacoContext;
struct ZnMegacoTerm;

typedef ZnMegacoContext* ZnMegacoContextPtr;

ZN_HASH_DECLARE(ZnUint32ZnMegacoContextPtr, uint32_t, ZnMegacoContextPtr, ZnHashPlainKeyOps<uint32_t>)

// Registration states of the manager.
enum : uint32_t {
    ZN_MEGACO_REG_UNREGISTERED = 0,
    ZN_MEGACO_REG_REGISTERING = 1,
    ZN_MEGACO_REG_REGISTERED = 2,
    ZN_MEGACO_REG_UNREGISTERING = 3,
    ZN_MEGACO_REG_FAILOVER = 4,
    ZN_MEGACO_REG_OUT_OF_SERVICE = 5,
};

constexpr uint32_t ZN_MEGACO_CONTEXT_BUCKETS = 50;
constexpr uint32_t ZN_MEGACO_LAST_CONTEXT_ID = 0xFFFFFFFEu;
constexpr uint32_t ZN_MEGACO_EVENT_THREAD_STACK = 12288;
constexpr uint32_t ZN_MEGACO_REFUSED_TERM_SIZE = 64;
struct ZnMegacoTermMgr {
    ZnMegacoEntity* localEntity;
    _ZnHashZnUint32ZnMegacoContextPtr contextTable;
    // Context id 0: ROOT and every physical termination not in a context.
    ZnMegacoContext* nullContext;
    // Context id 0: the registered ephemeral terminations.
    ZnMegacoContext* ephemeralHolder;
    ZnMegacoTerm* root;
    ZnMdmTermMgr* mdmTermMgr;
    uint32_t lastContextId;
    ZnAlloc* allocator;
    // The same allocator under a record of the manager's own: strings
    // copied into the manager's addresses and descriptors get blocks of
    // their own instead of sharing (and counting) the caller's, which other
    // threads may release meanwhile.
    ZnAlloc ownAlloc;
    _ZnListZnMegacoEntityAddress mgcList;
    // The next controller the walk tries; the list's end when it has passed
    // the last one.
    _ZnListZnMegacoEntityAddressNode* mgcPosition;
    ZnMegacoEntityAddress lastRegisteredMgc;
    // The controller entity, NULL while there is none. Replaced under the
    // manager's mutex and mgcMutex: the old one lives on while a call is on
    // its way to it. The Notify path, which holds a termination and so
    // cannot take the manager's mutex, sends on it under mgcMutex alone.
    ZnMegacoEntity* mgcEntity;
    ZnMutex mgcMutex;
    // Read without the manager mutex on the Notify path.
    std::atomic<uint32_t> registerState;
    ZnMegacoServiceChangeDescriptor registerDescriptor;
    // Taken before a termination's lock, and before what the application's
    // up-calls take under it (a line's hook mutex, its digit queue's); the
    // line event queue's reader waits for it, so nothing held under it waits
    // for that reader.
    ZnMutex mutex;
    ZnMutex startMutex;
    ZnQueue eventQueue;
    ZnThread eventThread;
    uint32_t startPending;
    ZnTimer startTimer;
    ZnMegacoServiceChangeDescriptor startDescriptor;
    ZnTimer heartbeatTimer;

    // The walk runs on the timer thread: after its one-second pause at the
    // end of the list, and whenever a transaction's callback asks for it.
    uint32_t walkRetryArmed;
    ZnTimer walkRetryTimer;
    // A HandOff to this controller waits for the walk timer, so the
    // controller entity is never rebuilt from inside one of its own
    // transactions' callbacks.
    uint32_t handOffPending;
    ZnMegacoEntityAddress handOffMgc;
    // Set by the controller's Forced or Graceful ServiceChange on ROOT: every
    // termination leaves every context once the request's actions are done,
    // so no context is locked inside the null context's action.
    uint32_t subtractAllPending;
    // Set by the destructor: timers and transaction callbacks still on their
    // way start no walk and no registration.
    uint32_t stopping;
    // The registrations again that the controller asks for with Error 504
    // are paced: the first goes at once, each further one waits a pause that
    // doubles up to a cap, so a controller refusing for ever meets a few
    // registrations a minute. The pause starts over once the controller
    // accepts a request on the termination whose refusal set it, with each
    // controller entity made anew, and after a quiet spell.
    // restartRegistration: the registration a waiting one is for (never
    // reused); a registration begun since by another way takes its place.
    // restartRefusedAtMs: when the last refusal came, on the monotonic clock.
    uint32_t restartPauseMs;
    int64_t restartRefusedAtMs;
    uint32_t restartArmed;
    uint64_t restartRegistration;
    ZnTimer restartTimer;
    char restartRefusedTerm[ZN_MEGACO_REFUSED_TERM_SIZE];
    // Counts the registrations: one begins with each ROOT ServiceChange the
    // manager sends to register or to stop, and with each controller entity
    // it takes down. Every request the manager sends is tagged with the count
    // it was sent under, and its outcome acts only while the count is still
    // that: an answer to a registration that is over, or the failure of a
    // request to an entity since replaced, changes nothing. Never reused, as
    // a block's address is. Changed under the manager's mutex and mgcMutex,
    // read under either.
    uint64_t registration;
    // The count when the controller entity in place was last taken down or
    // first made: a request tagged below it went to an entity that is gone.
    // The same entity outlives a registration again with the same controller,
    // whose answers to a line's ServiceChange still tell that line's fate.
    uint64_t entityRegistration;
    // The IPv4 address (network order) of the controller entity while it is
    // constructed, else 0: only that address may send requests.
    std::atomic<uint32_t> controllerIpv4;
    // Messages refused because their sender is not the current controller.
    std::atomic<uint32_t> refusedMessages;
    // Refused sender addresses already warned about.
    ZnMegacoSenderNotes refusedSenders;
};

// Builds everything and starts the event thread. NULL when the event queue
// or the thread cannot be had.
ZnMegacoTermMgr* znMegacoTermMgrConstruct(ZnMegacoTermMgr* manager, ZnMegacoEntity* localEntity, ZnAlloc* allocator);
void znMegacoTermMgrDestruct(ZnMegacoTermMgr* manager);
// Links both ways and hands the media device manager the stack operations.
void znMegacoTermMgrSetMdmTermMgr(ZnMegacoTermMgr* manager, ZnMdmTermMgr* mdm);
void znMegacoTermMgrAddMgcAddress(ZnMegacoTermMgr* manager, const ZnMegacoEntityAddress* mId);
void znMegacoTermMgrClearMgcAddresses(ZnMegacoTermMgr* manager);

// 1 after 4294967294.
uint32_t znMegacoTermMgrNextContextId(ZnMegacoTermMgr* manager);
// NULL when the table holds the maximum number of contexts.
ZnMegacoContext* znMegacoTermMgrCreateContext(ZnMegacoTermMgr* manager);
void znMegacoTermMgrDeleteContext(ZnMegacoTermMgr* manager, ZnMegacoContext* context);
ZnMegacoContext* znMegacoTermMgrFindContext(ZnMegacoTermMgr* manager, uint32_t id);
ZnMegacoContext* znMegacoTermMgrGetNullContext(ZnMegacoTermMgr* manager);
ZnMegacoContext* znMegacoTermMgrGetEphemeralHolder(ZnMegacoTermMgr* manager);
ZnMegacoTerm* znMegacoTermMgrGetRoot(ZnMegacoTermMgr* manager);
uint32_t znMegacoTermMgrGetRegisterState(ZnMegacoTermMgr* manager);

// Termination lookups by termination id text, each under the mutex.
ZnMegacoTerm* znMegacoTermMgrFindNullTerm(ZnMegacoTermMgr* manager, const char* id);
// First match in table order.
ZnMegacoTerm* znMegacoTermMgrFindContextTerm(ZnMegacoTermMgr* manager, const char* id);
// Contexts, then the null context, then the ephemeral holder.
ZnMegacoTerm* znMegacoTermMgrFindTerm(ZnMegacoTermMgr* manager, const char* id);
// Visitors get the MDM termination and the datum; 1 stops the walk. The last
// result.
int znMegacoTermMgrForEachNullTerm(ZnMegacoTermMgr* manager, ZnMdmTermForEachFn visit, void* datum);
// Every termination of every context until a visit returns non-zero. The
// context ids are taken first and each context looked up again before its
// walk, so a visit may delete a context.
int znMegacoTermMgrForEachContextTerm(ZnMegacoTermMgr* manager, ZnMdmTermForEachFn visit, void* datum);
// The termination's state is reset and its in-null-context flag set.
void znMegacoTermMgrReturnToNull(ZnMegacoTermMgr* manager, ZnMegacoTerm* term);
void znMegacoTermMgrClearInNull(ZnMegacoTermMgr* manager, ZnMegacoTerm* term);
void znMegacoTermMgrRemoveEphemeral(ZnMegacoTermMgr* manager, ZnMegacoTerm* term);

// Destructs the controller entity when it is constructed: the registration
// it served is over, and what its transactions report acts on nothing.
void znMegacoTermMgrDestructMgcEntity(ZnMegacoTermMgr* manager);

// Every termination leaves every context ("Context = * { Subtract = * }").
void znMegacoTermMgrSubtractAll(ZnMegacoTermMgr* manager);

// The local entity's request-received callback.
void znMegacoTermMgrOnRequest(ZnMegacoTcb* tcb, ZnMegacoTransaction* transaction, void* manager);
void znMegacoTermMgrOnReplyStatus(ZnMegacoTcb* tcb, void* manager, ZnMegacoTransactionStatus reason);
// Runs one action; 0 when a command that is not optional failed (or the
// action found no context), after which the transaction's later actions are
// not executed.
int znMegacoTermMgrProcessAction(ZnMegacoTermMgr* manager, const ZnMegacoAction* action,
                                 ZnMegacoTransactionReply* reply);
// The local entity's sender admission: 1 when the sender's IPv4 address is
// the current controller's. A refused sender is counted and warned about
// once.
int znMegacoTermMgrAdmitSender(const ZnSocketAddr* sender, uint32_t transportKind, void* manager);

// The stack operations offered to the media device manager.
ZnMdmTerm* znMegacoTermMgrRegisterPhysTerm(ZnMegacoTermMgr* manager, ZnMdmTermClass* termClass, const char* name,
                                           ZnMdmTermInitialState* initialState,
                                           ZnMegacoServiceChangeDescriptor* descriptor);
ZnMdmTerm* znMegacoTermMgrRegisterEphTerm(ZnMegacoTermMgr* manager, ZnMdmTermClass* termClass, const char* name,
                                          ZnMdmTermInitialState* initialState);
// Registers ROOT with its class and writes the context limits as properties.
ZnMdmTerm* updateDefaultProperty(ZnMegacoTermMgr* manager, ZnMdmTermClass* termClass,
                                 ZnMdmTermInitialState* initialState);
// 1, or 0 for a termination of an unknown kind.
int znMegacoTermMgrUnregisterTerm(ZnMegacoTermMgr* manager, ZnMegacoTerm* term,
                                  ZnMegacoServiceChangeDescriptor* descriptor);
// Every termination of the null context and the ephemeral holder but ROOT,
// which the destructor owns.
void znMegacoTermMgrUnregisterAll(ZnMegacoTermMgr* manager, ZnMegacoServiceChangeDescriptor* descriptor);
ZnMdmTerm* znMegacoTermMgrFindMdmTermById(ZnMegacoTermMgr* manager, const char* id);
// An empty name means "$".
ZnMdmTerm* znMegacoTermMgrFindMdmTermByName(ZnMegacoTermMgr* manager, const char* name);
int znMegacoTermMgrForEachPhysTerm(ZnMegacoTermMgr* manager, ZnMdmTermForEachFn visit, void* datum);

#endif
