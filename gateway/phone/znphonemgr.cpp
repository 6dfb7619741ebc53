#include "gateway/phone/znphonemgr.h"

#include <mutex>

#include "core/memory/znalloc.h"
#include "unitstate/tavgw_line.h"
#include "gateway/line/tavgw_mg_line.h"
#include "gateway/log/velcor_log.h"
#include "gateway/phone/znphonemgrline.h"

namespace {

// Held by the endpoint client while it checks what a line heard against the
// line's call count and hands it to the stack, and taken once by a command
// after the line left its call: from then on the stack holds everything of
// the old call it will ever get, and drops it.
std::mutex& handOverMutex(int line)
{
    static std::mutex mutexes[TAVGW_LINE_COUNT];
    return mutexes[line];
}

// The class's context slot: a Subtract from a call, a Move out of one or an
// unregistration, under the termination's lock.
void leftCall(ZnMdmTerm* term, ZnMegacoContext*)
{
    const int line = znPhoneLinkGetLine(znPhoneMgrTermLink(term));
    if (!tavgw_line_is_valid(line)) {
        return;
    }
    tavgw_mg_line_left_call(line);
    // Waits out a hand-over that read the old count.
    std::lock_guard<std::mutex> wait(handOverMutex(line));
}

// The class's hold slot: a Move is taking the line out of its call, or
// failed to.
void holdCall(ZnMdmTerm* term, ZnMegacoContext*, uint32_t held)
{
    const int line = znPhoneLinkGetLine(znPhoneMgrTermLink(term));
    if (tavgw_line_is_valid(line)) {
        tavgw_mg_line_hold_call(line, held != 0 ? 1 : 0);
    }
}

// Every package of the database but "root"; "g" comes with every class.
constexpr const char* PHONE_PACKAGES[] = {
    "al", "cg", "dd", "andisp", "dg", "ct", "tonedet", "tonegen", "nt", "rtp", "cd", "tdmc",
    "auth", "xcg", "xal", "alert", "srvtn", "xsrvtn", "it", "ctyp", "fax", "ipfax", "mfd",
};

} // namespace

const ZnPhoneMgrEventProcessors znPhoneMgrEventProcessors = {
    znPhoneMgrGetRtpLink,      znPhoneMgrProcessHookEvent, znPhoneMgrProcessHookEvent, znPhoneMgrProcessalfl,
    znPhoneMgrProcessHookEvent, znPhoneMgrProcessAny,       znPhoneMgrProcesstonedetstd,
};

ZnPhoneMgr* znPhoneMgrConstruct(ZnPhoneMgr* manager, ZnMdmTermMgr* termMgr, ZnSocketEngine* rtpSocketEngine)
{
    manager->termMgr = termMgr;
    manager->termClass = znMdmTermMgrCreateTermClass(termMgr);
    manager->rtpSocketEngine = rtpSocketEngine;
    ZnMdmTermClass* termClass = manager->termClass;
    // The class is complete before the client can announce a line.
    znMdmTermClassRegisterStartSignalCB(termClass, znPhoneMgrStartSignal);
    znMdmTermClassRegisterStopSignalCB(termClass, znPhoneMgrStopSignal);
    znMdmTermClassRegisterCreateMediaCB(termClass, znPhoneMgrCreateMedia);
    znMdmTermClassRegisterModifyMediaCB(termClass, znPhoneMgrModifyMedia);
    znMdmTermClassRegisterDestroyMediaCB(termClass, znPhoneMgrDestroyMedia);
    znMdmTermClassRegisterPlaySignalCB(termClass, znPhoneMgrPlaySingle);
    znMdmTermClassRegisterStatisticsCB(termClass, znPhoneMgrstatisticsfunc);
    znMdmTermClassRegisterUpdateTermStateCB(termClass, znPhoneMgrsettermState);
    znMdmTermClassRegisterLeftContextCB(termClass, leftCall);
    znMdmTermClassRegisterHoldCallCB(termClass, holdCall);
    for (const char* package : PHONE_PACKAGES) {
        znMdmTermClassAddPackage(termClass, package, 0);
    }
    znMdmTermClassSetUserData(termClass, const_cast<ZnPhoneMgrEventProcessors*>(&znPhoneMgrEventProcessors));
    if (znMmpClientConstruct(&manager->client, znPhoneMgrOnRegister, znPhoneMgrOnEvent, znPhoneMgrOnUnregister,
                             manager) == nullptr) {
        return nullptr;
    }
    return manager;
}

void znPhoneMgrDestruct(ZnPhoneMgr* manager)
{
    // The phone links point at the client's endpoints: stop the client's
    // thread, take the terminations down while the endpoints exist, then free
    // them.
    znMmpClientHalt(&manager->client);
    znMdmTermMgrForEachPhysTerm(manager->termMgr, znPhoneMgrUnregisterTerm, manager->termMgr);
    znMmpClientDestruct(&manager->client);
}

int znPhoneMgrOnRegister(ZnMmpClient* client, ZnEppClientEndpoint* endpoint, void* datum)
{
    auto* manager = static_cast<ZnPhoneMgr*>(datum);
    VELCOR_LOG_DEBUG("--- znPhoneMgrOnRegister ---");
    ZnMdmTermInitialState initialState;
    znMdmTermInitialStateConstruct(&initialState);
    ZnMegacoServiceChangeDescriptor serviceChange;
    znMegacoServiceChangeDescriptorConstruct(&serviceChange);
    znMegacoServiceChangeDescriptorSetMethod(&serviceChange, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    znMegacoServiceChangeDescriptorSetReason(&serviceChange, 900);

    // Active before the ServiceChange can leave: its acceptance, handled on
    // another thread, records the line's hook, which this must not overwrite.
    tavgw_line_set_state(static_cast<int>(endpoint->line_id), MEGACO_PORT_ACTIVE);
    // The link is the termination's before it can be reached: once it is
    // accepted, the controller's commands for it come on the stack's workers.
    auto* link = static_cast<ZnPhoneLink*>(znAllocAllocate(&znDefaultAlloc, sizeof(ZnPhoneLink)));
    if (link != nullptr) {
        znPhoneLinkConstruct(link, client, endpoint, manager->rtpSocketEngine);
    }
    initialState.userData = link;
    ZnMdmTerm* term = znMdmTermMgrRegisterPhysTerm(manager->termMgr, manager->termClass, endpoint->name,
                                                   &initialState, &serviceChange);
    int result = 0;
    if (term == nullptr) {
        VELCOR_LOG_ERROR("unable to register phy term %s", endpoint->name);
        if (link != nullptr) {
            znPhoneLinkDestruct(link);
            znAllocDeallocate(&znDefaultAlloc, sizeof(ZnPhoneLink), link);
        }
    } else {
        endpoint->termination = term;
        result = 1;
    }
    znMegacoServiceChangeDescriptorDestruct(&serviceChange);
    znMdmTermInitialStateDestruct(&initialState);
    return result;
}

int znPhoneMgrOnUnregister(ZnMmpClient*, ZnEppClientEndpoint* endpoint, void* datum)
{
    auto* manager = static_cast<ZnPhoneMgr*>(datum);
    ZnMdmTerm* term = endpoint->termination;
    // Active, not registered, unless the configuration took the line out of
    // use, before this came or after.
    tavgw_line_set_state(static_cast<int>(endpoint->line_id), MEGACO_PORT_ACTIVE);
    if (term == nullptr) {
        return 0;
    }
    ZnPhoneLink* link = znPhoneMgrTermLink(term);
    ZnMegacoServiceChangeDescriptor serviceChange;
    znMegacoServiceChangeDescriptorConstruct(&serviceChange);
    znMegacoServiceChangeDescriptorSetMethod(&serviceChange, ZN_MEGACOSERVICECHANGEMETHOD_FORCED);
    znMegacoServiceChangeDescriptorSetReason(&serviceChange, 905);
    int result = znMdmTermMgrUnregisterTerm(manager->termMgr, term, &serviceChange);
    endpoint->termination = nullptr;
    if (link != nullptr) {
        znPhoneLinkDestruct(link);
        znAllocDeallocate(&znDefaultAlloc, sizeof(ZnPhoneLink), link);
    }
    znMegacoServiceChangeDescriptorDestruct(&serviceChange);
    return result;
}

int znPhoneMgrOnEvent(ZnMmpClient*, ZnEppClientEndpoint* endpoint, const char* event, int32_t hookNumber,
                      uint32_t call, void*)
{
    ZnMmpClientEventMap map;
    if (endpoint->termination == nullptr || znMmpClientMapEvent(event, &map) == 0) {
        return 0;
    }
    // A hook change tells the line's state, which goes with it into any
    // call; what the line heard belongs to the call it heard it in.
    const int line = static_cast<int>(endpoint->line_id);
    std::unique_lock<std::mutex> handOver;
    if (hookNumber == 0 && tavgw_line_is_valid(line)) {
        handOver = std::unique_lock<std::mutex>(handOverMutex(line));
        if (call != tavgw_mg_line_call(line)) {
            VELCOR_LOG_INFO("line %d left the call that heard %s", line, event);
            return 0;
        }
    }
    ZnMegacoParameterList parameters;
    ZnMegacoParameterList* given = nullptr;
    if (map.parameter != nullptr) {
        znMegacoParameterListConstruct(&parameters);
        ZnMegacoParameterValue value;
        znMegacoParameterValueConstruct(&value, event);
        znMegacoParameterListSetByName(&parameters, map.parameter, &value);
        znMegacoParameterValueDestruct(&value);
        given = &parameters;
    }
    int result = hookNumber != 0
                     ? znMdmTermProcessHookEvent(endpoint->termination, map.package, map.event,
                                                 static_cast<uint32_t>(hookNumber))
                     : znMdmTermProcessEvent(endpoint->termination, map.package, map.event, nullptr, given);
    if (given != nullptr) {
        znMegacoParameterListDestruct(given);
    }
    return result;
}

int znPhoneMgrUnregisterTerm(ZnMdmTerm* term, void* termMgr)
{
    ZnPhoneLink* link = znPhoneMgrTermLink(term);
    int line = znPhoneLinkGetLine(link);
    // The call state goes with the link below: active, not registered,
    // unless the line is out of use.
    if (tavgw_line_is_valid(line)) {
        g_tavgw_port_service[line].service_state = TAVGW_SERVICE_UNREGISTERED;
    }
    if (link != nullptr && link->endpoint != nullptr) {
        link->endpoint->termination = nullptr;
    }
    znMdmTermMgrUnregisterTerm(static_cast<ZnMdmTermMgr*>(termMgr), term, nullptr);
    if (link != nullptr) {
        znPhoneLinkDestruct(link);
        znAllocDeallocate(&znDefaultAlloc, sizeof(ZnPhoneLink), link);
    }
    return 0;
}

int znPhoneMgrStartSignal(ZnMdmTerm* term, ZnMdmSignal* signal, ZnMdmError* error)
{
    if (signal == nullptr) {
        return 1;
    }
    ZnPhoneLink* link = znPhoneMgrTermLink(term);
    if (link == nullptr) {
        return 0;
    }
    return znMmpClientStart(link->client, link->endpoint, signal, error) != 0 ? 1 : 0;
}

int znPhoneMgrStopSignal(ZnMdmTerm* term, ZnMdmSignal* signal, ZnMdmError*)
{
    VELCOR_LOG_INFO(" -- znPhoneMgrStopSignal -- \n");
    if (signal == nullptr) {
        return 1;
    }
    ZnPhoneLink* link = znPhoneMgrTermLink(term);
    if (link == nullptr) {
        return 0;
    }
    const int line = znPhoneLinkGetLine(link);
    // Read before the stop, whose ring's end leaves the hook state: a line
    // lifted meanwhile reads off hook already and is not ringing.
    const bool ringing = tavgw_line_is_valid(line) && g_tavgw_pots_line[line].pots_state == MEGACO_PORT_RINGING;
    const int stopped = znMmpClientStop(link->client, link->endpoint, signal);
    znPhoneMgrSignalStopped(line, signal, ringing);
    return stopped;
}
