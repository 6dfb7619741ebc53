#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOEVENT_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOEVENT_H

#include <cstdint>
#include <utility>
#include <vector>

#include "mdm/znmdmterm.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacodigitmap.h"
#include "megaco/common/parser/znmegacoevents.h"
#include "megaco/common/parser/znmegacoreply.h"

// Line events from the application become H.248 Notify requests: an event
// is queued on its termination, the termination on the manager's event
// queue, and the "Megaco Event Thread" matches it against the requested
// events, buffers it, feeds it to digit collection or reports it.

struct ZnMegacoTerm;
struct ZnMegacoTermMgr;
struct ZnMegacoContext;

// Slots of the manager's event queue.
constexpr uint32_t ZN_MEGACO_EVENT_QUEUE_SIZE = 32;
// Retry of a termination that is busy or finds the queue full.
constexpr uint32_t ZN_MEGACO_EVENT_RETRY_MS = 20;

// Operation 1 of the termination operations table. Always 1.
// A line's hook event with the number of its change (the stack op).
int znMegacoTermProcessHookEvent(ZnMdmTerm* mdmTerm, const char* package, const char* eventId, uint32_t number);
int znMegacoTermProcessMdmEvent(ZnMdmTerm* mdmTerm, const char* package, const char* eventId,
                                ZnMdmMediaStream* stream, ZnMegacoParameterList* parameters);
// Appends a pending event (under the event mutex) and schedules.
void znMegacoTermQueueEvent(ZnMegacoTerm* term, const ZnMegacoObservedEvent* event);
// Also the expiry of the termination's 20 ms retry.
void znMegacoTermScheduleEvents(ZnMegacoTerm* term);
// (Re)starts the retry, under the event mutex.
void znMegacoTermRetryEvents(ZnMegacoTerm* term);
// The event thread's body (argument: the termination manager).
void* znMegacoTermProcessEventQueue(void* manager);
void znMegacoTermProcessBlockedEvent(ZnMegacoTerm* term);
// 1 when the event led to a Notify or was consumed.
int znMegacoTermProcessObsEvent(ZnMdmTerm* mdmTerm, const char* package, const char* item, ZnMdmMediaStream* stream,
                                ZnMegacoParameterList* parameters);

// A signal's completion (g/sc): the termination's report of its own signal,
// which goes with it from call to call as the signal does, whatever ended it
// (its time-out, an event, a command's Signals descriptor, the class).
bool znMegacoIsSignalCompletion(const ZnMegacoPackageItem* name);

// ZN_MEGACO_HOOK_OFF for al/of, ZN_MEGACO_HOOK_ON for al/on, else
// ZN_MEGACO_HOOK_UNKNOWN.
uint32_t znMegacoHookStateOf(const char* package, const char* item);
// A new Events descriptor is in place (under the termination lock): the state
// reports still pending were made for the one it replaced and are dropped.
void znMegacoTermEventsReplaced(ZnMegacoTerm* term);
// The termination has left a call's context (under its lock, the context
// given): a Subtract from it, a Move out of it once the Move holds, its
// unregistration. The class is told first, so that it hands over nothing
// more its line heard there; then what it handed over before and is not yet
// reported is dropped, held back in lock step too, and a digit map
// collecting starts again without the digits. Hook events and state reports
// stay: they tell the line's state, which goes with it; so do signals'
// completions, the termination's own (among them those the descriptors of
// the command that takes it out cause).
void znMegacoTermLeftCall(ZnMegacoTerm* term, ZnMegacoContext* context);
// A Move is taking the termination out of its call (under its lock, the
// call's context given) and may still fail: until it holds, what the line
// heard there waits, the class told to keep its part, and meets none of the
// descriptors the Move brings. Ended by znMegacoTermLeftCall once the Move
// holds, or by znMegacoTermStayedInCall when it failed: the line is back in
// its call with all it heard there.
void znMegacoTermHoldCall(ZnMegacoTerm* term, ZnMegacoContext* context);
void znMegacoTermStayedInCall(ZnMegacoTerm* term, ZnMegacoContext* context);

// Events descriptors from commands (reply NULL: errors go out in a Notify).
int znMegacoTermSetEvents(ZnMegacoTerm* term, const ZnMegacoEventsDescriptor* events, ZnMegacoCommandReply* reply);
// What the check of an Events descriptor found: each event to report at once
// when installed, by its index, with the number of the hook change its check
// read.
using ZnMegacoEventsChecked = std::vector<std::pair<uint32_t, uint32_t>>;
// The check of znMegacoTermSetEvents alone, changing nothing: every event
// against the termination's packages, the package database and its class,
// and its digit map as the stores will hold it once the command's DigitMap
// descriptor (given; nullptr for none) is stored. 0 with the error set.
int znMegacoTermCheckEvents(ZnMegacoTerm* term, const ZnMegacoEventsDescriptor* events,
                            const ZnMegacoDigitMapDescriptor* given, ZnMegacoEventsChecked* checked,
                            ZnMegacoCommandReply* reply);
// Installs a descriptor that passed its check (the digit maps it names
// stored by then), with what the check found.
int znMegacoTermInstallEvents(ZnMegacoTerm* term, const ZnMegacoEventsDescriptor* events,
                              const ZnMegacoEventsChecked& checked, ZnMegacoCommandReply* reply);
void znMegacoTermSetEventBuffer(ZnMegacoTerm* term, const ZnMegacoEventBufferDescriptor* buffer,
                                ZnMegacoCommandReply* reply);
void znMegacoTermSetEventBufferControl(ZnMegacoTerm* term, uint32_t control);
// The drain of a new Events descriptor, under the termination lock: what the
// event buffer holds is processed in order while buffering, until one event
// is reported; in lock step the termination then buffers again.
void znMegacoTermDrainEventBuffer(ZnMegacoTerm* term);

// Requested-event search and recording, and digit-map collection.
ZnMegacoRequestedEvent* znMegacoTermFindRequestedEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name,
                                                       ZnMdmMediaStream* stream);
ZnMegacoRequestedEvent* znMegacoTermRecordEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name,
                                                ZnMdmMediaStream* stream, const ZnMegacoParameterList* parameters);
int znMegacoTermNotifyEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name, ZnMdmMediaStream* stream,
                            const ZnMegacoParameterList* parameters);
// One event the drain takes from the buffer: one held as the line heard it
// is taken as if heard now, with the parameters it was heard with; one held
// as it was to be reported is reported so. 1 when reported.
int znMegacoTermProcessHeldEvent(ZnMegacoTerm* term, const ZnMegacoObservedEvent* held);
int znMegacoTermProcessDigitMapEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name, ZnMdmMediaStream* stream,
                                     const ZnMegacoParameterList* parameters);
void znMegacoTermFinishDigitMap(ZnMegacoTerm* term);
// The completion event with the digits so far (for audits); 0 when none.
int znMegacoTermBuildDigitMapCompletion(ZnMegacoTerm* term, uint32_t matchState, ZnMegacoObservedEvent* out);

// Notify: the observed events of the termination, then cleared.
void znMegacoTermSendNotify(ZnMegacoTerm* term);
// One Notify request for a termination of a context; sent only while the
// manager is registered.
void znMegacoContextSendNotify(ZnMegacoContext* context, const char* termId,
                               const ZnMegacoObservedEventsDescriptor* observed, const ZnMegacoErrorDescriptor* error);

#endif
