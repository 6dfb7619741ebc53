/*
 * Answers management requests that have no handler behind them. Each adapter reads the port from
 * the first request field and writes a fixed answer into the reply, either at byte offset 4 or at
 * named reply fields. An unknown port prints an error and leaves the reply untouched, yet still
 * returns 0.
 */
#include "management/src/kelto_adapters.h"

#include <cstdio>
#include <cstring>

#include "management/src/kelto_api.h"
#include "management/src/kelto_api_pon.h"
#include "platform/pfbytes.h"

namespace {

// The byte offset of the output in the reply.
constexpr uint32_t OUTPUT = 4;

uint32_t port(const KeltoMessage& m, const uint8_t* request)
{
    return static_cast<uint32_t>(keltoFieldLoad(m.request[0], request));
}

void portError()
{
    std::printf("port_id error!\n");
}

int32_t constFlag(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    // Ports 1, 2 and 4 answer 1, and port 3 answers 0.
    switch (port(m, request)) {
    case 1:
    case 2:
    case 4:
        reply[OUTPUT] = 1;
        break;
    case 3:
        reply[OUTPUT] = 0;
        break;
    default:
        portError();
        break;
    }
    return 0;
}

}  // namespace

int32_t kelto_api_get_const_one(const KeltoMessage&, const uint8_t*, uint8_t*)
{
    // Returns 1 and writes nothing.
    return 1;
}

int32_t kelto_adapter_pon_get_const_two(const KeltoMessage&, const uint8_t*, uint8_t* reply)
{
    uint32_t value = 0;
    int32_t result = kelto_api_pon_get_const_two(&value);
    // The value is stored even if the handler fails, and the handler's result is returned as it
    // is.
    pfStoreU32(reply + OUTPUT, value);
    return result;
}

int32_t kelto_api_get_port_const_flag_a(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    return constFlag(m, request, reply);
}

int32_t kelto_api_get_port_const_flag_b(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    return constFlag(m, request, reply);
}

int32_t kelto_api_get_port_const_index(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    uint32_t p = port(m, request);
    if (p >= 1 && p <= 4) {
        // Ports 1 to 3 answer their own number, and port 4 answers 0.
        pfStoreU32(reply + OUTPUT, p == 4 ? 0 : p);
    } else {
        portError();
    }
    return 0;
}

int32_t kelto_api_get_port_const_mac(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    static constexpr uint8_t MAC_ODD[6] = {0x01, 0x0f, 0x19, 0x12, 0x06, 0x17};
    static constexpr uint8_t MAC_EVEN[6] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    uint32_t p = port(m, request);
    if (p < 1 || p > 4) {
        portError();
        return 0;
    }
    // Odd ports get one fixed address and even ports the other, and the index is always 1.
    const uint8_t* mac = p % 2 == 1 ? MAC_ODD : MAC_EVEN;
    pfStoreU16(reply + keltoMessageField(m.reply, "index")->offset, 1);
    std::memcpy(reply + keltoMessageField(m.reply, "mac")->offset, mac, 6);
    // Only a request for port 1 prints the address, byte by byte in decimal.
    if (p == 1) {
        std::printf("mac:,%d,%d,%d,%d,%d,%d\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    }
    return 0;
}

int32_t kelto_api_get_zero_output(const KeltoMessage&, const uint8_t*, uint8_t*)
{
    return 0;
}

int32_t kelto_adapter_set_db_save_flag(const KeltoMessage&, const uint8_t*, uint8_t*)
{
    return kelto_api_set_db_save_flag();
}
