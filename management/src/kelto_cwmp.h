#ifndef ZN_MANAGEMENT_SRC_KELTO_CWMP_H
#define ZN_MANAGEMENT_SRC_KELTO_CWMP_H

#include <cstdint>

// The CWMP agent's access by table id (messages 60, 61, 63-66): each table
// id routes a request to its converter, answers 0 at once where the object
// has nothing to do, or refuses the id ("invalid table id [<id>]" on
// standard output, -17001). After a successful set the CWMP agent learns
// which table changed. The voice objects (74-97), the TR-069 parameters
// (72) and the telecom account (144) are refused until their converters are
// in the table.

int32_t cwmp_api_get_entry_para_info(uint32_t table_id, int32_t arg, uint8_t* entry, uint32_t len);
int32_t cwmp_api_set_entry_para_info(uint32_t table_id, uint32_t bitmap, const uint8_t* entry, uint32_t len);
int32_t cwmp_api_add_entry(uint32_t table_id, uint8_t* entry, uint32_t len);
int32_t cwmp_api_delete_entry(uint32_t table_id, uint8_t* entry, uint32_t len);
int32_t cwmp_api_delete_entry_from_db(uint32_t table_id, uint8_t* entry, uint32_t len);
// out: the 4096-byte instance area of the reply.
int32_t cwmp_api_get_instance_list(uint32_t table_id, uint8_t* out, int32_t arg);

#endif
