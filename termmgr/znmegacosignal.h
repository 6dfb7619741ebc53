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

// What a running single signal is doing, and so what its timer's expiry
// and its stop mean.
enum : uint32_t {
    ZN_MEGACO_CUR_SIGNAL_RUNNING = 0,       // on/off or timeout: ends when stopped or timed out
    ZN_MEGACO_CUR_SIGNAL_PLAYING = 1,       // brief, complete once its play time is over
    ZN_MEGACO_CUR_SIGNAL_PLAYING_RINGS = 2, // brief, and the line rings on after it
    ZN_MEGACO_CUR_SIGNAL_RINGING_ON = 3,    // al/ri left by a complete brief signal: runs until stopped, tells no completion
};

// A running single signal. Copies never share the timer.
struct ZnMegacoCurSignal {
    ZnMegacoTerm* term;
    ZnMegacoSignal signal;
    ZnMegacoLongTimer* timer; // NULL = none
    uint32_t phase;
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

// A new Signals descriptor: what it does not keep, single signals and lists
// alike, is stopped before anything it brings starts, as a stop may act on
// the whole line and would end a signal started before it. The completions
// it tells go out once it holds; refused (0, with a reply), it tells none and
// leaves the put-back of what it found to the command.
int znMegacoTermProcessSignals(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals,
                               ZnMegacoCommandReply* reply);
// Whether every signal a Signals descriptor would start (its single signals
// but those kept active, and every signal of its lists) is one the package
// database knows in a package of the termination's class, changing
// nothing; 0 with the error of the first that is not (513 unless the
// database said otherwise).
int znMegacoTermCheckSignals(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals,
                             ZnMegacoCommandReply* reply);
// Starts the descriptor's single signals (the running ones it does not keep
// were stopped before); a brief signal complete at once that leaves the line
// ringing hands its ring over once all of them started, so an al/ri among
// them is the ring it leaves.
int processNewSignals(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals, ZnMegacoCommandReply* reply);
// Stops the running single signals a descriptor does not keep (reason SD);
// 0 when a class could not stop one (reply error set).
int znMegacoTermStopUnkeptSignals(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals,
                                  ZnMegacoCommandReply* reply);
// Stops the running lists a descriptor does not repeat (reason SD) or,
// without one, every list (reason EV); 0 when a class could not stop one
// (reply error set).
int znMegacoTermStopSignalLists(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals, uint32_t reason,
                                ZnMegacoCommandReply* reply);
// Starts the descriptor's lists that do not run yet.
int znMegacoTermStartSignalLists(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals,
                                 ZnMegacoCommandReply* reply);
// What a started signal does, from its type and the class's answer.
struct ZnMegacoSignalStart {
    ZnMegacoSignalType type;
    uint32_t duration; // ms: a timeout signal's time; a brief signal's play time
    uint32_t ringsOn;  // a brief signal after which the line rings on
};
// 1 started, 0 failed (reply error set).
int startSignal(ZnMegacoTerm* term, const ZnMegacoSignal* signal, ZnMegacoSignalStart* started,
                ZnMegacoCommandReply* reply);
// A brief signal kept while it plays is complete (its play time is over, or
// its class says so): reported, and then gone; when the line rings on after
// it, its ring passes to the line's ring signal (al/ri), started on the class
// before the brief signal is stopped there unless al/ri runs already, and
// listed, kept and stopped as al/ri from then on. The next entry.
_ZnListZnMegacoCurSignalNode* znMegacoTermBriefPlayed(ZnMegacoTerm* term, _ZnListZnMegacoCurSignalNode* node);
// How long a ring runs when nothing stops it: the ring a brief signal leaves
// is timed as the line's ring signal.
uint32_t znMegacoTermRingMs(ZnMegacoTerm* term);
// The class's stop callback for signal; 0 without a class.
int znMegacoTermStopSignalOnClass(ZnMegacoTerm* term, const ZnMegacoSignal* signal, ZnMdmError* error);
// The stop callback's result; the cursor moves to the next entry.
int stopCurSignal(ZnMegacoTerm* term, _ZnListZnMegacoCurSignalNode** cursor, uint32_t reason, ZnMdmError* error);
// The signal's end without asking the class: its completion told for
// reason where asked for, and its entry gone; the cursor moves on.
void endCurSignal(ZnMegacoTerm* term, _ZnListZnMegacoCurSignalNode** cursor, uint32_t reason);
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
