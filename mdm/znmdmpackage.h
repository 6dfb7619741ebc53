#ifndef ZN_MDM_ZNMDMPACKAGE_H
#define ZN_MDM_ZNMDMPACKAGE_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znlist.h"
#include "core/util/znmap.h"
#include "core/util/znstring.h"
#include "mdm/znmdmerror.h"
#include "mdm/znmdmterm.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacoevents.h"

// The gateway's package database: for each package its events with their
// request and enable handlers, its signals with type and default duration,
// its parameters, properties and statistics. Filled once from constant data
// when the manager is built; afterwards only read, except the handler
// registration the application does at start-up.

struct ZnMdmTermMgr;

// Request handler: non-zero accepts the requested event, 0 refuses (512).
// ZN_MDM_REQUEST_REPORT_INITIAL accepts and asks for the event to be reported
// at once with init=True, once the whole descriptor is accepted and installed.
constexpr int ZN_MDM_REQUEST_REPORT_INITIAL = 2;
typedef int (*ZnMdmRequestEventCB)(ZnMdmTerm* term, const char* package, const char* eventId,
                                   ZnMdmMediaStream* stream, ZnMegacoParameterList* parameters, ZnMdmError* error);
// Enable handler: detection of the event is switched on; result ignored.
typedef int (*ZnMdmEnableEventCB)(ZnMdmTerm* term, const char* package, const char* eventId);

struct ZnMdmEventInfo {
    ZnMdmRequestEventCB requestCB;
    ZnMdmEnableEventCB enableCB;
};

struct ZnMdmSignalInfo {
    ZnMegacoSignalType type; // 1 on/off, 2 timeout, 3 brief
    uint32_t duration;       // ms, 0 unless timeout
};

struct ZnMdmPackage {
    ZnMdmTermMgr* manager;
    ZnString name;
    ZnMegacoParameterList parameters;
    ZnMegacoTerminationStateDescriptor properties;
    ZnMegacoStatisticsDescriptor statistics;
    ZnMegacoSignalsDescriptor auditSignals;
    ZnMegacoEventsDescriptor auditEvents;
    ZnMap eventMap;  // ZnString -> ZnMdmEventInfo
    ZnMap signalMap; // ZnString -> ZnMdmSignalInfo
    ZnAlloc* allocator;
    uint32_t refs;
};

// Digit-map record of a package that collects digits: the completion event's
// name and the two procedures of collection.
struct ZnMdmPackageItemCodec;
// Sets the completion parameters from the dial string and match state.
typedef void (*ZnMdmCompletionParamsFn)(ZnMegacoParameterList* parameters, const char* dialString,
                                        uint32_t matchState, const ZnMdmPackageItemCodec* codec);
// The digit character of an event item, or 0 when the item is no digit.
typedef char (*ZnMdmEventDigitFn)(const char* item, const ZnMegacoParameterList* parameters);

struct ZnMdmPackageItemCodec {
    ZnMegacoPackageItem item;
    ZnMdmCompletionParamsFn completionParameters;
    ZnMdmEventDigitFn eventDigit;
    ZnAlloc* defaultAllocator;
    ZnAlloc* allocator;
};

struct ZnMdmPackageItemCodecOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMdmPackageItemCodec* slot, const ZnMdmPackageItemCodec* source, ZnAlloc* alloc)
    {
        *slot = *source;
        return znMegacoPackageItemConstructCopy(&slot->item, &source->item, alloc) != nullptr;
    }
    static void destruct(ZnMdmPackageItemCodec* c) { znMegacoPackageItemDestruct(&c->item); }
    static int equal(const ZnMdmPackageItemCodec* a, const ZnMdmPackageItemCodec* b)
    {
        return znMegacoPackageItemEqual(&a->item, &b->item);
    }
};
ZN_LIST_DECLARE(ZnMdmPackageItemCodec, ZnMdmPackageItemCodec, ZnMdmPackageItemCodecOps)
ZN_LIST_DECLARE_ELEMENT_FORMS(ZnMdmPackageItemCodec, ZnMdmPackageItemCodec)

// The dd procedures: "d0".."d9", "da".."dd" give their character, "ds" 'e'
// (star) and "do" 'f' (pound); ds = the quoted digits, Meth UM/PM/FM.
char znMegacoDdEventDigit(const char* item, const ZnMegacoParameterList* parameters);
void znMegacoDdCompletionParameters(ZnMegacoParameterList* parameters, const char* dialString, uint32_t matchState,
                                    const ZnMdmPackageItemCodec* codec);

// The package map of a manager (name -> counted package) and its item list.
void znMdmPackageMapConstruct(ZnMap* map, ZnAlloc* alloc);
// Loads the packages of the gateway in their fixed order; "g" is separate.
void znMdmPackagesLoad(ZnMdmTermMgr* manager);
void znMdmPackagesLoadG(ZnMdmTermMgr* manager);

// Definitions. Names are stored lower case.
ZnMdmPackage* znMdmTermMgrAddPackage(ZnMdmTermMgr* manager, const char* name);
void znMdmPackageDefineEvent(ZnMdmPackage* package, const char* eventId);
// Default duration in ms: 0 on/off, > 0 timeout, < 0 brief.
void znMdmPackageDefineSignal(ZnMdmPackage* package, const char* signalId, int32_t duration);
void znMdmPackageDefineParameter(ZnMdmPackage* package, const char* name, const ZnMegacoParameterValue* value);
void znMdmPackageDefineProperty(ZnMdmPackage* package, const char* name, const ZnMegacoParameterValue* value);
void znMdmPackageDefineStatistic(ZnMdmPackage* package, const char* name);
void znMdmPackageDefineCodecItem(ZnMdmPackage* package, const ZnMdmPackageItemCodec* codec);
ZnMdmPackageItemCodec* znMdmTermMgrFindCodecItem(ZnMdmTermMgr* manager, const char* package);
const char* znMdmPackageGetName(const ZnMdmPackage* package);

// Handlers; an event the package does not define is ignored.
void znMdmPackageRegisterRequestEventCB(ZnMdmPackage* package, const char* eventId, ZnMdmRequestEventCB cb);
void znMdmPackageRegisterEnableEventCB(ZnMdmPackage* package, const char* eventId, ZnMdmEnableEventCB cb);

// Lookups compare the text as given (keys are lower case). A miss writes its
// code and text into the error record.
ZnMdmPackage* znMdmTermMgrGetPackage(ZnMdmTermMgr* manager, const char* name); // folds case
ZnMdmPackage* znMdmTermMgrGetPackageInfo(ZnMdmTermMgr* manager, const char* name, ZnMdmError* error);
ZnMdmSignalInfo* znMdmTermMgrGetSignalInfo(ZnMdmTermMgr* manager, const ZnMegacoPackageItem* signal,
                                           ZnMdmError* error);
ZnMdmEventInfo* znMdmTermMgrGetEventInfo_(ZnMdmTermMgr* manager, const char* package, const char* eventId,
                                          ZnMdmError* error);

// Capability audit of one package.
void znMdmPackageAuditSignals(const ZnMdmPackage* package, ZnMegacoSignalsDescriptor* signals);
void znMdmPackageAuditEvents(const ZnMdmPackage* package, ZnMegacoEventsDescriptor* events);
void znMdmPackageAuditEventBuffer(const ZnMdmPackage* package, ZnMegacoEventBufferDescriptor* buffer);
void znMdmPackageAuditObservedEvents(const ZnMdmPackage* package, ZnMegacoObservedEventsDescriptor* observed);
void znMdmPackageAuditStatistics(const ZnMdmPackage* package, ZnMegacoStatisticsDescriptor* statistics);
void znMdmPackageAuditProperties(const ZnMdmPackage* package, ZnMegacoTerminationStateDescriptor* state);
void znMdmPackageAuditParameters(const ZnMdmPackage* package, ZnMegacoParameterList* parameters);

// For the al/of and al/on request handlers: hookState is the line's hook
// state now, 0 off hook, non-zero on hook, and hookNumber the number of the
// line's hook event that state comes from (read together with it; 0 none).
// With the line already where the event leads, "strict" decides: "state" (the
// default) gives ZN_MDM_REQUEST_REPORT_INITIAL and keeps the number in the
// term, so the report covers that change and the earlier ones; "failWrong"
// refuses, "exact" waits for the next change. Non-zero accepts, 0 refuses with
// 540. Nothing is reported here: a later event of the same descriptor may
// still be refused.
int znMdmTermCheckInitialHookState(ZnMdmTerm* term, const char* package, const char* eventId, uint32_t hookState,
                                   uint32_t hookNumber, ZnMegacoParameterList* parameters, ZnMdmError* error);
// The report ZN_MDM_REQUEST_REPORT_INITIAL asked for: the event with
// init=True, as the line would report it.
void znMdmTermReportInitialHookState(ZnMdmTerm* term, const char* package, const char* eventId);

#endif
