/*
 * Decides what happens when a hook event is requested while the hook already matches it: "of"
 * pairs with hookState 0 and "on" with a nonzero hookState. The "strict" parameter picks the
 * outcome and defaults to "state". That mode records the hook number and asks for an initial
 * report, "failWrong" fails with 540, and anything else accepts with 1. The report is raised as an
 * event carrying init=True.
 */
#include <strings.h>

#include "mdm/znmdmpackage.h"

namespace {

// {"init" = "True"}: made once, for the life of the process.
ZnMegacoParameterList* initTrueList()
{
    // Built once on first call, which C++ static initialisation makes happen only once, on the
    // default allocator; it is never destroyed.
    static ZnMegacoParameterList* list = [] {
        static ZnMegacoParameterList storage;
        znMegacoParameterListConstructA(&storage, &znDefaultAlloc);
        ZnMegacoParameterValue value;
        znMegacoParameterValueConstructA(&value, "True", &znDefaultAlloc);
        znMegacoParameterListSetByName(&storage, "init", &value);
        znMegacoParameterValueDestruct(&value);
        return &storage;
    }();
    return list;
}

} // namespace

int znMdmTermCheckInitialHookState(ZnMdmTerm* term, const char*, const char* eventId, uint32_t hookState,
                                   uint32_t hookNumber, ZnMegacoParameterList* parameters, ZnMdmError* error)
{
    // Event ids and modes compare without regard to case.
    const bool offHook = strcasecmp(eventId, "of") == 0 && hookState == 0;
    const bool onHook = strcasecmp(eventId, "on") == 0 && hookState != 0;
    if (!offHook && !onHook) {
        return 1;
    }
    const ZnMegacoParameterValue* strict =
        parameters == nullptr ? nullptr : znMegacoParameterListGetByName(parameters, "strict");
    const char* mode = strict == nullptr ? "state" : znMegacoParameterValueGetValue(strict);
    // A strict parameter that carries no value is accepted like an unknown mode.
    if (mode == nullptr) {
        return 1;
    }
    if (strcasecmp(mode, "state") == 0) {
        term->hookNumber = hookNumber;
        return ZN_MDM_REQUEST_REPORT_INITIAL;
    }
    if (strcasecmp(mode, "failWrong") == 0) {
        znMdmErrorSet(error, ZN_MDM_ERR_HOOK_STATE, ZN_MDM_TEXT_HOOK_STATE);
        return 0;
    }
    return 1;
}

void znMdmTermReportInitialHookState(ZnMdmTerm* term, const char* package, const char* eventId)
{
    // Every report shares the single init=True list.
    znMdmTermProcessEvent(term, package, eventId, nullptr, initTrueList());
}
