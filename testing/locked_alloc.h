#ifndef ZN_TESTING_LOCKED_ALLOC_H
#define ZN_TESTING_LOCKED_ALLOC_H

#include <mutex>

#include "core/memory/znalloc.h"

// A ZnAlloc that passes every request to another one under a lock, so tests
// can count blocks (CountingAlloc) of an allocator that several threads use.
class LockedAlloc {
public:
    explicit LockedAlloc(ZnAlloc* inner) : inner_(inner)
    {
        znAllocConstruct(&alloc_, this, inner->maxBlockSize, &LockedAlloc::allocate, &LockedAlloc::release);
    }
    LockedAlloc(const LockedAlloc&) = delete;
    LockedAlloc& operator=(const LockedAlloc&) = delete;

    ZnAlloc* get() { return &alloc_; }

private:
    static void* allocate(void* context, uint32_t size)
    {
        auto* self = static_cast<LockedAlloc*>(context);
        std::lock_guard<std::mutex> hold(self->mutex_);
        return znAllocAllocate(self->inner_, size);
    }
    static void release(void* context, uint32_t size, void* block)
    {
        auto* self = static_cast<LockedAlloc*>(context);
        std::lock_guard<std::mutex> hold(self->mutex_);
        znAllocDeallocate(self->inner_, size, block);
    }

    ZnAlloc* inner_;
    ZnAlloc alloc_{};
    std::mutex mutex_;
};

#endif
