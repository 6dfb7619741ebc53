#ifndef ZN_WAN_SRC_WAN_STATE_H
#define ZN_WAN_SRC_WAN_STATE_H

#include <cstdint>
#include <cstdio>

#include "wan/src/wan_records.h"

// The WAN manager's whole state: 17 connection slots, the LAN binding table,
// the service counters, the VoIP binding, the common-interface flag and the
// PON MAC address. Only the holder of the manager's semaphore touches it.

// A failed inner step, printed the way every operation of the manager does.
#define WAN_FAILED_AT(step) std::printf("%s()-%d: Failed @" step "()\n", __func__, __LINE__)

// One connection device and its connection. The two connection kinds share
// one storage, as do their dynamic records; the fields they have in common
// (LanInterface, ServiceList, DHCPEnable; ConnectionStatus) sit at the same
// place in both.
struct wan_mcb {
    uint32_t valid;
    uint32_t done;
    wan_eponlink_cfg link;
    union {
        wan_ipcnct_cfg ip;
        wan_pppcnct_cfg ppp;
    } cfg;
    char ifn[WAN_IFNAME_SIZE];
    char pppn[WAN_IFNAME_SIZE];
    uint32_t addr_type;
    uint32_t notified_addr;
    uint8_t mac[6];
    int32_t Lasttime;
    union {
        wan_ipcnct_info ip;
        wan_pppcnct_info ppp;
    } info;
};

struct wan_lan_bind {
    uint32_t bound;
    uint32_t slot;
};

struct wan_index_triple {
    uint32_t WANDevice;
    uint32_t WANConnectionDevice;
    uint32_t WANXxConnection;
};

struct wan_voip_bind {
    wan_index_triple VoipSignal;
    wan_index_triple VoipMedia;
};

struct wan_cnct_counter {
    int32_t routed;
    int32_t bridged;
    int32_t tr069;
    int32_t voip;
    int32_t internet;
    int32_t other;
};

// Slot N (1 to 17); nullptr for any other N.
wan_mcb* wan_mcb_get(int N);
// Slot N when it exists and holds a configuration; else nullptr with the
// error for the caller in *code (bad index, not configured).
wan_mcb* wan_mcb_get_valid(int N, uint32_t* code);
wan_lan_bind* wan_lan_bind_get(int port);  // port 1 to 8
wan_cnct_counter* wan_counter_get();
wan_voip_bind* wan_voip_bind_get();
uint32_t* wan_enabled_for_internet();
uint8_t* wan_pon_mac();  // 6 bytes

// Start-up: every slot empty, every port unbound, every counter 0. The VoIP
// binding and EnabledForInternet keep their start values (0 and 1).
void wan_state_clear();

bool wan_slot_in_range(int N);

uint32_t wan_valid_get(int N);
uint32_t wan_done_get(int N);
int wan_if_get(int N, char* dst);
int wan_if_get_ppp(int N, char* dst);
int wan_vid_get(int N, uint16_t* vid);
int wan_svcmap_get(int N, uint32_t* svc);
int wan_cnct_num_get();
int wan_cnct_info_get(int N, wan_cnct_info* info);
int wan_bind_lan_interface_tst(int N, uint32_t mask);
int wan_bind_lan_interface(int N, uint32_t mask);

// kind 0: cfg is a wan_ipcnct_cfg; any other kind: a wan_pppcnct_cfg.
uint32_t wan_cnct_svc_tst(int kind, const void* cfg);
uint32_t wan_cnct_counter_tst(int kind, const void* cfg);
uint32_t wan_cnct_counter_inc(int kind, const void* cfg);
uint32_t wan_cnct_counter_dec(int kind, const void* cfg);

int wan_hwaddr_valid(const uint8_t* mac);
void wan_mcb_dump(int N);

// ServiceList classes.
bool wan_svc_is_tr069(uint32_t svc);    // 1, 3, 5, 7
bool wan_svc_is_voip(uint32_t svc);     // 4, 5, 6, 7
bool wan_svc_is_internet(uint32_t svc); // 2, 3, 6, 7

#endif
