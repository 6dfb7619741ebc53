#ifndef ZN_MANAGEMENT_SRC_KELTO_MESSAGES_H
#define ZN_MANAGEMENT_SRC_KELTO_MESSAGES_H

#include <cstdint>
#include <span>

// What crosses the "kelto" endpoint, as data: for each of the 90 message ids
// its handler's name, the fields of the request (offsets from the start of
// the request buffer), the reply length (0: one-way) with the output fields
// (offsets from the start of the reply), and the adapter that serves it.
// Fields marked secret never reach a trace.

constexpr int32_t KELTO_MESSAGE_COUNT = 90;
// Longest reply of any id.
constexpr uint32_t KELTO_REPLY_MAX = 4104;

enum class KeltoFieldKind : uint8_t { u8, u16, u32, i32, u64, text, bytes };

struct KeltoField {
    const char* name;
    uint16_t offset;
    uint16_t width;
    KeltoFieldKind kind;
    bool secret;
};

struct KeltoMessage;

// Reads the request, fills the output part of the zeroed reply and returns
// the result that goes in the reply's first word.
typedef int32_t (*KeltoAdapter)(const KeltoMessage& message, const uint8_t* request, uint8_t* reply);

struct KeltoMessage {
    const char* handler;
    std::span<const KeltoField> request;
    uint32_t replyLength;
    std::span<const KeltoField> reply;
    KeltoAdapter adapter;  // nullptr: not served yet, dropped like an unknown id
};

// The message of an id, or nullptr for an id outside 0-89.
const KeltoMessage* keltoMessageFind(int32_t id);

// A field of the message's request (or reply) by name, or nullptr.
const KeltoField* keltoMessageField(std::span<const KeltoField> fields, const char* name);

// The value of a numeric field, widened; 0 for text and byte fields.
uint64_t keltoFieldLoad(const KeltoField& field, const uint8_t* base);

#endif
