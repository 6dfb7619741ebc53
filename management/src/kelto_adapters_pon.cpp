#include "management/src/kelto_adapters_pon.h"

#include <cstring>

#include "management/src/kelto_api_pon.h"
#include "platform/pfbytes.h"

// The diagnosis always answers 0: the handler writes the record only when
// its row can be read (and prints its failure otherwise), so the reply's
// zeroed bytes stand for a row that cannot be.
int32_t kelto_adapter_optical_diagnosis(const KeltoMessage& m, const uint8_t*, uint8_t* reply)
{
    kelto_api_get_optical_transceiver_diagnosis(reply + m.reply[0].offset);
    return 0;
}

int32_t kelto_adapter_pon_get_fec_mode(const KeltoMessage& m, const uint8_t*, uint8_t* reply)
{
    uint32_t mode = 0;
    int32_t ret = kelto_api_pon_get_fec_mode(&mode);
    pfStoreU32(reply + m.reply[0].offset, mode);
    return ret;
}

int32_t kelto_adapter_pon_statistics(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    uint8_t record[KELTO_PON_STATISTICS_RECORD];
    std::memcpy(record, request + m.request[0].offset, sizeof record);
    int32_t ret = kelto_api_get_pon_statistics(record);
    std::memcpy(reply + m.reply[0].offset, record, sizeof record);
    return ret;
}
