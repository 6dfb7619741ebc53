#ifndef ZN_MEDIA_MMP_MMP_BLOCK_H
#define ZN_MEDIA_MMP_MMP_BLOCK_H

#include "media/mmp/mmp_lib.h"
#include "platform/pfbytes.h"

#include <cstddef>
#include <cstring>

// One command block on the caller's stack, cleared, with fields stored at
// their byte offsets in the block.
class MmpBlock {
public:
    explicit MmpBlock(uint32_t code)
    {
        std::memset(&cmd_, 0, sizeof cmd_);
        cmd_.code = code;
    }

    MmpBlock& u32(size_t offset, uint32_t value)
    {
        pfStoreU32(at(offset), value);
        return *this;
    }
    MmpBlock& i32(size_t offset, int32_t value)
    {
        pfStoreI32(at(offset), value);
        return *this;
    }
    MmpBlock& u16(size_t offset, uint16_t value)
    {
        pfStoreU16(at(offset), value);
        return *this;
    }
    MmpBlock& u8(size_t offset, uint8_t value)
    {
        *at(offset) = value;
        return *this;
    }
    // An optional record: copied with its presence byte set when given.
    MmpBlock& optional(size_t offset, size_t presence, const void* record, size_t size)
    {
        if (record != nullptr) {
            std::memcpy(at(offset), record, size);
            *at(presence) = 1;
        }
        return *this;
    }
    // Text of at most size bytes, zero-padded like strncpy.
    MmpBlock& text(size_t offset, const char* value, size_t size)
    {
        if (value != nullptr) {
            std::strncpy(reinterpret_cast<char*>(at(offset)), value, size);
        }
        return *this;
    }

    int32_t run() { return mmp_run_cmd(&cmd_, nullptr, nullptr, 0); }
    int32_t run(void* reply, size_t offset, uint32_t length) { return mmp_run_cmd(&cmd_, reply, at(offset), length); }

    uint8_t* at(size_t offset) { return reinterpret_cast<uint8_t*>(&cmd_) + offset; }
    mmp_cmd* cmd() { return &cmd_; }

private:
    mmp_cmd cmd_;
};

#endif
