/*
 * Thin wrappers that each build one command block for a fixed code with MmpBlock, write their
 * arguments at fixed byte offsets and run it, returning what run returns. Offsets count from the
 * block start, so 8 is the first byte after the code and result words. Commands with a reply pass
 * run the destination, the reply's byte offset and its size, with the offset following the last
 * argument. Struct arguments go through optional, which takes two offsets.
 */
#include "media/mmp/mmp_block.h"
#include "media/mmp/mmp_cmd.h"

#include <cstdio>

// Commands the driver names by code only; their records are the driver's.

int32_t mmp_command_38(uint32_t value1, uint32_t value2) { return MmpBlock(38).u32(8, value1).u32(12, value2).run(); }

int32_t mmp_command_39(uint32_t value1, uint32_t value2) { return MmpBlock(39).u32(8, value1).u32(12, value2).run(); }

// The value at byte 8 fills four bytes, so the reply starts at byte 12. Commands with no argument
// (44, 46, 56, 58) read their reply from byte 8.
int32_t mmp_command_40(uint32_t value, uint32_t* reply) { return MmpBlock(40).u32(8, value).run(reply, 12, sizeof *reply); }

int32_t mmp_command_41(const mmp_cmd41_params* params, int32_t line)
{
    // The line number goes at byte 72, after the second offset 68 given to optional. Command 41 is
    // the only one here with a scalar after its struct.
    return MmpBlock(41).optional(8, 68, params, sizeof *params).i32(72, line).run();
}

int32_t mmp_command_42(int32_t line, mmp_cmd42_reply* reply) { return MmpBlock(42).i32(8, line).run(reply, 12, sizeof *reply); }

int32_t mmp_command_43(uint32_t value1, uint32_t value2, uint32_t value3, uint8_t byte)
{
    // The single byte goes at 20, directly after the three words at 8, 12 and 16.
    return MmpBlock(43).u32(8, value1).u32(12, value2).u32(16, value3).u8(20, byte).run();
}

int32_t mmp_command_44(mmp_cmd44_reply* reply) { return MmpBlock(44).run(reply, 8, sizeof *reply); }

int32_t mmp_command_45(uint32_t value) { return MmpBlock(45).u32(8, value).run(); }

int32_t mmp_command_46(uint8_t* reply) { return MmpBlock(46).run(reply, 8, sizeof *reply); }

int32_t mmp_command_49(uint32_t value1, uint32_t value2, const mmp_cmd49_params* params)
{
    // 1436 is the last four-byte slot of the 1440-byte block and the largest second offset passed
    // to optional here.
    return MmpBlock(49).u32(8, value1).u32(12, value2).optional(16, 1436, params, sizeof *params).run();
}

int32_t mmp_command_50(uint32_t value1, uint32_t value2) { return MmpBlock(50).u32(8, value1).u32(12, value2).run(); }

int32_t mmp_command_51(uint32_t value, uint32_t* reply) { return MmpBlock(51).u32(8, value).run(reply, 12, sizeof *reply); }

int32_t mmp_command_53(int32_t line, mmp_cmd53_reply* reply) { return MmpBlock(53).i32(8, line).run(reply, 12, sizeof *reply); }

int32_t mmp_command_55(const mmp_cmd55_params* params) { return MmpBlock(55).optional(8, 40, params, sizeof *params).run(); }

int32_t mmp_command_56(mmp_cmd56_reply* reply) { return MmpBlock(56).run(reply, 8, sizeof *reply); }

int32_t mmp_command_57(const mmp_cmd57_params* params) { return MmpBlock(57).optional(8, 48, params, sizeof *params).run(); }

int32_t mmp_command_58(mmp_cmd58_reply* reply) { return MmpBlock(58).run(reply, 8, sizeof *reply); }

int32_t mmp_command_59(uint32_t value, uint8_t byte) { return MmpBlock(59).u32(8, value).u8(12, byte).run(); }

int32_t mmp_command_60(uint32_t value, uint8_t* reply) { return MmpBlock(60).u32(8, value).run(reply, 12, sizeof *reply); }

int32_t mmp_command_61(int32_t line, const mmp_cmd61_params* params)
{
    return MmpBlock(61).i32(8, line).optional(12, 200, params, sizeof *params).run();
}

int32_t mmp_command_62(int32_t line, mmp_cmd61_params* reply) { return MmpBlock(62).i32(8, line).run(reply, 12, sizeof *reply); }

int32_t mmp_command_64(int32_t line, const mmp_cmd64_params* params)
{
    return MmpBlock(64).i32(8, line).optional(12, 32, params, sizeof *params).run();
}

int32_t mmp_command_65(int32_t line, const uint32_t* value)
{
    // The value is read through the pointer, so a null one returns -1 and issues nothing; unlike
    // the struct arguments, it cannot be left out of the block.
    if (value == nullptr) {
        std::printf("%s(%d):  no value for line %d\n", __func__, __LINE__, line);
        std::fflush(stdout);
        return -1;
    }
    return MmpBlock(65).i32(8, line).u32(12, *value).run();
}

int32_t mmp_command_66(int32_t line, uint32_t* reply) { return MmpBlock(66).i32(8, line).run(reply, 12, sizeof *reply); }

int32_t mmp_command_67(int32_t line, mmp_cmd67_reply* reply) { return MmpBlock(67).i32(8, line).run(reply, 12, sizeof *reply); }

int32_t mmp_command_68(int32_t line, uint8_t byte) { return MmpBlock(68).i32(8, line).u8(12, byte).run(); }

int32_t mmp_command_69(int32_t line, uint8_t* reply) { return MmpBlock(69).i32(8, line).run(reply, 12, sizeof *reply); }

int32_t mmp_command_70(int32_t line) { return MmpBlock(70).i32(8, line).run(); }

int32_t mmp_command_71(int32_t line, const mmp_cmd71_params* params)
{
    return MmpBlock(71).i32(8, line).optional(12, 24, params, sizeof *params).run();
}
