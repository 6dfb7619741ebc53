/*
 * Decodes the caller-ID block from its hexadecimal text into a stAndisp and, on success, keeps the
 * block's month, day, hour and minute as text for later use. A bounds-checked reader takes two
 * characters per byte, and each date-time value is then read from two bytes that hold ASCII
 * digits. The first byte chooses the layout: single format reads the date-time and then the number
 * sized by the length byte, while any other type reads the date-time and then length-prefixed
 * number and name parameters.
 */
#include "gateway/phone/cid/znphonemgrcid.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "gateway/log/velcor_log.h"

char znPhoneMgrCidTime[ZN_PHONE_CID_TIME_SIZE];

namespace {

int32_t digitValue(uint8_t c)
{
    // Nothing is validated here: 'b' (0x62) loses its lower-case bit to become 'B' (66) and gives
    // 66 - 65 + 10 = 11, while other characters give values outside 0-15.
    if (c < 'A') {
        return static_cast<int32_t>(c) - '0';
    }
    return static_cast<int32_t>(c & ~0x20u) - 'A' + 10;
}

// Reads the block's bytes in order; a read past the end of the text fails
// and leaves the reader failed.
class DdbReader {
public:
    explicit DdbReader(std::string_view text) : text_(text) {}

    bool byte(uint8_t* out)
    {
        // A lone trailing character is never read, and position_ only advances after this check,
        // so it never passes the end.
        if (text_.size() - position_ < 2) {
            return false;
        }
        *out = znPhoneMgrHexByte(text_.data() + position_);
        position_ += 2;
        return true;
    }

    bool skip(uint32_t count)
    {
        uint8_t ignored = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (!byte(&ignored)) {
                return false;
            }
        }
        return true;
    }

    // count bytes into field (size bytes with the terminator).
    bool text(uint32_t count, char* field, uint32_t size)
    {
        // Keeping count below size leaves room for the terminator: 31 characters fit a 32-byte
        // field, 32 are refused. The length is checked before any byte is read, so the byte
        // results below need no check and a refused field is left unwritten.
        if (count >= size || (text_.size() - position_) / 2 < count) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t b = 0;
            byte(&b);
            field[i] = static_cast<char>(b);
        }
        field[count] = '\0';
        return true;
    }

    bool atEnd() const { return text_.size() - position_ < 2; }

private:
    std::string_view text_;
    size_t position_ = 0;
};

bool readValue(DdbReader* reader, uint8_t* value)
{
    uint8_t tens = 0;
    uint8_t units = 0;
    if (!reader->byte(&tens) || !reader->byte(&units)) {
        return false;
    }
    // The two bytes are digit characters, so 0x31 0x32 gives 12, and non-digits fall outside 0-99
    // and are refused.
    int32_t number = znPhoneMgrDecPair(tens, units);
    if (number < 0 || number > 99) {
        return false;
    }
    *value = static_cast<uint8_t>(number);
    return true;
}

bool readDateTime(DdbReader* reader, stAndisp* record)
{
    return readValue(reader, &record->month) && readValue(reader, &record->day) &&
           readValue(reader, &record->hour) && readValue(reader, &record->minute);
}

// A parameter of the multiple format: type byte (passed over), length byte,
// that many bytes.
bool readParameter(DdbReader* reader, char* field, uint32_t size)
{
    uint8_t length = 0;
    return reader->skip(1) && reader->byte(&length) && reader->text(length, field, size);
}

bool decode(std::string_view text, stAndisp* record)
{
    DdbReader reader(text);
    if (!reader.byte(&record->msgType) || !reader.byte(&record->msgLength)) {
        return false;
    }
    if (record->msgType == ZN_PHONE_CID_SDMF) {
        // In single format the length covers the eight date-time bytes plus the number, so a
        // length of 18 leaves a 10-character number.
        return record->msgLength >= 8 && readDateTime(&reader, record) &&
               reader.text(record->msgLength - 8u, record->aucCaller, sizeof record->aucCaller);
    }
    // In the multiple format the two bytes after the length are passed over before the date-time.
    if (!reader.skip(2) || !readDateTime(&reader, record) ||
        !readParameter(&reader, record->aucCaller, sizeof record->aucCaller)) {
        return false;
    }
    // A block that ends after the number carries no name.
    return reader.atEnd() || readParameter(&reader, record->name, sizeof record->name);
}

} // namespace

uint8_t znPhoneMgrHexByte(const char* pair)
{
    return static_cast<uint8_t>(digitValue(static_cast<uint8_t>(pair[0])) * 16 +
                                digitValue(static_cast<uint8_t>(pair[1])));
}

int32_t znPhoneMgrDecPair(uint8_t tens, uint8_t units)
{
    return digitValue(tens) * 10 + digitValue(units);
}

int znPhoneMgrProcessAndispDdbType(const char* ddb, stAndisp* record)
{
    // Zeroing first means a null text also leaves the caller a zeroed record.
    memset(record, 0, sizeof *record);
    if (ddb == nullptr) {
        VELCOR_LOG_ERROR(" string ddb is NULL ");
        return 0;
    }
    if (!decode(ddb, record)) {
        VELCOR_LOG_WARNING("ddb block does not fit its fields: %s\n", ddb);
        // decode fills fields as it reads, so a failure part way through is zeroed again and no
        // partial record is returned.
        memset(record, 0, sizeof *record);
        return 0;
    }
    // The decoder took only two-digit values; the modulo lets the compiler
    // see that each field is two characters.
    snprintf(znPhoneMgrCidTime, sizeof znPhoneMgrCidTime, "%02u%02u%02u%02u",
             static_cast<unsigned>(record->month) % 100u, static_cast<unsigned>(record->day) % 100u,
             static_cast<unsigned>(record->hour) % 100u, static_cast<unsigned>(record->minute) % 100u);
    VELCOR_LOG_DEBUG("ddbtime:%sfor cid time\n\n", znPhoneMgrCidTime);
    return 1;
}
