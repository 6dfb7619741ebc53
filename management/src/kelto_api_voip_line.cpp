/*
 * Manages VoIP lines under a service/profile pair, and the codec entries under each line. Adding a
 * line takes the first free line index and inserts one row, keyed by service, profile and index,
 * into each of the five tables in LINE_TABLES. Deleting a line removes the rows from that same
 * set. Codec entries follow the same pattern, with a fourth key and only the codec table. The
 * index listings fill caller-supplied parallel arrays, one array per key position.
 */
#include "management/src/kelto_api_voip.h"

#include "management/src/kelto_handler.h"
#include "management/src/kelto_voip_tables.h"
#include "platform/midware/midware.h"

namespace {

// Highest line index voipFreeIndex may return, searched from 1. It is also passed to voipList for
// the line index listing.
constexpr uint32_t LINE_LAST = 2;
// Highest codec entry index that can be allocated within one line, searched from 1.
constexpr uint32_t CODEC_ENTRY_LAST = 15;

// The rows a line consists of, in the order they are made and removed.
constexpr const VoipTable* LINE_TABLES[] = {&VOIP_LINE, &VOIP_LINE_SIP, &VOIP_LINE_PROCESSING, &VOIP_LINE_STATS,
                                           &VOIP_LINE_H248};
// Codec entries occupy a single table, so adding or removing one touches one row.
constexpr const VoipTable* CODEC_TABLES[] = {&VOIP_LINE_CODEC};

}  // namespace

kelto_api_ret_code kelto_api_get_service_profile_line_info(uint32_t service, uint32_t profile, uint32_t line,
                                                           kelto_voip_line_info* out)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d],line[%d]\r\n", service, profile, line);
    const uint32_t keys[] = {service, profile, line};
    return voipGet(__func__, VOIP_LINE, keys, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_set_service_profile_line_info(uint32_t service, uint32_t profile, uint32_t line,
                                                           const kelto_voip_line_info* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d],line[%d]\r\n", service, profile, line);
    const uint32_t keys[] = {service, profile, line};
    return voipSet(__func__, VOIP_LINE, keys, in, bitmap, VoipTrace::fields);
}

// Fills services[i], profiles[i] and lines[i] as one key per row. The per-row format makes each
// row traced as it is listed.
kelto_api_ret_code kelto_api_get_all_service_profile_line_index(uint32_t* services, uint32_t* profiles,
                                                                uint32_t* lines, uint32_t* count)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    uint32_t* const arrays[] = {services, profiles, lines};
    return voipList(__func__, VOIP_LINE, LINE_LAST, arrays, count, "EXIT service[%d],profile[%d],line[%d]\r\n",
                    "EXIT EntryNum[%d]\r\n");
}

kelto_api_ret_code kelto_api_add_service_profile_line(uint32_t service, uint32_t profile, uint32_t* line)
{
    KELTO_VOIP_TRACE(__func__, "IN sercice[%d],profile[%d]\r\n", service, profile);
    const uint32_t keys[] = {service, profile};
    // Searches for an unused line index under this service/profile. A return of 0 means none is
    // free, and the call then fails with -1 without inserting anything.
    uint32_t index = voipFreeIndex(VOIP_LINE, keys, 1, LINE_LAST);
    if (index == 0) {
        return kelto_api_return(-1);
    }
    const uint32_t rowKeys[] = {service, profile, index};
    // Inserts one row into every table of LINE_TABLES, all under the same three keys, so the
    // voice-processing and stats getters work for the new line.
    kelto_api_ret_code ret = voipInsertRows(__func__, LINE_TABLES, rowKeys);
    if (ret != 0) {
        return ret;
    }
    *line = index;
    KELTO_VOIP_TRACE(__func__, "EXIT line id[%d]\r\n", index);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_delete_service_profile_line(uint32_t service, uint32_t profile, uint32_t line)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d],line[%d]\r\n", service, profile, line);
    const uint32_t keys[] = {service, profile, line};
    // Removes the rows from the same LINE_TABLES set that the add created. A failure code is
    // returned as is, without the EXIT trace.
    kelto_api_ret_code ret = voipRemoveRows(__func__, LINE_TABLES, keys);
    if (ret != 0) {
        return ret;
    }
    KELTO_VOIP_TRACE(__func__, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_service_profile_line_codec_list(uint32_t service, uint32_t profile, uint32_t line,
                                                                 uint32_t entry, kelto_voip_line_codec* out)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    const uint32_t keys[] = {service, profile, line, entry};
    return voipGet(__func__, VOIP_LINE_CODEC, keys, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_set_service_profile_line_codec_list(uint32_t service, uint32_t profile, uint32_t line,
                                                                 uint32_t entry, const kelto_voip_line_codec* in,
                                                                 uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d],line[%d],list[%d]\r\n", service, profile, line, entry);
    const uint32_t keys[] = {service, profile, line, entry};
    return voipSet(__func__, VOIP_LINE_CODEC, keys, in, bitmap, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_all_service_profile_line_codec_list_index(uint32_t* services, uint32_t* profiles,
                                                                           uint32_t* lines, uint32_t* entries,
                                                                           uint32_t* count)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    uint32_t rows = 0;
    // Asks midware how many codec rows exist. That count, rather than a constant, bounds the
    // listing below.
    if (midware_get_entry_count(VOIP_LINE_CODEC.id, &rows) == -1) {
        KELTO_VOIP_TRACE_ERROR(__func__, "@Failed to midware_get_entry_count.\r\n");
        return kelto_api_return(KELTO_API_ERR_GENERAL);
    }
    // An empty codec table is reported as -1, not as a successful listing with a count of zero.
    if (rows == 0) {
        KELTO_VOIP_TRACE_ERROR(__func__, "IN entry_num is 0.\r\n");
        return kelto_api_return(-1);
    }
    // entries is the fourth parallel array, holding the codec index within each (service, profile,
    // line).
    uint32_t* const arrays[] = {services, profiles, lines, entries};
    return voipList(__func__, VOIP_LINE_CODEC, rows, arrays, count, nullptr, "EXIT entry number[%d]\r\n");
}

kelto_api_ret_code kelto_api_add_service_profile_line_codec_list(uint32_t service, uint32_t profile, uint32_t line,
                                                                 uint32_t* entry)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    const uint32_t keys[] = {service, profile, line};
    // Codec indices run from 1 to CODEC_ENTRY_LAST within each line. For example, if entries 1 and
    // 2 exist, the search would return 3, and 0 again means the line is full.
    uint32_t index = voipFreeIndex(VOIP_LINE_CODEC, keys, 1, CODEC_ENTRY_LAST);
    if (index == 0) {
        return kelto_api_return(-1);
    }
    const uint32_t rowKeys[] = {service, profile, line, index};
    kelto_api_ret_code ret = voipInsertRows(__func__, CODEC_TABLES, rowKeys);
    // *entry is set only when the insert succeeds. Unlike the line add, both the success and
    // failure paths go through kelto_api_return.
    if (ret == 0) {
        *entry = index;
        KELTO_VOIP_TRACE(__func__, "IN CodeList[%d]\r\n", index);
    }
    return kelto_api_return(ret);
}

kelto_api_ret_code kelto_api_delete_service_profile_line_codec_list(uint32_t service, uint32_t profile,
                                                                    uint32_t line, uint32_t entry)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d],line[%d],list[%d]\r\n", service, profile, line, entry);
    const uint32_t keys[] = {service, profile, line, entry};
    // Removes only the codec row. The line's own rows stay in place.
    kelto_api_ret_code ret = voipRemoveRows(__func__, CODEC_TABLES, keys);
    if (ret != 0) {
        return ret;
    }
    KELTO_VOIP_TRACE(__func__, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_service_profile_line_voice_processing(uint32_t service, uint32_t profile,
                                                                       uint32_t line,
                                                                       kelto_voip_line_voice_processing* out)
{
    // This row is created with the line itself, since VOIP_LINE_PROCESSING is in LINE_TABLES.
    KELTO_VOIP_TRACE(__func__, "IN sercice[%d],profile[%d],line[%d]\r\n", service, profile, line);
    const uint32_t keys[] = {service, profile, line};
    return voipGet(__func__, VOIP_LINE_PROCESSING, keys, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_set_service_profile_line_voice_processing(uint32_t service, uint32_t profile,
                                                                       uint32_t line,
                                                                       const kelto_voip_line_voice_processing* in,
                                                                       uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN sercice[%d],profile[%d],line[%d]\r\n", service, profile, line);
    const uint32_t keys[] = {service, profile, line};
    return voipSet(__func__, VOIP_LINE_PROCESSING, keys, in, bitmap, VoipTrace::fields);
}

// Only a getter exists here. The stats row is added and removed together with its line through
// LINE_TABLES.
kelto_api_ret_code kelto_api_get_service_profile_line_stats(uint32_t service, uint32_t profile, uint32_t line,
                                                            kelto_voip_line_stats* out)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    const uint32_t keys[] = {service, profile, line};
    return voipGet(__func__, VOIP_LINE_STATS, keys, out, VoipTrace::fields);
}
