/*
 * Tests the caller-ID data block decoder. Helpers build hex text for single-format blocks (type 4)
 * and multiple-format blocks (type 0x80, with typed parameters), and pass it to
 * znPhoneMgrProcessAndispDdbType. The tests then check the decoded stAndisp record and the shared
 * znPhoneMgrCidTime string. A refused block must return 0, leave the number and name empty, and
 * leave znPhoneMgrCidTime as it was.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gateway/phone/cid/znphonemgrcid.h"

namespace {

// Writes each byte as two upper-case hex digits, high nibble first; byte 0x4F becomes "4F".
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Builds type byte 4, then one length byte counting date plus number; "03211430" with "0123456789"
// gives length 18.
std::string sdmf(const std::string& dateTime, const std::string& number)
{
    return hex(std::string{char(4), char(dateTime.size() + number.size())} + dateTime + number);
}

std::string parameter(char type, const std::string& value)
{
    return std::string{type, char(value.size())} + value;
}

// Each parameter is type, length, value: 1 is the date, 2 the number, 7 the name. The name
// parameter is left out when empty.
std::string mdmf(const std::string& dateTime, const std::string& number, const std::string& name)
{
    std::string body = parameter(1, dateTime) + parameter(2, number);
    if (!name.empty()) {
        body += parameter(7, name);
    }
    return hex(std::string{char(0x80), char(body.size())} + body);
}

TEST(CallerIdBlock, HexByteAndDecimalPair)
{
    EXPECT_EQ(znPhoneMgrHexByte("4F"), 0x4F);
    EXPECT_EQ(znPhoneMgrHexByte("4f"), 0x4F);
    EXPECT_EQ(znPhoneMgrHexByte("00"), 0);
    EXPECT_EQ(znPhoneMgrHexByte("FF"), 0xFF);
    EXPECT_EQ(znPhoneMgrDecPair('1', '2'), 12);
    EXPECT_EQ(znPhoneMgrDecPair('0', '9'), 9);
    // A non-digit first character yields more than 99; the "month above 99" refusal below depends
    // on this.
    EXPECT_GT(znPhoneMgrDecPair('A', '0'), 99);
}

TEST(CallerIdBlock, SingleFormatGivesDateTimeAndNumber)
{
    stAndisp record;
    ASSERT_EQ(znPhoneMgrProcessAndispDdbType(sdmf("03211430", "0123456789").c_str(), &record), 1);
    EXPECT_EQ(record.msgType, 4);
    // Eight date characters plus ten digits give 18.
    EXPECT_EQ(record.msgLength, 18);
    EXPECT_EQ(record.month, 3);
    EXPECT_EQ(record.day, 21);
    EXPECT_EQ(record.hour, 14);
    EXPECT_EQ(record.minute, 30);
    EXPECT_STREQ(record.aucCaller, "0123456789");
    EXPECT_STREQ(record.name, "");
    // The date and time text also lands in the shared znPhoneMgrCidTime, not only in the record.
    EXPECT_STREQ(znPhoneMgrCidTime, "03211430");
}

TEST(CallerIdBlock, LowerCaseHexReadsTheSame)
{
    std::string text = sdmf("12312359", "555");
    // Only the hex digits change case; the decoder must accept both cases.
    for (char& c : text) {
        c = static_cast<char>(tolower(c));
    }
    stAndisp record;
    ASSERT_EQ(znPhoneMgrProcessAndispDdbType(text.c_str(), &record), 1);
    EXPECT_STREQ(record.aucCaller, "555");
    EXPECT_STREQ(znPhoneMgrCidTime, "12312359");
}

TEST(CallerIdBlock, MultipleFormatGivesNumberAndName)
{
    stAndisp record;
    ASSERT_EQ(znPhoneMgrProcessAndispDdbType(mdmf("01020304", "12345", "Alice Example").c_str(), &record), 1);
    EXPECT_EQ(record.month, 1);
    EXPECT_EQ(record.day, 2);
    EXPECT_EQ(record.hour, 3);
    EXPECT_EQ(record.minute, 4);
    EXPECT_STREQ(record.aucCaller, "12345");
    EXPECT_STREQ(record.name, "Alice Example");
    EXPECT_STREQ(znPhoneMgrCidTime, "01020304");

    // The record is reused, so a block without a name parameter must clear the name left from the
    // previous call.
    ASSERT_EQ(znPhoneMgrProcessAndispDdbType(mdmf("11111111", "777", "").c_str(), &record), 1);
    EXPECT_STREQ(record.aucCaller, "777");
    EXPECT_STREQ(record.name, "");
}

TEST(CallerIdBlock, FieldsAtTheirLimitFit)
{
    stAndisp record;
    // 31 digits and 63 characters are accepted, while 32 and 64 are refused in the next test.
    const std::string number(31, '9');
    const std::string name(63, 'n');
    ASSERT_EQ(znPhoneMgrProcessAndispDdbType(sdmf("03211430", number).c_str(), &record), 1);
    EXPECT_EQ(std::string(record.aucCaller), number);
    ASSERT_EQ(znPhoneMgrProcessAndispDdbType(mdmf("03211430", number, name).c_str(), &record), 1);
    EXPECT_EQ(std::string(record.name), name);
}

TEST(CallerIdBlock, BlocksThatDoNotFitAreRefused)
{
    const std::string good = sdmf("03211430", "0123456789");
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"type only", "04"},
        {"single length below 8", hex(std::string{char(4), char(6)} + "032114")},
        {"single text shorter than its length", good.substr(0, good.size() - 2)},
        {"number of 32 digits", sdmf("03211430", std::string(32, '1'))},
        {"month above 99", sdmf("A3211430", "1")},
        {"minute not digits", sdmf("032114//", "1")},
        {"multiple number of 32 digits", mdmf("03211430", std::string(32, '1'), "x")},
        {"multiple name of 64 characters", mdmf("03211430", "1", std::string(64, 'n'))},
        {"multiple cut inside the date", mdmf("03211430", "1", "x").substr(0, 12)},
        {"multiple cut inside the name", mdmf("03211430", "1", "abc").substr(0, mdmf("03211430", "1", "abc").size() - 2)},
        {"multiple length byte past the end", hex(std::string{char(0x80), char(20), 1, 8} + "03211430" + std::string{2, 30} + "12")},
    };
    // Seeds a known time so the check after the loop shows no refused block overwrote it.
    std::strcpy(znPhoneMgrCidTime, "99999999");
    for (const Case& c : cases) {
        stAndisp record;
        // The 0x5A fill means an empty number or name can only come from the decoder clearing it.
        memset(&record, 0x5A, sizeof record);
        EXPECT_EQ(znPhoneMgrProcessAndispDdbType(c.text.c_str(), &record), 0) << c.what;
        EXPECT_STREQ(record.aucCaller, "") << c.what;
        EXPECT_STREQ(record.name, "") << c.what;
    }
    EXPECT_STREQ(znPhoneMgrCidTime, "99999999");
    stAndisp record;
    // A null text is refused like any malformed block.
    EXPECT_EQ(znPhoneMgrProcessAndispDdbType(nullptr, &record), 0);
}

TEST(CallerIdBlock, TrailingBytesAndHalfByteAreIgnored)
{
    stAndisp record;
    // "C7" is a whole byte past the declared length and "F" a lone half byte; both must be skipped
    // without failing.
    std::string text = sdmf("03211430", "42") + "C7" + "F";
    ASSERT_EQ(znPhoneMgrProcessAndispDdbType(text.c_str(), &record), 1);
    EXPECT_STREQ(record.aucCaller, "42");
}

} // namespace
