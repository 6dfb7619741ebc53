#ifndef ZN_MEGACO_TESTS_ENCODER_TEST_SUPPORT_H
#define ZN_MEGACO_TESTS_ENCODER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "core/util/zntextstream.h"
#include "megaco/common/parser/znmegacoencoder.h"
#include "megaco/common/parser/znmegacoencoderwrite.h"

// Runs a writer of the encoder on a fresh stream in one form and returns the
// text, or "<state N>" when the writer left the stream failed.
template <typename Write>
std::string encodeIn(uint32_t compact, Write&& write)
{
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 0, &znDefaultAlloc);
    {
        ZnMegacoEncodeScope scope(&ts, compact);
        write(&ts);
    }
    std::string out;
    const int32_t state = znTextStreamGetState(&ts);
    if (state == 0) {
        out.assign(znTextStreamGetBuffer(&ts), znTextStreamGetLength(&ts));
    } else {
        out = "<state " + std::to_string(state) + ">";
    }
    znTextStreamDestruct(&ts);
    return out;
}

template <typename Write>
std::string encodeCompact(Write&& write)
{
    return encodeIn(1, write);
}

template <typename Write>
std::string encodeLong(Write&& write)
{
    return encodeIn(0, write);
}

// A whole message (header from mIdIp:2944, then the one transaction reply) in
// one form, as the gateway would send it: what the interop tests hand to the
// independent decoder.
inline std::string encodeReplyMessage(const ZnMegacoTransactionReply* reply, uint32_t compact, const char* mIdIp)
{
    ZnMegacoEntityAddress mId;
    znMegacoEntityAddressConstruct(&mId, mIdIp, "", 2944);
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 4096, &znDefaultAlloc);
    znMegacoMessageHeaderEncode(&mId, 1, &ts, compact);
    znMegacoTransactionReplyEncode(reply, &ts, compact);
    EXPECT_EQ(znTextStreamGetState(&ts), 0);
    std::string text(znTextStreamGetBuffer(&ts), znTextStreamGetLength(&ts));
    znTextStreamDestruct(&ts);
    znMegacoEntityAddressDestruct(&mId);
    return text;
}

#endif
