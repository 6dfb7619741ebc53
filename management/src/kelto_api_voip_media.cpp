/*
 * Reads and writes per-service/profile media settings: T.38 fax, numbering plan, IAD diagnostics,
 * RTP marking and G.711 fax. Every accessor keys its record by the pair service then profile and
 * delegates to voipGet or voipSet with the matching table. Getters take a trailing unnamed
 * parameter that they ignore. The RTP and G.711 fax setters log selected input fields before
 * writing, and their getters log the same fields after a successful read. The IAD diagnostic
 * setter alone goes through voipSetAll instead of a bitmap-driven write.
 */
#include "management/src/kelto_api_voip.h"

#include "management/src/kelto_handler.h"
#include "management/src/kelto_voip_tables.h"

kelto_api_ret_code kelto_api_get_service_profile_fax_t38(uint32_t service, uint32_t profile, kelto_voip_fax_t38* out,
                                                         uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    const uint32_t keys[] = {service, profile};
    // VoipTrace::fields lets the helper do the field logging, so no EXIT trace is written here.
    return voipGet(__func__, VOIP_FAX_T38, keys, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_set_service_profile_fax_t38(uint32_t service, uint32_t profile,
                                                         const kelto_voip_fax_t38* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    const uint32_t keys[] = {service, profile};
    return voipSet(__func__, VOIP_FAX_T38, keys, in, bitmap, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_service_profile_numberingplan(uint32_t service, uint32_t profile,
                                                               kelto_voip_numbering_plan* out, uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    const uint32_t keys[] = {service, profile};
    return voipGet(__func__, VOIP_NUMBERING_PLAN, keys, out, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_set_service_profile_numberingplan(uint32_t service, uint32_t profile,
                                                               const kelto_voip_numbering_plan* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    const uint32_t keys[] = {service, profile};
    return voipSet(__func__, VOIP_NUMBERING_PLAN, keys, in, bitmap, VoipTrace::fields);
}

kelto_api_ret_code kelto_api_get_service_profile_iad_diagnostic(uint32_t service, uint32_t profile,
                                                                kelto_voip_iad_diagnostic* out, uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    const uint32_t keys[] = {service, profile};
    // Passes VoipTrace::none because the four diagnostic fields are logged explicitly below, and
    // only when the read returns 0.
    kelto_api_ret_code ret = voipGet(__func__, VOIP_IAD_DIAGNOSTICS, keys, out, VoipTrace::none);
    if (ret == 0) {
        KELTO_VOIP_TRACE(__func__, "EXIT IADDiagnosticsState[%d],TestServe[%d],RegistResult[%d],Reason[%d]\r\n",
                         out->IADDiagnosticsState, out->TestServe, out->RegistResult, out->Reason);
    }
    return ret;
}

kelto_api_ret_code kelto_api_set_service_profile_iad_diagnostic(uint32_t service, uint32_t profile,
                                                                const kelto_voip_iad_diagnostic* in, uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN \r\n");
    const uint32_t keys[] = {service, profile};
    // The bitmap parameter is unnamed and unused. voipSetAll is called with no field mask.
    return voipSetAll(__func__, VOIP_IAD_DIAGNOSTICS, keys, in);
}

kelto_api_ret_code kelto_api_get_service_profile_rtp(uint32_t service, uint32_t profile, kelto_voip_rtp* out,
                                                     uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    const uint32_t keys[] = {service, profile};
    kelto_api_ret_code ret = voipGet(__func__, VOIP_RTP, keys, out, VoipTrace::none);
    if (ret == 0) {
        // The log label reads 802_1pMark, but the value comes from the member Mark_802_1p.
        KELTO_VOIP_TRACE(__func__, "EXIT VLANIDMark[%d],802_1pMark[%d],DSCPMark[%d]\r\n", out->VLANIDMark,
                         out->Mark_802_1p, out->DSCPMark);
    }
    return ret;
}

kelto_api_ret_code kelto_api_set_service_profile_rtp(uint32_t service, uint32_t profile, const kelto_voip_rtp* in,
                                                     uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    // This trace dereferences in before the write, so in must be non-null even when the bitmap
    // selects no RTP fields.
    KELTO_VOIP_TRACE(__func__, "IN VLANIDMark[%d],802_1pMark[%d],DSCPMark[%d]\r\n", in->VLANIDMark, in->Mark_802_1p,
                     in->DSCPMark);
    const uint32_t keys[] = {service, profile};
    return voipSet(__func__, VOIP_RTP, keys, in, bitmap, VoipTrace::none);
}

kelto_api_ret_code kelto_api_get_service_profile_g711fax(uint32_t service, uint32_t profile, kelto_voip_g711fax* out,
                                                         uint32_t)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    const uint32_t keys[] = {service, profile};
    kelto_api_ret_code ret = voipGet(__func__, VOIP_G711FAX, keys, out, VoipTrace::none);
    if (ret == 0) {
        KELTO_VOIP_TRACE(__func__, "EXIT Enable[%d],ControlType[%d]\r\n", out->Enable, out->ControlType);
    }
    return ret;
}

kelto_api_ret_code kelto_api_set_service_profile_g711fax(uint32_t service, uint32_t profile,
                                                         const kelto_voip_g711fax* in, uint32_t bitmap)
{
    KELTO_VOIP_TRACE(__func__, "IN service[%d],profile[%d]\r\n", service, profile);
    // As with RTP, in is read for logging before voipSet runs, so a null pointer is not tolerated.
    KELTO_VOIP_TRACE(__func__, "IN Enable[%d],ControlType[%d]\r\n", in->Enable, in->ControlType);
    const uint32_t keys[] = {service, profile};
    return voipSet(__func__, VOIP_G711FAX, keys, in, bitmap, VoipTrace::none);
}
