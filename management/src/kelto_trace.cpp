/*
 * Renders one message field as printable trace text in a caller-owned KeltoTraceText. Secret
 * fields become KELTO_TRACE_SECRET before their bytes are read, and numbers are printed from
 * keltoFieldLoad. Text and byte fields are built piece by piece through append, which reserves
 * room for the cut mark. kelto_trace_message_field finds the field by message id and name, then
 * hands it to kelto_trace_field.
 */
#include "management/src/kelto_trace.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* CUT = "...";

// Appends while there is room for the cut mark; false once it had to cut.
bool append(KeltoTraceText* out, size_t* used, const char* piece, size_t n)
{
    // Room keeps one byte for the terminator and three for CUT: with the 160-byte buffer and used
    // 0, pieces may fill 156 bytes before anything is cut.
    size_t room = KELTO_TRACE_TEXT_MAX - 1 - std::strlen(CUT) - *used;
    if (n > room) {
        std::memcpy(out->text + *used, piece, room);
        *used += room;
        // Copies CUT together with its terminator, so the text ends in "..." right after the kept
        // bytes.
        std::memcpy(out->text + *used, CUT, std::strlen(CUT) + 1);
        return false;
    }
    std::memcpy(out->text + *used, piece, n);
    *used += n;
    out->text[*used] = '\0';
    return true;
}

}  // namespace

const char* kelto_trace_field(KeltoTraceText* out, const KeltoField& field, const uint8_t* base)
{
    out->text[0] = '\0';
    // The secret check comes before base is touched, so the field's bytes are never formatted.
    if (field.secret) {
        std::snprintf(out->text, sizeof out->text, "%s", KELTO_TRACE_SECRET);
        return out->text;
    }
    const uint8_t* at = base + field.offset;
    size_t used = 0;
    switch (field.kind) {
    // Only i32 is printed signed; u8, u16, u32 and u64 fall through to the default and print
    // unsigned.
    case KeltoFieldKind::i32:
        std::snprintf(out->text, sizeof out->text, "%" PRId64, static_cast<int64_t>(keltoFieldLoad(field, base)));
        break;
    case KeltoFieldKind::text: {
        size_t n = strnlen(reinterpret_cast<const char*>(at), field.width);
        for (size_t i = 0; i < n; ++i) {
            char c = at[i] >= 0x20 && at[i] < 0x7f ? static_cast<char>(at[i]) : '.';
            if (!append(out, &used, &c, 1)) {
                break;
            }
        }
        break;
    }
    case KeltoFieldKind::bytes:
        // Each byte takes two characters, so a field of up to 78 bytes shows in full and the 79th
        // byte triggers the cut.
        for (size_t i = 0; i < field.width; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", at[i]);
            if (!append(out, &used, pair, 2)) {
                break;
            }
        }
        break;
    default:
        std::snprintf(out->text, sizeof out->text, "%" PRIu64, keltoFieldLoad(field, base));
        break;
    }
    return out->text;
}

const char* kelto_trace_message_field(KeltoTraceText* out, int32_t id, bool reply, const char* name,
                                      const uint8_t* base)
{
    const KeltoMessage* message = keltoMessageFind(id);
    const KeltoField* field =
        message != nullptr ? keltoMessageField(reply ? message->reply : message->request, name) : nullptr;
    // An unknown id and an unknown field name both give "?".
    if (field == nullptr) {
        std::snprintf(out->text, sizeof out->text, "?");
        return out->text;
    }
    return kelto_trace_field(out, *field, base);
}
