#ifndef ZN_MANAGEMENT_SRC_KELTO_API_WAN_APPLY_H
#define ZN_MANAGEMENT_SRC_KELTO_API_WAN_APPLY_H

#include <cstdint>

#include "management/src/kelto_api.h"
#include "management/src/kelto_api_wan.h"

// When WAN IP and PPP configuration changes go live. While the unit is being
// provisioned, a change goes to the stored database only and its connection
// joins a pending list; the lists go live together when the CWMP side sets
// the user-information result to 1. The web front end announces a change
// that must go live at once (message 62). State of the process, in memory
// only, touched on the program's one thread.

constexpr uint32_t KELTO_WAN_PENDING_MAX = 12;

// The web-set flag: 1 makes the next IP or PPP configuration set go live.
extern int32_t kelto_api_service;
// The CWMP service flag: the result value of a user-information set, for
// the length of that request.
extern int32_t kelto_api_comserv;
// num[0]: IP pending entries, num[1]: PPP pending entries.
extern uint32_t num[2];
extern kelto_index_triple kelto_wan_pending_ip[KELTO_WAN_PENDING_MAX];
extern kelto_index_triple kelto_wan_pending_ppp[KELTO_WAN_PENDING_MAX];

// Adds the triple to the IP (ppp false) or PPP list unless it is listed.
// False when the list is full and the triple new: the change stays in the
// stored database only, and the restore (message 73) brings it live.
bool kelto_wan_pending_add(bool ppp, const kelto_index_triple& triple);

// Message 62, one-way.
void cwmp_api_update_web_set_wan_signal(int32_t value);
// Writes every pending change live from the stored database and empties
// both lists; the result of the last midware call, 0 when none was made.
kelto_api_ret_code kelto_api_cwmp_update_wan();
// Message 73, one-way: re-applies every saved IP (110) or PPP (115)
// connection live from the stored database.
void kelto_api_restore_wan_cfg(uint32_t table_id);

// Back to the state at start (tests).
void kelto_wan_apply_reset();

#endif
