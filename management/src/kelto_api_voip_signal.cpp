/*
 * Exposes get and set calls for VoIP SIP and H.248 settings at two levels, per profile and per
 * line. Each call is a thin wrapper that traces its input and forwards to voipGet or voipSet with
 * a table id and a key array. Profile calls key on service then profile, and line calls add the
 * line as a third key. Getters write an EXIT trace only when the call returns 0, and setters
 * return the voipSet result directly.
 */
#include "management/src/kelto_api_voip.h"

#include "management/src/kelto_handler.h"
#include "management/src/kelto_voip_tables.h"

kelto_api_ret_code kelto_api_get_service_profile_sip_cfg(uint32_t service, uint32_t profile, kelto_voip_sip_cfg* out,
                                                         uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN servece[%d],profile[%d]\r\n", service, profile);
    // Key order is service, then profile; the line calls below append line as the third key.
    const uint32_t keys[] = {service, profile};
    // Profile getters pass VoipTrace::fields; the line getters pass VoipTrace::none and write
    // their own EXIT trace instead.
    kelto_api_ret_code ret = voipGet(__func__, VOIP_PROFILE_SIP, keys, out, VoipTrace::fields);
    // A nonzero code is returned as is, with no EXIT trace.
    if (ret == 0) {
        KELTO_VOIP_TRACE(__func__, "EXIT \n");
    }
    return ret;
}

kelto_api_ret_code kelto_api_set_service_profile_sip_cfg(uint32_t service, uint32_t profile,
                                                         const kelto_voip_sip_cfg* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    const uint32_t keys[] = {service, profile};
    // bitmap goes to voipSet unchanged along with the keys, and the voipSet result is the caller's
    // only sign of success.
    return voipSet(__func__, VOIP_PROFILE_SIP, keys, in, bitmap, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_service_profile_line_sip(uint32_t service, uint32_t profile, uint32_t line,
                                                          kelto_voip_line_sip* out)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d],line[%d]\r\n", service, profile, line);
    const uint32_t keys[] = {service, profile, line};
    kelto_api_ret_code ret = voipGet(__func__, VOIP_LINE_SIP, keys, out, VoipTrace::none);
    if (ret == 0) {
        // Three separate scratch buffers, one per printed text, because all three results feed the
        // same trace call and must stay alive and distinct until it formats.
        KeltoTraceText user;
        KeltoTraceText password;
        KeltoTraceText id;
        // keltoTraceSecret receives only its scratch buffer, never out->SIPUserPassword, so the
        // password value is not handed to the trace; keltoTraceText gets each field's full array
        // size from sizeof.
        KELTO_VOIP_TRACE(__func__,
                         "EXIT SIPUserName[%s],SIPUserPassword[%s],id[%s],line status[%d],register status[%d],"
                         "user status[%d],protocol[%d]\r\n",
                         keltoTraceText(&user, out->SIPUserName, sizeof out->SIPUserName), keltoTraceSecret(&password),
                         keltoTraceText(&id, out->id, sizeof out->id), out->line_status, out->registration_status,
                         out->user_status, out->protocol);
    }
    return ret;
}

kelto_api_ret_code kelto_api_set_service_profile_line_sip(uint32_t service, uint32_t profile, uint32_t line,
                                                          const kelto_voip_line_sip* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d],line[%d]\r\n", service, profile, line);
    const uint32_t keys[] = {service, profile, line};
    return voipSet(__func__, VOIP_LINE_SIP, keys, in, bitmap, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_service_profile_h248_cfg(uint32_t service, uint32_t profile,
                                                          kelto_voip_h248_cfg* out, uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    const uint32_t keys[] = {service, profile};
    kelto_api_ret_code ret = voipGet(__func__, VOIP_PROFILE_H248, keys, out, VoipTrace::fields);
    if (ret == 0) {
        KELTO_VOIP_TRACE(__func__, "EXIT \n");
    }
    return ret;
}

kelto_api_ret_code kelto_api_set_service_profile_h248_cfg(uint32_t service, uint32_t profile,
                                                          const kelto_voip_h248_cfg* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    const uint32_t keys[] = {service, profile};
    return voipSet(__func__, VOIP_PROFILE_H248, keys, in, bitmap, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_service_profile_line_h248(uint32_t service, uint32_t profile, uint32_t line,
                                                           kelto_voip_line_h248* out)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d],line[%d]\r\n", service, profile, line);
    const uint32_t keys[] = {service, profile, line};
    // The H.248 line getter passes VoipTrace::none and traces only a bare EXIT, so no line field
    // is handed to the log here.
    kelto_api_ret_code ret = voipGet(__func__, VOIP_LINE_H248, keys, out, VoipTrace::none);
    if (ret == 0) {
        KELTO_VOIP_TRACE(__func__, "EXIT \r\n");
    }
    return ret;
}

kelto_api_ret_code kelto_api_set_service_profile_line_h248(uint32_t service, uint32_t profile, uint32_t line,
                                                           const kelto_voip_line_h248* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d],line[%d]\r\n", service, profile, line);
    const uint32_t keys[] = {service, profile, line};
    return voipSet(__func__, VOIP_LINE_H248, keys, in, bitmap, VoipTrace::none);
}
