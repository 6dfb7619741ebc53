/*
 * Declares the voice service converters that the CWMP agent calls. Each get converter fills a
 * writable entry and takes an int32_t argument, each set converter reads a const entry together
 * with the bitmap, and each list converter fills one output area; every one returns int32_t. They
 * fall into three groups: objects addressed with a table id, unit-wide objects with none, and
 * instance-key lists. The service, line statistics, both capability objects and the status object
 * have a get converter only; every other object has a matching get and set pair.
 */
#ifndef ZN_MANAGEMENT_SRC_KELTO_CWMP_CONVERT_VOIP_H
#define ZN_MANAGEMENT_SRC_KELTO_CWMP_CONVERT_VOIP_H

#include <cstdint>

// Converters of the voice service objects, in the converter family of
// kelto_cwmp_convert.h. The profile, line, capability and interface
// objects take the table id first and do not use it; every set converter
// hands the agent's bitmap to its handler as it came and gives the
// handler's result.

int32_t kelto_cwmp_get_voip_service(uint32_t table_id, uint8_t* entry, int32_t arg);
// Because the set side's entry is const, a set converter can only read the record it is handed;
// unlike a get converter, it cannot write values or keys back to the agent through it.
int32_t kelto_cwmp_get_voip_profile_sip(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_profile_sip(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_line_sip(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_line_sip(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_fax_t38(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_fax_t38(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_numberingplan(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_numberingplan(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_line(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_line(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_codec_list(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_codec_list(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_processing(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_processing(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_iad_diagnostic(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_iad_diagnostic(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
// No set converter is declared for line statistics, so this family gives the agent no way to write
// them.
int32_t kelto_cwmp_get_voip_line_stats(uint32_t table_id, uint8_t* entry, int32_t arg);
// The capability objects are read-only in the same way.
int32_t kelto_cwmp_get_voip_capabilities(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_voip_capabilities_codec(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_voip_profile(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_profile(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_rtp(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_rtp(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_g711fax(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_g711fax(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_h248(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_h248(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_line_h248(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_line_h248(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_phyinterface(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_phyinterface(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_phyinterface_test(uint32_t table_id, uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_phyinterface_test(uint32_t table_id, const uint8_t* entry, uint32_t bitmap);

// Status and the unit-wide voice settings: no table id.
int32_t kelto_cwmp_get_voip_status(uint8_t* entry, int32_t arg);
// With no table id to choose a row, each of these pairs reads or writes a single record.
int32_t kelto_cwmp_get_voip_servermanagement(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_servermanagement(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_protocol(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_protocol(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_volume(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_volume(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_get_voip_advanced(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_set_voip_advanced(const uint8_t* entry, uint32_t bitmap);

// Keys of each instance from the start of the 4096-byte list area.
int32_t kelto_cwmp_list_voip_lines(uint8_t* out);
// None of the list converters takes a capacity, so the caller must hand each one the whole
// 4096-byte area; the int32_t result is the only other thing returned.
int32_t kelto_cwmp_list_voip_codec_list(uint8_t* out);
int32_t kelto_cwmp_list_voip_capabilities_codecs(uint8_t* out);
int32_t kelto_cwmp_list_voip_profiles(uint8_t* out);
int32_t kelto_cwmp_list_voip_phyinterfaces(uint8_t* out);

#endif
