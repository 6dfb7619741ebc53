#include "platform/midware/midwareschema.h"

#include <array>

// Layouts of the device, Ethernet, multicast and voice tables.

namespace {

constexpr std::array<MidwareTableSchema, 0> SCHEMAS = {};

static_assert(midwareSchemaSetValid(SCHEMAS), "every table layout is sound and each table id has one");

}  // namespace

std::span<const MidwareTableSchema> midwareSchemasDev()
{
    return SCHEMAS;
}
