#ifndef ZN_GATEWAY_APP_TAVRIN_MIPC_H
#define ZN_GATEWAY_APP_TAVRIN_MIPC_H

#include <atomic>
#include <cstdint>

#include "platform/mipc/mipc.h"

// The requests of the gateway's mipc endpoint "tavrin": line, registration
// and call state, H.248 and line settings, and the indications that make
// the gateway reread its configuration or follow a new WAN address.

enum : uint32_t {
    MEGACO_VOIP_IND_MSG_RECONFIG = 1,
    MEGACO_VOIP_IND_MSG_WANCNTIND = 2,
};

// The H.248 settings of request 1, as laid out in the request.
constexpr uint32_t TAVRIN_H248_CFG_SIZE = 603;

// 1 after a setter of request 1, 3 or 4: the next RECONFIG takes the
// record as the setters left it instead of rereading the file.
extern std::atomic<uint8_t> tavgw_mipc_cfg_pending;

void tavrin_mipc_server_call(mipc_sender* sender, int32_t id, uint8_t* buffer);
[[noreturn]] void mipc_server_run();

int MEGACO_getH248_Reg_IAD_PhyLinePortCodeMode_F(uint32_t line, uint32_t out[3]);
int MEGACO_set_h248_cfg(const uint8_t* settings);
int MEGACO_set_local_media_addr(const char* address, uint32_t size);
int MEGACO_set_h248_use_tid_cfg(const char* name, uint32_t line);
int MEGACO_set_h248_pots_cfg(uint32_t active, uint32_t line);
int MEGACO_getH248PhyLinePotsState_F(uint32_t line);
int MEGACO_getH248IADState_F();
int MEGACO_getH248PhyLinePortServiceState_F(uint32_t line);
int MEGACO_getH248PhyLinePortCodeMode_F(uint32_t line);
void MEGACO_do_voip_ind_msg_F(uint32_t indication, uint32_t flags);
int MEGACO_getPhyLineHookState_F(uint32_t line, uint32_t* out);
int MEGACO_getPhyLineRegisterState_F(uint32_t line, uint32_t* out);
int MEGACO_getPhyLineFaultDetectState_F(uint32_t line, uint32_t* out);

#endif
