#ifndef ZN_GATEWAY_APP_TAVGW_GATEWAY_H
#define ZN_GATEWAY_APP_TAVGW_GATEWAY_H

#include <cstdint>

#include "core/kernel/znsocketengine.h"
#include "unitstate/tavgw_line.h"
#include "unitstate/velcor_config.h"
#include "gateway/phone/znphonemgr.h"
#include "mdm/znmdmtermmgr.h"
#include "termmgr/znmegacoregister.h"
#include "megaco/common/transport/znmegacoentity.h"
#include "megaco/common/transport/znmegacostack.h"

// The gateway engine: the H.248 stack with the gateway's parameters, the
// local entity, the media device manager with the application's callbacks
// and package event handlers, the RTP and ROOT classes and the phone
// manager. It answers the termination manager's up-calls and applies WAN
// address and configuration changes to the running entity.

struct tavgw_gateway {
    ZnMegacoStack stack;
    ZnMegacoEntity entity;
    ZnMdmTermMgr termMgr;
    ZnMdmTermClass* rtpClass;
    ZnSocketEngine rtpSocketEngine;
    ZnPhoneMgr phoneMgr;
    ZnMdmTermClass* rootClass;
    uint32_t startMdmDelay; // units of 100 ms, 1-20
};

// The one gateway of the process.
extern tavgw_gateway g_tavgw_gateway;
// Next ephemeral number (starts at 1) and the phone-register flag (starts at 1).
extern uint32_t g_tavgw_eph_counter;
extern uint32_t g_PhoneRegisterFlag;

// Transport kinds of the construction.
constexpr uint32_t TAVGW_TRANSPORT_UDP = 0;

tavgw_gateway* MegacoGatewayConstruct(tavgw_gateway* gw, const char* mId, const char* hostAddr, uint16_t mgPort,
                                      uint32_t transportKind, const ZnMegacoEntityAddress* mgc,
                                      uint32_t startMdmDelay, const ZnMegacoEntityAddress* bakMgc);
void MegacoGatewayStart(tavgw_gateway* gw);
void MegacoGatewayDestruct(tavgw_gateway* gw);
// Starts the start-up thread: 0, or 4096 when it cannot be created.
int MegacoGatewayStartBySig2();
int tavgw_mg_init(velcor_config* config);
int tavgw_mg_shutdown();
void MegacoGatewayAddRemote(tavgw_gateway* gw, const ZnMegacoEntityAddress* mgc);

// Term manager callbacks.
ZnMdmTerm* MegacoGatewaySelectTermination(ZnMdmTermMgr* manager, ZnMdmTerm* term);
void MegacoGatewayDeleteEphTerm(ZnMdmTermMgr* manager, ZnMdmTerm* term, void* datum);
int MegacoGatewayConnect(ZnMdmTermMgr* manager, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                         ZnMdmMediaStream* stream2, uint32_t direction, ZnMdmError* error);
int MegacoGatewayDisconnect(ZnMdmTermMgr* manager, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                            ZnMdmMediaStream* stream2, ZnMdmError* error);

// The most contexts the gateway can hold at once (root/maxNumberOfContexts).
uint32_t tavgw_max_contexts(const velcor_config* config);
// The ephemeral termination name of number n with the configured prefix,
// digit length and alignment, into out (size bytes); 0 when it does not fit.
int tavgw_eph_name(const velcor_config* config, uint32_t n, char* out, uint32_t size);

// Registration up-calls.
void MegacoGatewayDealPhyTermReg(const ZnMegacoTermRegResult* reply);
void MegacoGatewaResetPhyTermRegStatus();
void MegacoGatewaySetPhoneRegisterFlag();
void MegacoGatewayStartPhoneRegister();
// Ends the line registration thread, if one runs, sending no line that still
// waits its turn, and returns once it is done; the engine's stop runs it.
// A later registration starts a new one.
void MegacoGatewayStopPhoneRegister();
void MegacoGatewayStartWithPhoneRegister();
void MegacoGatewayRegisterLine0();

// Run-time changes (mipc thread).
void MegacoGatewayDealWanAddrChg();
void MegacoGatewayUpdateEntityConfig();

// Opens a UDP socket for the gateway's entity on address:port, retrying a
// failed bind up to five more times; NULL when none could be had.
ZnSocket* tavgw_entity_open(ZnMegacoEntity* entity, const char* address, uint16_t port);
// Opens the gateway's UDP socket on address:port and attaches it to the
// entity, closing the old one only once the new one is attached. 1
// attached, 0 the old socket stays.
int tavgw_entity_rebind(ZnMegacoEntity* entity, const char* address, uint16_t port);

// The key of the authentication header, from the key file; null when none
// is configured or flag is 0. Never logged.
const char* getKey(uint32_t word, uint32_t flag, uint32_t word2);
// Where the key is read from; TAVRIN_KEY_FILE overrides it.
constexpr const char* TAVGW_KEY_FILE = "/etc/tavrin/mg.key";

#endif
