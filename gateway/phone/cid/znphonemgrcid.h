#ifndef ZN_GATEWAY_PHONE_CID_ZNPHONEMGRCID_H
#define ZN_GATEWAY_PHONE_CID_ZNPHONEMGRCID_H

#include <cstdint>

// The caller-ID data block that the controller sends as the "ddb" parameter
// of andisp/dwa: the bytes of an on-hook caller-ID message written as
// hexadecimal text, two characters a byte. Single data message format (type 4)
// carries date-time and number; any other type is read as multiple data
// message format, with date-time, number and name parameters in that order.
//
// The block is controller input: every byte read lies within the text, every
// copy fits its field, and a block that does not fit is refused.

constexpr uint8_t ZN_PHONE_CID_SDMF = 4;
constexpr int ZN_PHONE_CID_NUMBER_SIZE = 32;
constexpr int ZN_PHONE_CID_NAME_SIZE = 64;
constexpr int ZN_PHONE_CID_TIME_SIZE = 9;

// The decoded block.
struct stAndisp {
    uint8_t msgType;
    uint8_t msgLength;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    char aucCaller[ZN_PHONE_CID_NUMBER_SIZE];
    char name[ZN_PHONE_CID_NAME_SIZE];
};

// The last decoded date-time as "MMDDhhmm"; one caller-ID play at a time uses
// it (the stack runs one command on a line at a time).
extern char znPhoneMgrCidTime[ZN_PHONE_CID_TIME_SIZE];

// One byte of hexadecimal text: a character below "A" is a decimal digit, any
// other counts from "A" = 10 with its lower-case bit cleared.
uint8_t znPhoneMgrHexByte(const char* pair);
// Two ASCII digit bytes as a number, each read as a character the same way:
// "1" "2" gives 12. Not in 0-99 when the bytes are no decimal digits.
int32_t znPhoneMgrDecPair(uint8_t tens, uint8_t units);

// Decodes the block into the record (zeroed first) and, on success, the
// date-time into znPhoneMgrCidTime. 1 on success; 0 for a null text, a block
// shorter than its fields, a number or name longer than its field, a
// single-format length below 8, or a date-time value outside 0-99.
int znPhoneMgrProcessAndispDdbType(const char* ddb, stAndisp* record);

#endif
