// Feeds arbitrary text to the caller-ID data block decoder: the block comes
// from the controller. A decode that succeeds must leave terminated fields
// and an eight-digit time text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gateway/phone/cid/znphonemgrcid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    stAndisp record;
    if (znPhoneMgrProcessAndispDdbType(text.c_str(), &record) == 1) {
        if (memchr(record.aucCaller, '\0', sizeof record.aucCaller) == nullptr ||
            memchr(record.name, '\0', sizeof record.name) == nullptr || strlen(znPhoneMgrCidTime) != 8 ||
            record.month > 99 || record.day > 99 || record.hour > 99 || record.minute > 99) {
            abort();
        }
    }
    return 0;
}
