#ifndef ZN_TESTING_COUNTING_ALLOC_H
#define ZN_TESTING_COUNTING_ALLOC_H

#include <cstdint>
#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "core/memory/znalloc.h"

// A ZnAlloc over the heap that records every live block with its size, can
// refuse requests after a budget, and checks that each free names the size
// that was asked for. Tests use it to show that nothing is left behind.
class CountingAlloc {
public:
    explicit CountingAlloc(uint32_t maxBlockSize = 0xFFFFFFFFu)
    {
        znAllocConstruct(&alloc_, this, maxBlockSize, &CountingAlloc::allocate, &CountingAlloc::release);
    }
    CountingAlloc(const CountingAlloc&) = delete;
    CountingAlloc& operator=(const CountingAlloc&) = delete;
    ~CountingAlloc()
    {
        EXPECT_TRUE(live_.empty()) << live_.size() << " block(s) left behind";
        for (auto& [block, size] : live_) {
            std::free(block);
        }
    }

    ZnAlloc* get() { return &alloc_; }
    size_t liveBlocks() const { return live_.size(); }
    uint64_t allocations() const { return allocations_; }
    uint64_t frees() const { return frees_; }
    uint64_t calls() const { return calls_; }
    // The next n requests succeed, every later one fails; -1 lifts the limit.
    void failAfter(int64_t n) { budget_ = n; }

private:
    static void* allocate(void* context, uint32_t size)
    {
        auto* self = static_cast<CountingAlloc*>(context);
        ++self->calls_;
        if (self->budget_ == 0) {
            return nullptr;
        }
        if (self->budget_ > 0) {
            --self->budget_;
        }
        void* block = std::malloc(size == 0 ? 1 : size);
        self->live_[block] = size;
        ++self->allocations_;
        return block;
    }
    static void release(void* context, uint32_t size, void* block)
    {
        auto* self = static_cast<CountingAlloc*>(context);
        auto it = self->live_.find(block);
        if (it == self->live_.end()) {
            ADD_FAILURE() << "free of a block this allocator did not give";
            return;
        }
        EXPECT_EQ(it->second, size) << "free with another size than was asked";
        self->live_.erase(it);
        ++self->frees_;
        std::free(block);
    }

    ZnAlloc alloc_{};
    std::map<void*, uint32_t> live_;
    uint64_t allocations_ = 0;
    uint64_t frees_ = 0;
    uint64_t calls_ = 0;
    int64_t budget_ = -1;
};

#endif
