/*
 * Reads and writes the VoIP physical-interface, interface-test, status, server-management,
 * protocol, volume and advanced-configuration records. Each accessor packs its key values into a
 * small array and hands it, with the matching table descriptor, to the shared voipGet, voipSet or
 * voipList helpers. Per-interface records are keyed by service first and phy id second. The status
 * record takes its one key from the caller's own structure, and the remaining records pass no keys
 * at all. The explicit EXIT traces run only after a zero return, so field values are logged only
 * from a buffer the read has filled.
 */
#include "management/src/kelto_api_voip.h"

#include "management/src/kelto_handler.h"
#include "management/src/kelto_voip_tables.h"

namespace {

// Fills the same voipList argument that the codec index listing sets from the live midware row
// count.
constexpr uint32_t PHYINTERFACE_LIST = 2;

}  // namespace

// The trailing unnamed parameter is accepted and ignored. The record is looked up by the pair
// service then phy_id.
kelto_api_ret_code kelto_api_get_service_phyinterface(uint32_t service, uint32_t phy_id,
                                                      kelto_voip_phyinterface* out, uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],phyIngerface[%d]\r\n", service, phy_id);
    const uint32_t keys[] = {service, phy_id};
    // Passes VoipTrace::none because this function logs its own EXIT line with the interface id
    // after a successful read.
    kelto_api_ret_code ret = voipGet(__func__, VOIP_PHYINTERFACE, keys, out, VoipTrace::none);
    if (ret == 0) {
        KELTO_VOIP_TRACE(__func__, "EXIT interfaceid[%d]\r\n", out->interfaceid);
    }
    return ret;
}

kelto_api_ret_code kelto_api_set_service_phyinterface(uint32_t service, uint32_t phy_id,
                                                      const kelto_voip_phyinterface* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],phy_id[%d]\r\n", service, phy_id);
    const uint32_t keys[] = {service, phy_id};
    return voipSet(__func__, VOIP_PHYINTERFACE, keys, in, bitmap, VoipTrace::none);
}

// The arrays are parallel, so services[i] and phy_ids[i] together form one row key, in the same
// order as the get/set keys. The nullptr per-row format means no line is logged for each row, only
// the entry count.
kelto_api_ret_code kelto_api_get_all_service_phyinterface_index(uint32_t* services, uint32_t* phy_ids,
                                                                uint32_t* count)
{
    KELTO_VOIP_TRACE(__func__, "IN\r\n");
    uint32_t* const arrays[] = {services, phy_ids};
    return voipList(__func__, VOIP_PHYINTERFACE, PHYINTERFACE_LIST, arrays, count, nullptr,
                    "EXIT entry number[%d]\r\n", true);
}

// Uses the same service/phy_id key pair as the interface record, but reads the separate test
// table.
kelto_api_ret_code kelto_api_get_service_phyinterface_test(uint32_t service, uint32_t phy_id,
                                                           kelto_voip_phyinterface_test* out, uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    const uint32_t keys[] = {service, phy_id};
    kelto_api_ret_code ret = voipGet(__func__, VOIP_PHYINTERFACE_TESTS, keys, out, VoipTrace::none);
    if (ret == 0) {
        KELTO_VOIP_TRACE(__func__, "EXIT PhoneConnectivity[%d],TestState[%d]\r\n", out->PhoneConnectivity,
                         out->TestState);
    }
    return ret;
}

kelto_api_ret_code kelto_api_set_service_phyinterface_test(uint32_t service, uint32_t phy_id,
                                                           const kelto_voip_phyinterface_test* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    const uint32_t keys[] = {service, phy_id};
    return voipSet(__func__, VOIP_PHYINTERFACE_TESTS, keys, in, bitmap, VoipTrace::none);
}

kelto_api_ret_code kelto_api_get_sip_h248_status_info(kelto_voip_status* inout)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    // The caller must fill inout->key before the call. It is copied out here because voipGet then
    // writes the row into the same structure.
    const uint32_t keys[] = {inout->key};
    kelto_api_ret_code ret = voipGet(__func__, VOIP_STATUS, keys, inout, VoipTrace::none);
    if (ret == 0) {
        KELTO_VOIP_TRACE(__func__, "EXIT \r\n");
    }
    return ret;
}

// Does nothing and always reports success. Status values passed here never reach the table.
kelto_api_ret_code kelto_api_set_sip_h248_status_info(const kelto_voip_status*)
{
    return 0;
}

kelto_api_ret_code kelto_api_get_sip_h248_servermanagement(kelto_voip_servermanagement* out)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    // The empty brace list passes no keys, because server management is a single record with no
    // index. VoipTrace::fields leaves the field logging to the helper.
    kelto_api_ret_code ret = voipGet(__func__, VOIP_SERVER_MANAGEMENT, {}, out, VoipTrace::fields);
    if (ret == 0) {
        KELTO_VOIP_TRACE(__func__, "EXIT \r\n");
    }
    return ret;
}

kelto_api_ret_code kelto_api_set_sip_h248_servermanagement(const kelto_voip_servermanagement* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    return voipSet(__func__, VOIP_SERVER_MANAGEMENT, {}, in, bitmap, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_sip_h248_protocol_cfg(kelto_voip_protocol_cfg* out)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    // Returns the helper's code unchanged and adds no EXIT trace of its own.
    return voipGet(__func__, VOIP_PROTOCOL, {}, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_set_sip_h248_protocol_cfg(const kelto_voip_protocol_cfg* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    return voipSet(__func__, VOIP_PROTOCOL, {}, in, bitmap, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_sip_h248_volume(kelto_voip_volume* out)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    return voipGet(__func__, VOIP_VOLUME, {}, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_set_sip_h248_volume(const kelto_voip_volume* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    return voipSet(__func__, VOIP_VOLUME, {}, in, bitmap, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_sip_h248_advanced_cfg(kelto_voip_advanced_cfg* out)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    return voipGet(__func__, VOIP_ADVANCED, {}, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_set_sip_h248_advanced_cfg(const kelto_voip_advanced_cfg* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    return voipSet(__func__, VOIP_ADVANCED, {}, in, bitmap, VoipTrace::fields);
}
