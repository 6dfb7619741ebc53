#ifndef ZN_MANAGEMENT_SRC_KELTO_TRACE_H
#define ZN_MANAGEMENT_SRC_KELTO_TRACE_H

#include <cstddef>
#include <cstdint>

#include "management/src/kelto_messages.h"

// Field values for the handlers' trace lines, taken from the message layouts
// so that a field marked secret shows as "******" whatever a handler's
// format asks for. Replies keep the real values.

constexpr size_t KELTO_TRACE_TEXT_MAX = 160;
constexpr const char* KELTO_TRACE_SECRET = "******";

struct KeltoTraceText {
    char text[KELTO_TRACE_TEXT_MAX];
};

// The field's value as trace text, in out: numbers in decimal, texts up to
// their terminator but never past the field's end (unprintable bytes as
// '.'), other bytes in hex; long values are cut with "...".
const char* kelto_trace_field(KeltoTraceText* out, const KeltoField& field, const uint8_t* base);

// The same for a field named in the request (reply false) or the reply
// (reply true) layout of message id; "?" when there is no such field.
const char* kelto_trace_message_field(KeltoTraceText* out, int32_t id, bool reply, const char* name,
                                      const uint8_t* base);

#endif
