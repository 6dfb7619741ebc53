/*
 * Checks the keyword table and the text-to-code mappers that the parser and encoder share. Codes
 * 101 to 154 each have one text; any other code answers "" and raises the error flag. Each mapper
 * ignores case and answers its own code for texts it does not know: 156 for network types, 157 for
 * address types, 158 for media, 159 for protocols and 160 for key methods. The last test checks
 * that the table text of each mapped code maps back to that code.
 */
#include "sdp/znsdpkeyword.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

struct TextCase {
    ZnSdpKeywordCode code;
    const char* text;
};

// Listed in code order from 101 with no gaps, as the first test asserts.
constexpr TextCase tableTexts[] = {
    {101, "IN"},        {102, "ATM"},       {103, "LOCAL"},       {104, "OTHER"},     {105, "TN"},
    {106, "$"},         {107, "-"},         {108, "IP4"},         {109, "IP6"},       {110, "epn"},
    {111, "NSAP"},      {112, "E164"},      {113, "GWID"},        {114, "ALIAS"},     {115, "RFC2543"},
    {116, "audio"},     {117, "nas"},       {118, "video"},       {119, "application"}, {120, "data"},
    {121, "image"},     {122, "control"},   {123, "RTP/AVP"},     {124, "atm/avp"},   {125, "udp"},
    {126, "udp t38"},   {127, "AAL1/ATMF"}, {128, "AAL1/ITU"},    {129, "AAL1/custom"}, {130, "AAL2/ATMF"},
    {131, "AAL2/ITU"},  {132, "AAL2/custom"}, {133, "AAL5/ATMF"}, {134, "AAL5/ITU"},  {135, "AAL5/custom"},
    {136, "H323c-"},    {137, "clear"},     {138, "base64"},      {139, "uri"},       {140, "prompt"},
    {141, "d"},         {142, "h"},         {143, "m"},           {144, "s"},         {145, "sendonly"},
    {146, "recvonly"},  {147, "sendrecv"},  {148, "VCCI"},        {149, "CID"},       {150, "BCG"},
    {151, "PORT"},      {152, "VPI"},       {153, "VCI"},         {154, "VPCI"},
};

TEST(SdpKeyword, EveryTableCodeHasItsText)
{
    ZnSdpKeywordCode expected = 101;
    for (const TextCase& c : tableTexts) {
        // ASSERT stops at the first gap so that later rows are not checked against the wrong code.
        ASSERT_EQ(c.code, expected++) << "table of cases is complete and in order";
        // Set to -1 first so the test can see the lookup write 0.
        int error = -1;
        EXPECT_STREQ(znSdpKeywordText(c.code, &error), c.text) << c.code;
        EXPECT_EQ(error, 0) << c.code;
    }
}

TEST(SdpKeyword, CodesWithoutTextGiveEmptyAndFlag)
{
    // 155 to 160 are the mappers' codes for unknown texts, and none of them has a table text.
    for (ZnSdpKeywordCode code : {0u, 100u, 155u, 156u, 157u, 158u, 159u, 160u, 0xFFFFFFFFu}) {
        int error = 0;
        EXPECT_STREQ(znSdpKeywordText(code, &error), "") << code;
        EXPECT_EQ(error, 1) << code;
    }
}

using Mapper = ZnSdpKeywordCode (*)(const char*, uint32_t);

struct MapCase {
    Mapper mapper;
    const char* text;
    ZnSdpKeywordCode code;
};

ZnSdpKeywordCode map(Mapper m, const char* text)
{
    // Passes strlen as the length, so each case compares the whole text.
    return m(text, static_cast<uint32_t>(std::strlen(text)));
}

TEST(SdpKeyword, MappersFindTheirCodesInAnyCase)
{
    // Several cases differ only in case to show the folding. The address mapper also accepts the
    // network texts "$" and "-", and the protocol mapper accepts "LOCAL". The media mapper answers
    // 158 for "nas". The protocol mapper maps "H323c" to 136 but its table text "H323c-" to 159.
    // Longer or shorter texts such as "INET" or "I" never match.
    const MapCase cases[] = {
        {znSdpNetTypeFromText, "in", 101},         {znSdpNetTypeFromText, "IN", 101},
        {znSdpNetTypeFromText, "ATM", 102},        {znSdpNetTypeFromText, "local", 103},
        {znSdpNetTypeFromText, "Other", 104},      {znSdpNetTypeFromText, "tn", 105},
        {znSdpNetTypeFromText, "$", 106},          {znSdpNetTypeFromText, "-", 107},
        {znSdpNetTypeFromText, "INET", 156},       {znSdpNetTypeFromText, "I", 156},
        {znSdpAddrTypeFromText, "ip4", 108},       {znSdpAddrTypeFromText, "IP6", 109},
        {znSdpAddrTypeFromText, "EPN", 110},       {znSdpAddrTypeFromText, "nsap", 111},
        {znSdpAddrTypeFromText, "E164", 112},      {znSdpAddrTypeFromText, "gwid", 113},
        {znSdpAddrTypeFromText, "Alias", 114},     {znSdpAddrTypeFromText, "rfc2543", 115},
        {znSdpAddrTypeFromText, "$", 106},         {znSdpAddrTypeFromText, "-", 107},
        {znSdpAddrTypeFromText, "IPX", 157},
        {znSdpMediaTypeFromText, "AUDIO", 116},    {znSdpMediaTypeFromText, "video", 118},
        {znSdpMediaTypeFromText, "application", 119}, {znSdpMediaTypeFromText, "Data", 120},
        {znSdpMediaTypeFromText, "image", 121},    {znSdpMediaTypeFromText, "control", 122},
        {znSdpMediaTypeFromText, "nas", 158},      {znSdpMediaTypeFromText, "text", 158},
        {znSdpProtocolFromText, "rtp/avp", 123},   {znSdpProtocolFromText, "LOCAL", 103},
        {znSdpProtocolFromText, "ATM/AVP", 124},   {znSdpProtocolFromText, "udp", 125},
        {znSdpProtocolFromText, "UDP T38", 126},   {znSdpProtocolFromText, "aal1/atmf", 127},
        {znSdpProtocolFromText, "AAL1/ITU", 128},  {znSdpProtocolFromText, "AAL1/CUSTOM", 129},
        {znSdpProtocolFromText, "AAL2/ATMF", 130}, {znSdpProtocolFromText, "aal2/itu", 131},
        {znSdpProtocolFromText, "AAL2/custom", 132}, {znSdpProtocolFromText, "AAL5/ATMF", 133},
        {znSdpProtocolFromText, "AAL5/ITU", 134},  {znSdpProtocolFromText, "aal5/custom", 135},
        {znSdpProtocolFromText, "H323c", 136},     {znSdpProtocolFromText, "h323C", 136},
        {znSdpProtocolFromText, "H323c-", 159},    {znSdpProtocolFromText, "RTP/SAVP", 159},
        {znSdpKeyMethodFromText, "PROMPT", 140},   {znSdpKeyMethodFromText, "clear", 137},
        {znSdpKeyMethodFromText, "Base64", 138},   {znSdpKeyMethodFromText, "uri", 139},
        {znSdpKeyMethodFromText, "pgp", 160},
    };
    for (const MapCase& c : cases) {
        EXPECT_EQ(map(c.mapper, c.text), c.code) << c.text;
    }
}

TEST(SdpKeyword, CompareNeedsBothSidesToEndTogether)
{
    // A match needs the keyword to have exactly the given length and to equal the text after case
    // folding. "INX" and "I" differ in length, and length 0 matches only the empty keyword.
    EXPECT_EQ(znSdpKeywordCompare("IN", "in", 2), 1);
    EXPECT_EQ(znSdpKeywordCompare("IN", "INX", 3), 0);
    EXPECT_EQ(znSdpKeywordCompare("IN", "I", 1), 0);
    EXPECT_EQ(znSdpKeywordCompare("IN", "IN", 0), 0);
    EXPECT_EQ(znSdpKeywordCompare("", "", 0), 1);
    // Only the given length is read: the text need not be terminated.
    EXPECT_EQ(znSdpKeywordCompare("IP4", "ip4 1.2.3.4", 3), 1);
}

TEST(SdpKeyword, TextOfEveryMappedCodeMapsBack)
{
    // The encoder writes the table text and the parser maps it again: for every
    // code a mapper can give, the table text must give the same code.
    const struct {
        Mapper mapper;
        ZnSdpKeywordCode first, last;
    } groups[] = {
        {znSdpNetTypeFromText, 101, 107},  {znSdpAddrTypeFromText, 108, 115},
        {znSdpMediaTypeFromText, 118, 122}, {znSdpProtocolFromText, 123, 135},
        {znSdpKeyMethodFromText, 137, 140},
    };
    // The ranges leave out codes whose table text does not come back. 117 is one: its text "nas"
    // maps to 158. 136 is the other: its text "H323c-" maps to 159.
    for (const auto& g : groups) {
        for (ZnSdpKeywordCode code = g.first; code <= g.last; ++code) {
            int error = 0;
            EXPECT_EQ(map(g.mapper, znSdpKeywordText(code, &error)), code) << code;
        }
    }
    int error = 0;
    // Audio lies outside the media range above and is checked on its own. 103 is the one network
    // type code that the protocol mapper also gives.
    EXPECT_EQ(map(znSdpMediaTypeFromText, znSdpKeywordText(116, &error)), 116u);
    EXPECT_EQ(map(znSdpProtocolFromText, znSdpKeywordText(103, &error)), 103u);
}

} // namespace
