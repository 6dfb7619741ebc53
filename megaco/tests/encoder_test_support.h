#ifndef ZN_MEGACO_TESTS_ENCODER_TEST_SUPPORT_H
#define ZN_MEGACO_TESTS_ENCODER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "core/util/zntextstream.h"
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

#endif
