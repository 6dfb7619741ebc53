/*
 * Implements the service, capability-codec and profile calls of the voice API on top of the
 * generic table helpers. Each call builds a key array from its arguments, parent key first, and
 * passes it with one table or a table list to voipGet, voipSet, voipList, voipInsertRows or
 * voipRemoveRows, whose code it returns. An add call first asks voipFreeIndex for an unused index
 * under the parent keys. It then inserts the rows under the parent keys plus that index, and only
 * after that writes the index out. A delete call removes the same table list under the caller's
 * keys.
 */
#include "management/src/kelto_api_voip.h"

#include "management/src/kelto_handler.h"
#include "management/src/kelto_voip_tables.h"

namespace {

// Upper values passed to voipFreeIndex by the add calls: 1 for services and profiles, 15 for
// capability codecs.
constexpr uint32_t SERVICE_LAST = 1;
constexpr uint32_t PROFILE_LAST = 1;
constexpr uint32_t CAPABILITY_CODEC_LAST = 15;
// Entry count given to voipList for the codec listing, matching the 17-entry arrays the header
// asks of the caller; the service and profile listings pass 1 instead.
constexpr uint32_t CAPABILITY_CODEC_LIST = 17;

// The rows a service and a profile consist of, in the order they are made
// and removed.
constexpr const VoipTable* SERVICE_TABLES[] = {&VOIP_SERVICE, &VOIP_CAPABILITIES};
// A profile is these eight tables, keyed by service then profile. Add and delete both walk this
// list, so a table put here is created with every new profile and removed with it.
constexpr const VoipTable* PROFILE_TABLES[] = {&VOIP_PROFILE, &VOIP_PROFILE_SIP,     &VOIP_RTP,
                                              &VOIP_NUMBERING_PLAN, &VOIP_FAX_T38, &VOIP_G711FAX,
                                              &VOIP_IAD_DIAGNOSTICS, &VOIP_PROFILE_H248};

}  // namespace

kelto_api_ret_code kelto_api_get_service_info(uint32_t service, kelto_voip_service_info* out, uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d]\r\n", service);
    const uint32_t keys[] = {service};
    // The helper's code goes straight back; this function adds no EXIT trace on either outcome.
    return voipGet(__func__, VOIP_SERVICE, keys, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_all_service_index(uint32_t* services, uint32_t* count)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    uint32_t* const arrays[] = {services};
    // A single key array, since a service has no parent key; both the per-entry and the count
    // trace formats are handed to the helper.
    return voipList(__func__, VOIP_SERVICE, 1, arrays, count, "EXIT service_id[%d]\r\n", "EXIT serviceNum[%d]\r\n");
}

kelto_api_ret_code kelto_api_add_service_info(uint32_t* service)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    // No parent keys are passed because a service is top-level. A 0 back is treated as no free
    // index: the call fails with KELTO_API_ERR_GENERAL and *service is not written.
    uint32_t index = voipFreeIndex(VOIP_SERVICE, {}, 1, SERVICE_LAST);
    if (index == 0) {
        return kelto_api_return(KELTO_API_ERR_GENERAL);
    }
    const uint32_t keys[] = {index};
    // The service row and its capabilities row are both made under the new index. On a nonzero
    // code that code is returned and *service stays unwritten.
    kelto_api_ret_code ret = voipInsertRows(__func__, SERVICE_TABLES, keys);
    if (ret != 0) {
        return ret;
    }
    *service = index;
    KELTO_VOIP_TRACE(__func__, "EXIT service[%d]\r\n", index);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_delete_service_info(uint32_t service)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d]\r\n", service);
    const uint32_t keys[] = {service};
    // A failing code is returned without the EXIT trace, so the trace only marks a complete
    // removal.
    kelto_api_ret_code ret = voipRemoveRows(__func__, SERVICE_TABLES, keys);
    if (ret != 0) {
        return ret;
    }
    KELTO_VOIP_TRACE(__func__, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_service_capabilities(uint32_t service, kelto_voip_capabilities* out, uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d]\r\n", service);
    const uint32_t keys[] = {service};
    return voipGet(__func__, VOIP_CAPABILITIES, keys, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_service_capabilities_codecs(uint32_t service, uint32_t codec,
                                                             kelto_voip_capabilities_codec* out, uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],CodecId[%d]\r\n", service, codec);
    // Codec rows are keyed service first, then codec, the same order the add call uses for the
    // rows it makes.
    const uint32_t keys[] = {service, codec};
    return voipGet(__func__, VOIP_CAPABILITY_CODECS, keys, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_all_service_capabilities_codecs_index(uint32_t* services, uint32_t* codecs,
                                                                       uint32_t* count)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    uint32_t* const arrays[] = {services, codecs};
    // No per-entry trace format here; only the count is traced.
    return voipList(__func__, VOIP_CAPABILITY_CODECS, CAPABILITY_CODEC_LIST, arrays, count, nullptr,
                    "EXIT entry number[%d]\r\n");
}

kelto_api_ret_code kelto_api_add_service_capabilities_codecs(uint32_t service, uint32_t* codec)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d]\r\n", service);
    const uint32_t keys[] = {service};
    // The search is scoped by the service key. A 0 back is handled as a full codec table, as the
    // trace says, and nothing is inserted.
    uint32_t index = voipFreeIndex(VOIP_CAPABILITY_CODECS, keys, 1, CAPABILITY_CODEC_LAST);
    if (index == 0) {
        KELTO_VOIP_TRACE(__func__, "EXIT Table[MIDWARE_TABLE_VOICESERVICE_CAPABILITIES_CODECS] is full\r\n");
        return kelto_api_return(KELTO_API_ERR_GENERAL);
    }
    const uint32_t rowKeys[] = {service, index};
    // A one-element table list, because a codec entry is a single row and is not part of
    // SERVICE_TABLES.
    const VoipTable* const tables[] = {&VOIP_CAPABILITY_CODECS};
    kelto_api_ret_code ret = voipInsertRows(__func__, tables, rowKeys);
    if (ret != 0) {
        return ret;
    }
    *codec = index;
    KELTO_VOIP_TRACE(__func__, "EXIT CodecId[%d]\r\n", index);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_delete_service_capabilities_codecs(uint32_t service, uint32_t codec)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],CodecId[%d]\r\n", service, codec);
    const uint32_t keys[] = {service, codec};
    const VoipTable* const tables[] = {&VOIP_CAPABILITY_CODECS};
    kelto_api_ret_code ret = voipRemoveRows(__func__, tables, keys);
    if (ret != 0) {
        return ret;
    }
    KELTO_VOIP_TRACE(__func__, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_service_profile(uint32_t service, uint32_t profile, kelto_voip_profile* out,
                                                 uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    const uint32_t keys[] = {service, profile};
    return voipGet(__func__, VOIP_PROFILE, keys, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_all_service_profile_index(uint32_t* services, uint32_t* profiles, uint32_t* count)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    uint32_t* const arrays[] = {services, profiles};
    return voipList(__func__, VOIP_PROFILE, 1, arrays, count, "EXIT service_id[%d],profile_id[%d]\r\n",
                    "EXIT EntryNum[%d]\r\n");
}

kelto_api_ret_code kelto_api_set_service_profile(uint32_t service, uint32_t profile, const kelto_voip_profile* in,
                                                 uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\n", service, profile);
    const uint32_t keys[] = {service, profile};
    // The bitmap goes to voipSet unchanged; this function does not check it.
    return voipSet(__func__, VOIP_PROFILE, keys, in, bitmap, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_add_service_profile(uint32_t service, uint32_t* profile)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d]\r\n", service);
    const uint32_t keys[] = {service};
    // The profile index is sought under the service key, with the same upper value as services.
    uint32_t index = voipFreeIndex(VOIP_PROFILE, keys, 1, PROFILE_LAST);
    if (index == 0) {
        KELTO_VOIP_TRACE(__func__, "EXIT Table[MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE] is full!\r\n");
        return kelto_api_return(KELTO_API_ERR_GENERAL);
    }
    const uint32_t rowKeys[] = {service, index};
    // All eight profile tables get a row keyed {service, index}; *profile is written only once
    // this returns 0.
    kelto_api_ret_code ret = voipInsertRows(__func__, PROFILE_TABLES, rowKeys);
    if (ret != 0) {
        return ret;
    }
    *profile = index;
    KELTO_VOIP_TRACE(__func__, "EXIT profile  id[%d]", index);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_delete_service_profile(uint32_t service, uint32_t profile)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    const uint32_t keys[] = {service, profile};
    // Removes the same eight tables the add call made, under the caller's service and profile.
    kelto_api_ret_code ret = voipRemoveRows(__func__, PROFILE_TABLES, keys);
    if (ret != 0) {
        return ret;
    }
    KELTO_VOIP_TRACE(__func__, "EXIT \r\n");
    return kelto_api_return(0);
}

// Returns 0 directly rather than through kelto_api_return as every other call here does, and
// writes no trace.
kelto_api_ret_code kelto_api_voip_noop(uint32_t)
{
    return 0;
}
