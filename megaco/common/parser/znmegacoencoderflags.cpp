#include <atomic>

#include "megaco/common/parser/znmegacoencoderoptions.h"

namespace {

// Written by the receive path and the application, read by every encoding
// that starts afterwards; nothing else is ordered by them.
std::atomic<uint32_t> streamWrap{0};
std::atomic<uint32_t> midAsName{0};

} // namespace

void znMegacoEncoderSetStreamWrap(uint32_t value)
{
    streamWrap.store(value, std::memory_order_relaxed);
}

uint32_t znMegacoEncoderGetStreamWrap()
{
    return streamWrap.load(std::memory_order_relaxed);
}

void znMegacoEncoderSetMidAsName(uint32_t value)
{
    midAsName.store(value, std::memory_order_relaxed);
}

uint32_t znMegacoEncoderGetMidAsName()
{
    return midAsName.load(std::memory_order_relaxed);
}
