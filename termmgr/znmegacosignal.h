#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOSIGNAL_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOSIGNAL_H

#include <cstdint>

#include "core/util/znlist.h"
#include "mdm/znmdmerror.h"
#include "mdm/znmdmterm.h"
#include "termmgr/znmegacolongtimer.h"
#include "megaco/common/parser/znmegacoevents.h"
#include "megaco/common/parser/znmegacoreply.h"

// Signals of a termination: which keep running, which stop, how each is
// handed to the term class, how long it runs, and how its end is reported as
// g/sc through the ordinary event road.

struct ZnMegacoTerm;

// Completion reasons (bits of a signal's NotifyCompletion set).
enum : uint32_t {
    ZN_MEGACO_SIGNAL_REASON_TIMEOUT = 1,  // "TO"
    ZN_MEGACO_SIGNAL_REASON_EVENT = 2,    // "EV"
    ZN_MEGACO_SIGNAL_REASON_SIGDESCR = 4, // "SD"
    ZN_MEGACO_SIGNAL_REASON_OTHER = 8,    // "NC"
};

// A running single signal. Copies never share the timer.
struct ZnMegacoCurSignal {
    ZnMegacoTerm* term;
    ZnMegacoSignal signal;
    ZnMegacoLongTimer* timer; // NULL = none
};

struct ZnMegacoCurSignalOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoCurSignal* slot, const ZnMegacoCurSignal* source, ZnAlloc* alloc);
    // Cancels the timer and destroys the signal copy.
    static void destruct(ZnMegacoCurSignal* s);
    // Same package item on the same stream.
    static int equal(const ZnMegacoCurSignal* a, const ZnMegacoCurSignal* b);
};
ZN_LIST_DECLARE(ZnMegacoCurSignal, ZnMegacoCurSignal, ZnMegacoCurSignalOps)
ZN_LIST_DECLARE_ELEMENT_FORMS(ZnMegacoCurSignal, ZnMegacoCurSignal)
ZN_LIST_DECLARE_EQUAL(ZnMegacoCurSignal)

enum : uint32_t {
    ZN_MEGACO_SIGNAL_LIST_NEW = 0,
    ZN_MEGACO_SIGNAL_LIST_KEEP = 1,
    ZN_MEGACO_SIGNAL_LIST_RUNNING = 2,
};

// A signal list of a Signals descriptor, one signal at a time.
struct ZnMegacoCurSignalList {
    ZnMegacoTerm* term;
    ZnMegacoSignalList list;
    ZnMegacoLongTimer* timer; // of the running timeout signal, or NULL
    uint32_t next;            // index of the next signal to start
    uint32_t state;
};

struct ZnMegacoCurSignalListOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoCurSignalList* slot, const ZnMegacoCurSignalList* source, ZnAlloc* alloc);
    static void destruct(ZnMegacoCurSignalList* l);
    // Same list id.
    static int equal(const ZnMegacoCurSignalList* a, const ZnMegacoCurSignalList* b);
};
ZN_LIST_DECLARE(ZnMegacoCurSignalList, ZnMegacoCurSignalList, ZnMegacoCurSignalListOps)
ZN_LIST_DECLARE_ELEMENT_FORMS(ZnMegacoCurSignalList, ZnMegacoCurSignalList)
ZN_LIST_DECLARE_EQUAL(ZnMegacoCurSignalList)

// "TO", "EV", "SD" or "NC".
const char* znMegacoSignalReasonText(uint32_t reason);

int znMegacoTermProcessSignals(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals,
                               ZnMegacoCommandReply* reply);
int processNewSignals(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals, ZnMegacoCommandReply* reply);
// Reconciles the signal lists with a descriptor (reason SD) or, without
// one, stops the running lists (reason EV); then starts the new lists.
int znMegacoTermProcessSignalLists(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals, uint32_t reason,
                                   ZnMegacoCommandReply* reply);
// 1 started, 0 failed (reply error set). Type and duration (ms) go out.
int startSignal(ZnMegacoTerm* term, const ZnMegacoSignal* signal, ZnMegacoSignalType* type, uint32_t* duration,
                ZnMegacoCommandReply* reply);
// The class's stop callback for signal; 0 without a class.
int znMegacoTermStopSignalOnClass(ZnMegacoTerm* term, const ZnMegacoSignal* signal, ZnMdmError* error);
// The stop callback's result; the cursor moves to the next entry.
int stopCurSignal(ZnMegacoTerm* term, _ZnListZnMegacoCurSignalNode** cursor, uint32_t reason, ZnMdmError* error);
void generateCompleteEvent(ZnMegacoTerm* term, const ZnMegacoSignal* signal, uint32_t listId, uint32_t reason);
// Stops every current signal and signal list with reason EV.
void znMegacoTermStopSignalsOnEvent(ZnMegacoTerm* term);
// Stops everything without reports (out of service, re-initialisation).
void znMegacoTermStopAllSignals(ZnMegacoTerm* term);
// Operation 2 of the termination operations table.
void znMegacoTermSignalCompleted(ZnMdmTerm* mdmTerm, const char* signalId, const char* package, void* stream,
                                 uint32_t kind);
// For AuditValue: the current signals and signal lists.
void znMegacoTermAuditSignals(ZnMegacoTerm* term, ZnMegacoSignalsDescriptor* signals);

#endif
