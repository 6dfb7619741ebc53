// The gateway engine's construction, start and end, the term manager's
// callbacks and the package event handlers.

#include "gateway/app/tavgw_gateway.h"

#include <cstdio>
#include <cstring>

#include "core/memory/znalloc.h"
#include "gateway/app/tavgw_start.h"
#include "gateway/config/tavgw_text.h"
#include "gateway/call/velcor_call.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/line/tavgw_mg_line.h"
#include "gateway/line/tavgw_mg_mmp.h"
#include "gateway/log/velcor_log.h"
#include "gateway/phone/znphonemgrline.h"
#include "media/mmp/mmp_cmd.h"
#include "media/voice/velcor_media_addr.h"
#include "media/voice/velcor_media_core.h"
#include "media/voice/velcor_media_settings.h"
#include "termmgr/znmdmmediastreamops.h"
#include "termmgr/znmegacomdmtermmgr.h"
#include "megaco/common/transport/znmegacosystem.h"

tavgw_gateway g_tavgw_gateway;
uint32_t g_tavgw_eph_counter = 1;
uint32_t g_PhoneRegisterFlag = 1;

namespace {

// The phone class's event processors; null for a termination of another
// class.
const ZnPhoneMgrEventProcessors* processorsOf(ZnMdmTerm* term)
{
    const void* data = znMdmTermGetClassUserData(term);
    return data == &znPhoneMgrEventProcessors ? &znPhoneMgrEventProcessors : nullptr;
}

// Line of a phone termination, -1 for any other.
int lineOf(ZnMdmTerm* term)
{
    const int line = znPhoneLinkGetLine(znPhoneMgrTermLink(term));
    return tavgw_line_is_valid(line) ? line : -1;
}

// Whether two IP lines' ports meet: each listens on its RTP port and on the
// port above it for RTCP (65535's being 0).
bool portPairsMeet(uint32_t a, uint32_t b)
{
    return a == b || (a + 1u) % 65536u == b || (b + 1u) % 65536u == a;
}

// Whether an index is not to be chosen: a name, or a port of the pair its
// index gives in the configuration the thread holds, that a live ephemeral
// termination holds (every live one has its call record, which keeps the
// port it listens on: the port base may have moved since, by any step), or
// port 0, which a port base of 0 gives its first index: no port at all, as
// an answer naming it refuses its stream.
bool ephemeralUnusable(ZnMdmTermMgr* manager, const char* name, uint32_t index)
{
    if (znMdmTermMgrFindTermById(manager, name) != nullptr || velcor_call_find_by_name(name) != nullptr) {
        return true;
    }
    const uint32_t port = velcor_media_get_local_rtpport(static_cast<int32_t>(index));
    if (port == 0) {
        return true;
    }
    for (const velcor_call* call = velcor_call_next(nullptr); call != nullptr; call = velcor_call_next(call)) {
        if (portPairsMeet(call->local.port, port)) {
            return true;
        }
    }
    return false;
}

// The termination of index and name with its link and its call (a call
// record and a bridge), or null with nothing made.
ZnMdmTerm* createEphemeral(ZnMdmTermMgr* manager, uint32_t index, const char* name)
{
    auto* link = static_cast<ZnRtpLink*>(znAllocAllocate(&znDefaultAlloc, sizeof(ZnRtpLink)));
    if (link == nullptr) {
        return nullptr;
    }
    VELCOR_LOG_DEBUG("velcor_call_create_call,rtp_index:%d,termname:%s \n", static_cast<int>(index), name);
    // The call and its link listen on the address and port of one
    // configuration: the one the choice checked, when it holds one.
    const velcor_media_hold hold;
    velcor_call* call = velcor_call_create_call(index, name) == 0 ? velcor_call_find_by_name(name) : nullptr;
    ZnMdmTerm* chosen = nullptr;
    if (call != nullptr && call->conf_slot >= 0) {
        auto* gw = static_cast<tavgw_gateway*>(znMdmTermMgrGetUserData(manager));
        chosen = znMdmTermMgrRegisterEphTerm(manager, gw->rtpClass, name, nullptr);
    } else {
        VELCOR_LOG_ERROR("no call record or bridge for %s", name);
    }
    if (chosen == nullptr) {
        if (call != nullptr) {
            tavgw_call_hangup(call);
        }
        znAllocDeallocate(&znDefaultAlloc, sizeof(ZnRtpLink), link);
        return nullptr;
    }
    RtpLinkTermConstruct(link, index, name);
    znMdmTermSetUserData(chosen, link);
    return chosen;
}

int callProcessor(ZnMdmRequestEventCB ZnPhoneMgrEventProcessors::*slot, ZnMdmTerm* term, const char* package,
                  const char* eventId, ZnMdmMediaStream* stream, ZnMegacoParameterList* parameters,
                  ZnMdmError* error)
{
    const ZnPhoneMgrEventProcessors* processors = processorsOf(term);
    if (processors == nullptr || processors->*slot == nullptr) {
        return 0;
    }
    return (processors->*slot)(term, package, eventId, stream, parameters, error);
}

int MegacoGatewayOnRequestOffHook(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                                  ZnMegacoParameterList* parameters, ZnMdmError* error)
{
    VELCOR_LOG_DEBUG("recieved mgc send HOOK OFF param detect!");
    return callProcessor(&ZnPhoneMgrEventProcessors::offHook, term, package, eventId, stream, parameters, error);
}

int MegacoGatewayOnRequestOnHook(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                                 ZnMegacoParameterList* parameters, ZnMdmError* error)
{
    VELCOR_LOG_DEBUG("recieved mgc send HOOK ON param detect!");
    return callProcessor(&ZnPhoneMgrEventProcessors::onHook, term, package, eventId, stream, parameters, error);
}

int MegacoGatewayOnRequestAllHook(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                                  ZnMegacoParameterList* parameters, ZnMdmError* error)
{
    VELCOR_LOG_DEBUG("recieved mgc send HOOK ALL param detect!");
    return callProcessor(&ZnPhoneMgrEventProcessors::anyHook, term, package, eventId, stream, parameters, error);
}

int MegacoGatewayOnRequestalfl(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                               ZnMegacoParameterList* parameters, ZnMdmError* error)
{
    VELCOR_LOG_DEBUG("recieved mgc send HOOK FLASH param detect!");
    return callProcessor(&ZnPhoneMgrEventProcessors::alfl, term, package, eventId, stream, parameters, error);
}

int MegacoGatewayOnRequesttonedetstd(ZnMdmTerm* term, const char* package, const char* eventId,
                                     ZnMdmMediaStream* stream, ZnMegacoParameterList* parameters, ZnMdmError* error)
{
    VELCOR_LOG_DEBUG("recieved mgc send tonedet std param detect!");
    return callProcessor(&ZnPhoneMgrEventProcessors::tonedetstd, term, package, eventId, stream, parameters, error);
}

int MegacoGatewayOnRequestntqualert(ZnMdmTerm* term, const char* package, const char* eventId,
                                    ZnMdmMediaStream* stream, ZnMegacoParameterList* parameters, ZnMdmError* error)
{
    VELCOR_LOG_DEBUG("recieved mgc send nt qualert param detect!");
    return callProcessor(&ZnPhoneMgrEventProcessors::any, term, package, eventId, stream, parameters, error);
}

int MegacoGatewayOndetentddce(ZnMdmTerm* term, const char*, const char*)
{
    const int line = lineOf(term);
    if (line >= 0) {
        tavgw_line_set_state(line, MEGACO_PORT_DDCE);
    }
    return 1;
}

int MegacoGatewayOnEnableNothing(ZnMdmTerm*, const char*, const char*)
{
    return 1;
}

int MegacoGatewayOndetectypdtone(ZnMdmTerm* term, const char*, const char*)
{
    const int line = lineOf(term);
    if (line >= 0) {
        mmp_tone_detection_enable(line, 3, 100, 1);
    }
    return 1;
}

void MegacoGatewayContextCreated(ZnMdmTermMgr*, ZnMegacoContext*, void*) {}
void MegacoGatewayContextDeleted(ZnMdmTermMgr*, ZnMegacoContext*) {}

void registerRequest(ZnMdmTermMgr* manager, const char* package, const char* eventId, ZnMdmRequestEventCB cb)
{
    ZnMdmPackage* p = znMdmTermMgrGetPackage(manager, package);
    if (p != nullptr) {
        znMdmPackageRegisterRequestEventCB(p, eventId, cb);
    }
}

void registerEnable(ZnMdmTermMgr* manager, const char* package, const char* eventId, ZnMdmEnableEventCB cb)
{
    ZnMdmPackage* p = znMdmTermMgrGetPackage(manager, package);
    if (p != nullptr) {
        znMdmPackageRegisterEnableEventCB(p, eventId, cb);
    }
}

const ZnMegacoRegisterAppCalls registerCalls = {
    MegacoGatewaResetPhyTermRegStatus,
    MegacoGatewaySetPhoneRegisterFlag,
    MegacoGatewayStartPhoneRegister,
    MegacoGatewayDealPhyTermReg,
};

} // namespace

tavgw_gateway* MegacoGatewayConstruct(tavgw_gateway* gw, const char* mId, const char* hostAddr, uint16_t mgPort,
                                      uint32_t transportKind, const ZnMegacoEntityAddress* mgc,
                                      uint32_t startMdmDelay, const ZnMegacoEntityAddress* bakMgc)
{
    VELCOR_LOG_DEBUG("MegacoGatewayConstruct mId %s host %s port %u", mId, hostAddr, static_cast<unsigned>(mgPort));
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        g_OnHookTime[line] = 0;
    }
    // The stack takes its parameters before it joins the running list.
    znMegacoStackConstruct(&gw->stack, 1, 10);
    znMegacoStackSetInitialRetransTimeout(&gw->stack, 500);
    znMegacoStackSetMinRetransTimeout(&gw->stack, 1);
    znMegacoStackSetMaxRetransTimeout(&gw->stack, 30000);
    znMegacoStackSetMaxTotalRetransTime(&gw->stack, 15000);
    znMegacoStackSetCompactEncoding(&gw->stack, 0);
    znMegacoSystemAddStack(&gw->stack);

    ZnMegacoEntityAddress address;
    znMegacoEntityAddressConstruct(&address, mId, hostAddr, mgPort);
    znMegacoEntityConstructLocal(&gw->entity, &address, 1, ZN_MEGACOENTITYTYPE_MG, transportKind, 0, &gw->stack);
    znMegacoEntityAddressDestruct(&address);
    // The entity opens the standard port; the gateway listens on the port
    // it announces in its mId.
    if (transportKind == TAVGW_TRANSPORT_UDP && mgPort != ZN_MEGACO_TEXT_PORT) {
        tavgw_entity_rebind(&gw->entity, hostAddr, mgPort);
    }

    znMdmTermMgrConstruct(&gw->termMgr, &gw->entity, mgc, nullptr, bakMgc);
    znMdmTermMgrSetUserData(&gw->termMgr, gw);
    gw->termMgr.maxNumberOfContexts = tavgw_max_contexts(velcor_config_get_active().get());
    znMegacoRegisterSetAppCalls(&registerCalls);

    znMdmTermMgrRegisterSelectTermCB(&gw->termMgr, MegacoGatewaySelectTermination);
    znMdmTermMgrRegisterDeleteEphTermCB(&gw->termMgr, MegacoGatewayDeleteEphTerm);
    znMdmTermMgrRegisterConnectCB(&gw->termMgr, MegacoGatewayConnect);
    znMdmTermMgrRegisterDisconnectCB(&gw->termMgr, MegacoGatewayDisconnect);
    znMdmTermMgrRegisterDeleteContextCB(&gw->termMgr, MegacoGatewayContextDeleted);
    znMdmTermMgrRegisterCreateContextCB(&gw->termMgr, MegacoGatewayContextCreated);

    registerRequest(&gw->termMgr, "al", "of", MegacoGatewayOnRequestOffHook);
    registerRequest(&gw->termMgr, "al", "on", MegacoGatewayOnRequestOnHook);
    registerRequest(&gw->termMgr, "al", "*", MegacoGatewayOnRequestAllHook);
    registerRequest(&gw->termMgr, "al", "fl", MegacoGatewayOnRequestalfl);
    registerRequest(&gw->termMgr, "tonedet", "std", MegacoGatewayOnRequesttonedetstd);
    registerRequest(&gw->termMgr, "nt", "qualert", MegacoGatewayOnRequestntqualert);
    registerEnable(&gw->termMgr, "dd", "ce", MegacoGatewayOndetentddce);
    registerEnable(&gw->termMgr, "nt", "netfail", MegacoGatewayOnEnableNothing);
    registerEnable(&gw->termMgr, "nt", "qualert", MegacoGatewayOnEnableNothing);
    registerEnable(&gw->termMgr, "ctyp", "dtone", MegacoGatewayOndetectypdtone);
    registerEnable(&gw->termMgr, "fax", "faxconnchange", MegacoGatewayOnEnableNothing);

    gw->rtpClass = znMdmTermMgrCreateTermClass(&gw->termMgr);
    znRtpLinkRegisterClass(gw->rtpClass);
    znMdmTermMgrSetEphemeralClass(&gw->termMgr, gw->rtpClass);
    znMdmMediaStreamRegisterFaxOfferLookup(znRtpLinkFaxOfferLookup);
    znSocketEngineConstruct(&gw->rtpSocketEngine, 10, &znDefaultAlloc);
    gw->rootClass = znMdmTermMgrCreateTermClass(&gw->termMgr);
    ZnMdmTermInitialState rootState;
    znMdmTermInitialStateConstruct(&rootState);
    znMdmTermMgrRegisterRootTerm(&gw->termMgr, gw->rootClass, &rootState);
    znMdmTermInitialStateDestruct(&rootState);
    znPhoneMgrConstruct(&gw->phoneMgr, &gw->termMgr, &gw->rtpSocketEngine);
    gw->startMdmDelay = startMdmDelay;
    return gw;
}

void MegacoGatewayStart(tavgw_gateway* gw)
{
    iRegisterState = 0;
    ZnMegacoServiceChangeDescriptor serviceChange;
    znMegacoServiceChangeDescriptorConstruct(&serviceChange);
    znMegacoServiceChangeDescriptorSetReason(&serviceChange, 901);
    VELCOR_LOG_DEBUG("MegacoGatewayStart - gw->startMdmDelay: %d ", static_cast<int>(gw->startMdmDelay));
    znMdmTermMgrStart(&gw->termMgr, &serviceChange, 100 * gw->startMdmDelay);
    znMegacoServiceChangeDescriptorDestruct(&serviceChange);
}

void MegacoGatewayDestruct(tavgw_gateway* gw)
{
    VELCOR_LOG_DEBUG("MegacoGatewayDestruct");
    ZnMegacoServiceChangeDescriptor serviceChange;
    znMegacoServiceChangeDescriptorConstruct(&serviceChange);
    znMegacoServiceChangeDescriptorSetReason(&serviceChange, 908);
    znMdmTermMgrStop(&gw->termMgr, &serviceChange);
    znMegacoServiceChangeDescriptorDestruct(&serviceChange);
    // The stack stops receiving first: once that returns no transport worker
    // calls into the termination manager or the entity, nor closes the
    // entity's connection on its behalf after the entity has gone.
    znMegacoSystemRemoveStack(&gw->stack);
    // No up-call starts the line registration again now: a line still
    // waiting its turn is not sent by a gateway that has stopped.
    MegacoGatewayStopPhoneRegister();
    znPhoneMgrDestruct(&gw->phoneMgr);
    znMdmTermMgrDestruct(&gw->termMgr);
    znSocketEngineDestruct(&gw->rtpSocketEngine);
    znMegacoEntityDestruct(&gw->entity);
    znMegacoStackDestruct(&gw->stack);
    znMegacoRegisterSetAppCalls(nullptr);
}

int tavgw_mg_init(velcor_config*)
{
    uint8_t enable[14];
    std::memset(enable, 1, sizeof enable);
    velcor_media_set_event_handlers(enable, tavgw_mg_mmp_event_handler, tavgw_mg_media_slic_event_cb);
    tavgw_call_init();
    return 0;
}

int tavgw_mg_shutdown()
{
    VELCOR_LOG_INFO("Shutting down...");
    tavgw_call_hangup_all();
    tavgw_call_shutdown();
    return 0;
}

void MegacoGatewayAddRemote(tavgw_gateway* gw, const ZnMegacoEntityAddress* mgc)
{
    znMdmTermMgrAddMgcAddress(&gw->termMgr, mgc);
}

uint32_t tavgw_max_contexts(const velcor_config* config)
{
    // Each context holds a termination: a line, or an RTP termination, of
    // which there are as many as call records (and names).
    const uint32_t names = config->rtp_count > 0 ? static_cast<uint32_t>(config->rtp_count) : VELCOR_CALL_MAX;
    return TAVGW_LINE_COUNT + (names < VELCOR_CALL_MAX ? names : VELCOR_CALL_MAX);
}

int tavgw_eph_name(const velcor_config* config, uint32_t n, char* out, uint32_t size)
{
    const char* prefix = config->prefix_name.ptr != nullptr ? config->prefix_name.ptr : "";
    const char* slash = std::strchr(prefix, '/') != nullptr ? "" : "/";
    int length;
    if (config->digit_if_aligned != 0) {
        length = std::snprintf(out, size, "%s%s%u", prefix, slash, n);
    } else {
        int width = config->digit_length < 8 ? config->digit_length : 8;
        if (width <= 0) {
            length = std::snprintf(out, size, "%s%s", prefix, slash);
        } else {
            length = std::snprintf(out, size, "%s%s%0*u", prefix, slash, width, n);
        }
    }
    return length > 0 && static_cast<uint32_t>(length) < size ? 1 : 0;
}

ZnMdmTerm* MegacoGatewaySelectTermination(ZnMdmTermMgr* manager, ZnMdmTerm* term)
{
    if (znMdmTermGetType(term) == ZN_MDM_TERM_TYPE_PHYSICAL) {
        return nullptr;
    }
    if (velcor_config_get_active()->rtp_count == 0) {
        velcor_config_change([](velcor_config& next) {
            if (next.rtp_count == 0) {
                next.rtp_count = 1000;
            }
        });
    }
    if (velcor_call_manager.count >= VELCOR_CALL_MAX) {
        VELCOR_LOG_ERROR("every call record is in use");
        return nullptr;
    }
    // The count, the names, the ports checked and the call made from them
    // all come from one configuration, whatever a reread puts in force
    // meanwhile.
    const velcor_media_hold hold;
    const velcor_config_ref config = velcor_config_get_active();
    const auto count = config->rtp_count > 0 ? static_cast<uint32_t>(config->rtp_count) : 0u;
    for (uint32_t tried = 0; tried < count; ++tried) {
        const uint32_t index = g_tavgw_eph_counter % count;
        ++g_tavgw_eph_counter;
        char name[ZN_RTP_LINK_NAME_SIZE];
        if (tavgw_eph_name(config.get(), static_cast<uint32_t>(config->digit_begin) + index, name, sizeof name) == 0 ||
            !tavgw_text_is_name(name, sizeof name - 1)) {
            VELCOR_LOG_ERROR("ephemeral termination name of index %u is not usable", index);
            return nullptr;
        }
        if (!ephemeralUnusable(manager, name, index)) {
            return createEphemeral(manager, index, name);
        }
    }
    VELCOR_LOG_ERROR("every ephemeral termination name is in use");
    return nullptr;
}

void MegacoGatewayDeleteEphTerm(ZnMdmTermMgr*, ZnMdmTerm* term, void*)
{
    ZnRtpLink* link = znRtpLinkOfTerm(term);
    if (link != nullptr) {
        // A termination refused before its stream was released (an Add whose
        // media failed) still holds its call record and bridge: they go with
        // it.
        znRtpLinkDestroyMedia(term, nullptr, nullptr);
        RtpLinkTermDestruct(link);
        znAllocDeallocate(&znDefaultAlloc, sizeof(ZnRtpLink), link);
        znMdmTermSetUserData(term, nullptr);
    }
}

int MegacoGatewayConnect(ZnMdmTermMgr* manager, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                         ZnMdmMediaStream* stream2, uint32_t direction, ZnMdmError* error)
{
    return znPhoneMgrMediaConnect(manager, term1, stream1, term2, stream2, direction, error);
}

// The pair's media are separated only: each termination's own stream
// release ends its media (the RTP termination's hangs its call up), so the
// call's statistics reach the Subtract of the RTP termination in either
// order of tear-down. A hook flash does not hold the pair together: a line
// the controller takes out of a call would go on speaking with its far end,
// and a call holds its line through the on-hook confirmation. The line
// itself stays open through the flash (the media layer's close waits).
int MegacoGatewayDisconnect(ZnMdmTermMgr* manager, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                            ZnMdmMediaStream* stream2, ZnMdmError* error)
{
    return znPhoneMgrMediaDisconnect(manager, term1, stream1, term2, stream2, error);
}

int MegacoGatewayStartBySig2()
{
    VELCOR_LOG_DEBUG(" START MG by Sig2\n");
    pthread_t thread;
    if (tavgw_osTaskCreate(&thread, "TavrinStartThread", TavrinStartThreadMain, 0, nullptr, 80, 10240) != 0) {
        VELCOR_LOG_ERROR("Failed to create tavrin thread.\n");
        return 4096;
    }
    return 0;
}
