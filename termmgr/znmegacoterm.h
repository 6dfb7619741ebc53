#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOTERM_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOTERM_H

#include <atomic>
#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/memory/znalloc.h"
#include "core/util/znlist.h"
#include "core/util/znptrlist.h"
#include "core/util/znstring.h"
#include "mdm/znmdmmediastream.h"
#include "mdm/znmdmpackage.h"
#include "mdm/znmdmterm.h"
#include "mdm/znmdmtermmgr.h"
#include "termmgr/znmegacodigitmapstore.h"
#include "termmgr/znmegacolongtimer.h"
#include "termmgr/znmegacosignal.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacodigitmap.h"
#include "megaco/common/parser/znmegacoevents.h"
#include "megaco/common/parser/znmegacomedia.h"
#include "megaco/common/parser/znmegacoreply.h"

// The stack's H.248 termination: ROOT, a phone line (physical) or an RTP
// termination (ephemeral). It keeps what the controller has set (media,
// events, event buffer, digit map, signals), the state of event reporting and
// digit collection, its place in a context and the MDM view the application
// sees it through.
//
// Two locks: the event mutex guards the busy flag, the pending events and the
// event-queue bookkeeping; the termination lock (recursive) is held by
// commands and by event processing. A command marks the termination busy
// before it takes the termination lock, so the event thread never waits on a
// termination a command holds.

struct ZnMegacoContext;
struct ZnMegacoTermMgr;
class ZnMegacoCompletionsHeld;

// The observed events of the event buffer and of the pending list, in
// arrival order.
ZN_LIST_DECLARE(ZnMegacoObservedEvent, ZnMegacoObservedEvent, ZnMegacoObservedEventOps)
inline _ZnListZnMegacoObservedEventNode* _ZnListZnMegacoObservedEventPushBack(_ZnListZnMegacoObservedEvent* l,
                                                                            const ZnMegacoObservedEvent* value)
{
    return _ZnListZnMegacoObservedEventImpl::pushBack(l, value);
}

// Termination kinds.
enum : uint32_t {
    ZN_MEGACO_TERM_CHOOSE = 0, // temporary placeholder of a CHOOSE
    ZN_MEGACO_TERM_PHYSICAL = 1,
    ZN_MEGACO_TERM_EPHEMERAL = 2,
};

// The line's hook state a termination keeps.
enum : uint32_t {
    ZN_MEGACO_HOOK_UNKNOWN = 0,
    ZN_MEGACO_HOOK_OFF = 1,
    ZN_MEGACO_HOOK_ON = 2,
};

// Event buffer control.
enum : uint32_t {
    ZN_MEGACO_EVENT_BUFFER_OFF = 0,
    ZN_MEGACO_EVENT_BUFFER_LOCKSTEP = 1,
};

// Where a Move out of a call stands with what the line heard there, while
// the descriptors it brings apply.
enum : uint32_t {
    ZN_MEGACO_CALL_OPEN = 0,
    ZN_MEGACO_CALL_HELD = 1,   // a Move is taking the line out of its call
    ZN_MEGACO_CALL_PASSED = 2, // ... and a drain of the buffer stopped at what it heard
};

// Audit mask bits.
enum : uint32_t {
    ZN_MEGACO_AUDIT_MUX = 1,
    ZN_MEGACO_AUDIT_MODEM = 2,
    ZN_MEGACO_AUDIT_MEDIA = 4,
    ZN_MEGACO_AUDIT_SIGNALS = 8,
    ZN_MEGACO_AUDIT_EVENTBUFFER = 16,
    ZN_MEGACO_AUDIT_DIGITMAP = 32,
    ZN_MEGACO_AUDIT_STATISTICS = 64,
    ZN_MEGACO_AUDIT_EVENTS = 128,
    ZN_MEGACO_AUDIT_OBSERVEDEVENTS = 256,
    ZN_MEGACO_AUDIT_PACKAGES = 512,
};

struct ZnMegacoTerm {
    ZnMutex lock;
    ZnString name;
    // The streams in force and the current TerminationState.
    ZnMegacoMediaDescriptor media;
    ZnMegacoObservedEventsDescriptor observedEvents;
    ZnMegacoContext* context;
    ZnMegacoContext* previousContext;
    // One per stream descriptor of media, in the same order; each points at
    // its descriptor there.
    _ZnVectorZnMdmMediaStream mediaStreams;
    uint32_t type;
    ZnMdmTerm mdmTerm;
    ZnMegacoEventsDescriptor events;
    ZnMegacoEventBufferDescriptor eventBufferDescriptor;
    uint32_t eventBufferControl;
    uint32_t buffering;
    uint32_t digitMapActive;
    _ZnListZnMegacoObservedEvent eventBuffer;
    ZnMegacoDigitMap digitMap;
    ZnString dialString;
    const ZnMdmPackageItemCodec* digitMapRecord;
    uint32_t matchState;
    // The running digit timer (under the termination lock), NULL when none.
    ZnMegacoLongTimer* digitTimer;
    uint32_t dialStreamId; // by id: the stream records move when streams are added or removed
    const ZnMegacoRequestedEvent* digitMapEvent;
    ZnMegacoDigitMapStore namedDigitMaps;
    _ZnListZnMegacoCurSignal currentSignals;
    _ZnListZnMegacoCurSignalList currentSignalLists;
    // Where the completions of a Signals descriptor being applied wait until
    // it holds (under the termination lock); NULL otherwise.
    ZnMegacoCompletionsHeld* completionsHeld;
    ZnMutex eventMutex;
    uint32_t busy;
    _ZnListZnMegacoObservedEvent pendingEvents;
    // Entries of this termination on the manager's event queue (pushed only
    // when 0) and whether the event thread is working on it; both under the
    // event mutex. The destructor waits for both to be 0.
    uint32_t queued;
    uint32_t processing;
    // Counts the Events descriptors installed; changed under the termination
    // lock and the event mutex together. A state report queued under one
    // count belongs to the descriptor installed then.
    uint32_t eventsGeneration;
    // Counts the calls the termination has left (znMegacoTermLeftCall); under
    // the termination lock and the event mutex together. What the line heard
    // and was taken for reporting under one count is dropped under another.
    uint32_t callsLeft;
    // ZN_MEGACO_CALL_*, under the termination lock: while a Move holds the
    // line's call, what the line heard there and holds back in lock step,
    // and all held back behind it, is not drained into the Events the Move
    // brings.
    uint32_t callHeld;
    // The line's last hook change the termination took from its events or a
    // strict=state report covered (its number, as the line or the hook check
    // gave it; 0 none), under the termination lock: a hook event of that
    // number or an earlier one is not reported again.
    uint32_t hookCovered;
    // The change the installed descriptor's state report covers (under the
    // termination lock): a later change taken before the report leaves it
    // telling an older state, and it is dropped.
    uint32_t hookReported;
    // The 20 ms retry of the pending events, under the event mutex and
    // taken by its expiry; NULL when none runs.
    ZnMegacoLongTimer* retryTimer;
    ZnAlloc* allocator;
    uint32_t orderIndex;
    uint32_t inNullContext;
    ZnMdmTermInitialState initialState;
    // Read without a lock by the threads that report events.
    std::atomic<uint32_t> outOfService;
};

ZnMegacoTerm* znMegacoTermConstruct(ZnMegacoTerm* term, const char* name, ZnMegacoContext* context, ZnAlloc* alloc);
// Discards the pending events and waits until the event thread neither holds
// nor has queued the termination.
void znMegacoTermDestruct(ZnMegacoTerm* term);
// Marks the termination busy for the event thread, then takes its lock.
void znMegacoTermLock(ZnMegacoTerm* term);
// Clears busy (restarting the 20 ms retry when events wait), then releases.
void znMegacoTermUnlock(ZnMegacoTerm* term);
// The owning termination of an MDM termination.
ZnMegacoTerm* znMegacoTermFromMdm(ZnMdmTerm* mdmTerm);
// The manager that owns the termination's context.
ZnMegacoTermMgr* znMegacoTermGetManager(const ZnMegacoTerm* term);

// 1 success, 0 failure (reply error set).
int updateTerminationState(ZnMegacoTerm* term, const ZnMegacoTerminationStateDescriptor* state,
                           ZnMegacoCommandReply* reply);
void znMegacoTermProcessMedia(ZnMegacoTerm* term, const ZnMegacoMediaDescriptor* media, ZnMegacoCommandReply* reply);
// What of a Media descriptor can be refused without asking the class,
// checked changing nothing: a release names a stream the termination has.
// 0 with the error set.
int znMegacoTermCheckMedia(ZnMegacoTerm* term, const ZnMegacoMediaDescriptor* media, ZnMegacoCommandReply* reply);
ZnMdmMediaStream* znMegacoTermGetStream(ZnMegacoTerm* term, uint32_t streamId);
// The termination's media as a command found them, for a step after its
// Media that may still be refused (its Signals, the topology step of a
// Move): the stored descriptors and what the class saved of its devices,
// and what its TerminationState acts on beyond them (the out-of-service
// flag and the separation it makes, the event buffer control with the
// buffer, the line's service state, a digit map going out of service
// stops). Put back by putBack or let go with the object.
class ZnMegacoTermMediaSave {
public:
    explicit ZnMegacoTermMediaSave(ZnMegacoTerm* term);
    ~ZnMegacoTermMediaSave();
    ZnMegacoTermMediaSave(const ZnMegacoTermMediaSave&) = delete;
    ZnMegacoTermMediaSave& operator=(const ZnMegacoTermMediaSave&) = delete;

    // The reply keeps its error; where the class's devices refused to be
    // put back, or the media processor the joins or separations that put
    // back the service state, it becomes 529 naming that error as the cause.
    void putBack(ZnMegacoCommandReply* reply);

private:
    int putBackService();

    ZnMegacoTerm* term_;
    ZnMegacoMediaDescriptor media_;
    void* device_;
    uint32_t outOfService_;
    uint32_t lineService_;
    uint32_t eventBufferControl_;
    uint32_t buffering_;
    _ZnListZnMegacoObservedEvent eventBuffer_;
    uint32_t digitMapActive_;
};
// Out of service, the termination is separated from every termination of
// its context (and stays so while out). 1, or 0 when the media processor
// kept a pair joined: the records keep it joined, each update of the
// context tries the separation again, and the reply (if any) says so (500).
// The termination goes out all the same: the controller's request to take
// it out is not refused for a media step.
int znMegacoTermSetOutOfService(ZnMegacoTerm* term, ZnMegacoCommandReply* reply = nullptr);
void znMegacoTermSetInService(ZnMegacoTerm* term);
// The service state of the line record named like the termination, if any.
void znMegacoTermSetLineServiceState(const ZnMegacoTerm* term, uint32_t state);

void znMegacoTermAudit(ZnMegacoTerm* term, const ZnMegacoAuditDescriptor* audit, ZnMegacoCommandReply* reply);
void znMegacoTermAuditCap(ZnMegacoTerm* term, const ZnMegacoAuditDescriptor* audit, ZnMegacoCommandReply* reply);
// Skips a class already in seenClasses (a list of class pointers) and
// records it otherwise.
void znMegacoTermAuditCapClass(ZnMegacoTerm* term, const ZnMegacoAuditDescriptor* audit,
                               ZnMegacoCommandReply* reply, _ZnListZnVoidPtr* seenClasses);
// Every class of the media device manager; seenPackages (package names) keeps
// each package once.
void znMegacoMdmAuditCapAll(ZnMdmTermMgr* mdm, const ZnMegacoAuditDescriptor* audit, ZnMegacoCommandReply* reply,
                            _ZnVectorZnString* seenPackages, ZnAlloc* alloc);
void znMegacoTermAuditPackages(ZnMegacoTerm* term, const ZnMegacoAuditDescriptor* audit,
                               ZnMegacoCommandReply* reply);

void znMegacoTermApplyInitialState(ZnMegacoTerm* term);
void znMegacoTermSetInitialState(ZnMegacoTerm* term, const ZnMdmTermInitialState* initialState);
void znMegacoTermSetStateProperty(ZnMegacoTerm* term, const char* package, const char* item, const char* value);
void znMegacoTermResetServiceState(ZnMegacoTerm* term);
void znMegacoTermReturnToNull(ZnMegacoTerm* term);
void znMegacoTermReinit(ZnMegacoTerm* term);

// Case-insensitive.
int znMegacoTermNameEquals(const ZnMegacoTerm* term, const char* text);
// "*" matches any run of characters, ignoring case.
int znMegacoTermNameMatches(const ZnMegacoTerm* term, const char* pattern);

// The termination operations offered to the media device manager.
ZnMdmTermType znMegacoTermGetType(ZnMdmTerm* mdmTerm);
const char* znMegacoTermGetIdText(ZnMdmTerm* mdmTerm);

#endif
