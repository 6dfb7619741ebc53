#ifndef ZN_MDM_ZNMDMTERM_H
#define ZN_MDM_ZNMDMTERM_H

#include <atomic>
#include <cstdint>

#include "core/memory/znalloc.h"
#include "mdm/znmdmerror.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacomedia.h"
#include "megaco/common/parser/znmegacoparameterlist.h"

// The media device manager's view of a termination and the term-class table
// through which the stack reaches the application. The application never
// sees the stack's termination: it gets a ZnMdmTerm, and the stack offers that
// term four operations through a table of function pointers, so this layer
// never calls up into the termination code.

struct ZnMegacoTerm;
struct ZnMegacoContext;
struct ZnMdmTermClass;
struct ZnMdmTermMgr;
struct ZnMdmMediaStream;
struct ZnMdmMediaStreamInfo;
struct ZnMdmTerm;

enum ZnMdmTermType : uint32_t {
    ZN_MDM_TERM_TYPE_CHOOSE = 0, // the temporary placeholder of a CHOOSE
    ZN_MDM_TERM_TYPE_PHYSICAL = 1,
    ZN_MDM_TERM_TYPE_EPHEMERAL = 2,
};

// Signal completion kinds a class reports through the signal-completed op.
constexpr uint32_t ZN_MDM_SIGNAL_COMPLETED_TIMEOUT = 1;

// Operations the termination offers its MDM view, in slot order.
struct ZnMdmTermStackOps {
    // Queues an event the application detected; 1 (also when dropped).
    int (*processEvent)(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                        ZnMegacoParameterList* parameters);
    // A signal the class played or started has ended on its own.
    void (*signalCompleted)(ZnMdmTerm* term, const char* signalId, const char* package, void* stream,
                            uint32_t kind);
    ZnMdmTermType (*getType)(ZnMdmTerm* term);
    const char* (*getIdText)(ZnMdmTerm* term);
    // Queues a hook event of the line with the number of its change; 1.
    int (*processHookEvent)(ZnMdmTerm* term, const char* package, const char* eventId, uint32_t number);
};

// Embedded in each stack termination.
struct ZnMdmTerm {
    ZnMdmTermClass* termClass;
    void* userData;
    const ZnMdmTermStackOps* ops;
    ZnMegacoTerm* owner;
    // The number of the line's hook change the last hook-state check read
    // (set by the check, under the termination's lock).
    uint32_t hookNumber;
};

// Rebinds class, operations and owner; the application data word stays.
void znMdmTermBind(ZnMdmTerm* term, ZnMdmTermClass* termClass, const ZnMdmTermStackOps* ops, ZnMegacoTerm* owner);
void znMdmTermDestruct(ZnMdmTerm* term);
int znMdmTermProcessEvent(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                          ZnMegacoParameterList* parameters);
// A hook event ("of"/"on") with the number the line gave its change: a state
// report that read that number or a later one covers it.
int znMdmTermProcessHookEvent(ZnMdmTerm* term, const char* package, const char* eventId, uint32_t number);
void znMdmTermSignalCompleted(ZnMdmTerm* term, const char* signalId, const char* package, void* stream,
                              uint32_t kind);
ZnMdmTermType znMdmTermGetType(ZnMdmTerm* term);
const char* znMdmTermGetId(ZnMdmTerm* term);
void* znMdmTermGetUserData(const ZnMdmTerm* term);
void znMdmTermSetUserData(ZnMdmTerm* term, void* data);
void* znMdmTermGetClassUserData(const ZnMdmTerm* term);
ZnMegacoTerm* znMdmTermGetMegacoTerm(const ZnMdmTerm* term);
ZnMdmTermClass* znMdmTermGetClass(const ZnMdmTerm* term);
// Case-insensitive over the class's supported packages; 0 without a class.
int znMdmTermSupportsPackage(const ZnMdmTerm* term, const char* package);
ZnMegacoPackagesDescriptor* znMdmTermGetPackages(const ZnMdmTerm* term);

// One requested signal as a class callback sees it; valid during the call.
struct ZnMdmSignal {
    const char* id;
    const char* package;
    ZnMegacoParameterList* arguments;
    ZnMdmMediaStream* stream;
    // Set by a play callback: how long the brief signal plays before it is
    // complete (0: it is once played), and 1 when the line rings on after it.
    // The stack then starts the line's ring signal (al/ri) on the class as the
    // brief signal completes, before it stops the brief one, so the ring
    // passes from one to the other without a break and is the ring signal's
    // from then on.
    uint32_t playMs;
    uint32_t ringsOn;
};

const char* znMdmSignalGetId(const ZnMdmSignal* signal);
const char* znMdmSignalGetPkg(const ZnMdmSignal* signal);
ZnMegacoParameterList* znMdmSignalGetArguments(const ZnMdmSignal* signal);
ZnMdmMediaStream* znMdmSignalGetStream(const ZnMdmSignal* signal);

// Class callbacks return non-zero for success, 0 for failure.
typedef int (*ZnMdmStartSignalCB)(ZnMdmTerm* term, ZnMdmSignal* signal, ZnMdmError* error);
typedef int (*ZnMdmStopSignalCB)(ZnMdmTerm* term, ZnMdmSignal* signal, ZnMdmError* error);
typedef int (*ZnMdmPlaySignalCB)(ZnMdmTerm* term, ZnMdmSignal* signal, uint32_t notifyCompletion, ZnMdmError* error);
typedef int (*ZnMdmCreateMediaCB)(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info,
                                  ZnMdmError* error);
typedef int (*ZnMdmDestroyMediaCB)(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmError* error);
typedef int (*ZnMdmModifyMediaCB)(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info,
                                  ZnMdmError* error);
typedef void (*ZnMdmStatisticsCB)(ZnMdmTerm* term, ZnMegacoStatisticsDescriptor* statistics);
typedef void (*ZnMdmTermLeavingCB)(ZnMdmTerm* term);
// Exactly 1 accepts; anything else is a failure.
typedef int (*ZnMdmUpdateTermStateCB)(ZnMdmTerm* term, ZnMegacoParameterList* properties, ZnMdmError* error);
typedef void (*ZnMdmContextCB)(ZnMdmTerm* term, ZnMegacoContext* context);
typedef void (*ZnMdmHoldCallCB)(ZnMdmTerm* term, ZnMegacoContext* context, uint32_t held);
typedef void (*ZnMdmNewEventsCB)(ZnMdmTerm* term);
// What the class needs to put the termination's media back as they stand
// now, for a step after its media that may still be refused; null when
// there is nothing to put back.
typedef void* (*ZnMdmSaveMediaCB)(ZnMdmTerm* term);
// Puts back the media saved (restore 1), or lets the save go (0); saved is
// freed either way. 1, or 0 with error set when the device refused to put
// them back.
typedef int (*ZnMdmRestoreMediaCB)(ZnMdmTerm* term, void* saved, uint32_t restore, ZnMdmError* error);

struct ZnMdmTermClass {
    ZnMdmStartSignalCB startSignal;
    ZnMdmStopSignalCB stopSignal;
    ZnMdmPlaySignalCB playSignal;
    ZnMdmCreateMediaCB createMedia;
    ZnMdmDestroyMediaCB destroyMedia;
    ZnMdmModifyMediaCB modifyMedia;
    ZnMdmStatisticsCB statistics;
    ZnMdmTermLeavingCB termLeaving;
    ZnMdmUpdateTermStateCB updateTermState;
    ZnMegacoMediaDescriptor mediaCapabilities;
    ZnMegacoPackagesDescriptor packages;
    ZnMdmContextCB enteredContext;
    ZnMdmContextCB leftContext;
    ZnMdmHoldCallCB holdCall;
    ZnMdmContextCB removedFromContext;
    ZnMdmNewEventsCB newEvents;
    ZnMdmSaveMediaCB saveMedia;
    ZnMdmRestoreMediaCB restoreMedia;
    void* userData;
    ZnAlloc* allocator;
};

// All defaults and package "g" version 1. Classes are made by the manager
// (znMdmTermMgrCreateTermClass); these two serve it and its destructor.
ZnMdmTermClass* znMdmTermClassConstruct(ZnMdmTermClass* termClass, ZnAlloc* alloc);
void znMdmTermClassDestruct(ZnMdmTermClass* termClass);

void znMdmTermClassRegisterStartSignalCB(ZnMdmTermClass* termClass, ZnMdmStartSignalCB cb);
void znMdmTermClassRegisterStopSignalCB(ZnMdmTermClass* termClass, ZnMdmStopSignalCB cb);
void znMdmTermClassRegisterPlaySignalCB(ZnMdmTermClass* termClass, ZnMdmPlaySignalCB cb);
void znMdmTermClassRegisterCreateMediaCB(ZnMdmTermClass* termClass, ZnMdmCreateMediaCB cb);
void znMdmTermClassRegisterDestroyMediaCB(ZnMdmTermClass* termClass, ZnMdmDestroyMediaCB cb);
void znMdmTermClassRegisterModifyMediaCB(ZnMdmTermClass* termClass, ZnMdmModifyMediaCB cb);
void znMdmTermClassRegisterStatisticsCB(ZnMdmTermClass* termClass, ZnMdmStatisticsCB cb);
void znMdmTermClassRegisterUpdateTermStateCB(ZnMdmTermClass* termClass, ZnMdmUpdateTermStateCB cb);
// The termination has left a call's context for good: a Subtract from it, a
// Move out of it that holds, or its unregistration, under the termination's
// lock, before the stack drops what the class handed over for it and has not
// yet reported.
void znMdmTermClassRegisterLeftContextCB(ZnMdmTermClass* termClass, ZnMdmContextCB cb);
// A Move is taking the termination out of a call's context (held 1, under
// the termination's lock) while the descriptors it brings apply: what the
// class's line heard there waits, and meets none of them. The Move ends the
// hold: the left-context slot once it holds, held 0 when it failed and the
// termination stays in the call.
void znMdmTermClassRegisterHoldCallCB(ZnMdmTermClass* termClass, ZnMdmHoldCallCB cb);
// A Move whose topology step is refused after its media held puts them
// back through these (by default nothing is saved).
void znMdmTermClassRegisterMediaSaveCBs(ZnMdmTermClass* termClass, ZnMdmSaveMediaCB save, ZnMdmRestoreMediaCB restore);
void znMdmTermClassAddPackage(ZnMdmTermClass* termClass, const char* name, int32_t version);
// Appends a stream descriptor numbered by the current stream count, with
// copies of the lists and of the parameters (any of them may be NULL).
void znMdmTermClassAddMediaCapability(ZnMdmTermClass* termClass, const ZnSdpMsgList* local,
                                      const ZnSdpMsgList* remote, const ZnMegacoParameterList* parameters);
void znMdmTermClassSetUserData(ZnMdmTermClass* termClass, void* data);
void* znMdmTermClassGetUserData(const ZnMdmTermClass* termClass);
ZnMegacoPackagesDescriptor* znMdmTermClassGetPackages(ZnMdmTermClass* termClass);
ZnMegacoMediaDescriptor* znMdmTermClassGetMediaCapabilities(ZnMdmTermClass* termClass);

// Invokers: slot N of the term's class with the term first. Those that can
// fail clear the error record before the call.
int znMdmTermStartSignal(ZnMdmTerm* term, ZnMdmSignal* signal, ZnMdmError* error);
int znMdmTermStopSignal(ZnMdmTerm* term, ZnMdmSignal* signal, ZnMdmError* error);
int znMdmTermPlaySignal(ZnMdmTerm* term, ZnMdmSignal* signal, uint32_t notifyCompletion, ZnMdmError* error);
int znMdmTermCreateMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error);
int znMdmTermDestroyMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmError* error);
int znMdmTermModifyMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error);
void znMdmTermGetStatistics(ZnMdmTerm* term, ZnMegacoStatisticsDescriptor* statistics);
void znMdmTermLeaving(ZnMdmTerm* term);
int znMdmTermUpdateTermState(ZnMdmTerm* term, ZnMegacoParameterList* properties, ZnMdmError* error);
void znMdmTermEnteredContext(ZnMdmTerm* term, ZnMegacoContext* context);
void znMdmTermLeftContext(ZnMdmTerm* term, ZnMegacoContext* context);
void znMdmTermHoldCall(ZnMdmTerm* term, ZnMegacoContext* context, uint32_t held);
void znMdmTermRemovedFromContext(ZnMdmTerm* term, ZnMegacoContext* context);
void znMdmTermNewEvents(ZnMdmTerm* term);
void* znMdmTermSaveMedia(ZnMdmTerm* term);
int znMdmTermRestoreMedia(ZnMdmTerm* term, void* saved, uint32_t restore, ZnMdmError* error);

// Set to 1 when a TerminationState carries ctyp/calltyp; read by the RTP
// class, read and cleared by the fax reply. Shared by several threads.
extern std::atomic<uint32_t> CALLFAXTYPE;

#endif
