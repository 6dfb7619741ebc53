/*
 * Turns fixed-width fields, MAC addresses and secrets into trace texts held in a KeltoTraceText
 * that the caller supplies.
 */
#include "management/src/kelto_handler.h"

#include <cstdio>

const char* keltoTraceText(KeltoTraceText* out, const void* field, size_t width)
{
    // Offset 0 makes the passed pointer itself the field's start for kelto_trace_field.
    KeltoField text{"", 0, static_cast<uint16_t>(width), KeltoFieldKind::text, false};
    return kelto_trace_field(out, text, static_cast<const uint8_t*>(field));
}

const char* keltoTraceSecret(KeltoTraceText* out)
{
    std::snprintf(out->text, sizeof out->text, "%s", KELTO_TRACE_SECRET);
    return out->text;
}

const char* keltoTraceMac(KeltoTraceText* out, const uint8_t* mac)
{
    // mac must point at six readable bytes.
    std::snprintf(out->text, sizeof out->text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    return out->text;
}
