/*
 * Works out the board id and hardware version by reading memory-mapped registers through the
 * memory device. The ONU type comes either from marker files or from a table indexed by the board
 * id. A force_onu_type marker sets the forced flag and takes the type from the first specific
 * marker found, or 0 if none is found. A forced type of 135 reads the id from the board register
 * alone; every other case combines strap and board register bits. Each register is mapped once and
 * its pointer kept in the shared state.
 */
#include "media/slic/libslic.h"

#include "media/slic/libslic_state.h"
#include "platform/devices/pfdevice.h"
#include "platform/devices/pfdevpath.h"
#include "platform/shell/pfrun.h"

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uint32_t kGpioControl = 0xF1018104;
constexpr uint32_t kGpioBoard = 0xF1018110;
constexpr uint32_t kGpioStrap = 0xF1018150;
constexpr uint32_t kOnuTypeK510 = 135;

bool markerExists(const char* name) { return access(pfBoardMarkerPath(name).c_str(), F_OK) == 0; }

uint32_t bit(uint32_t word, unsigned n) { return (word >> n) & 1u; }

// Shows the override marker's content in the start-up output.
void showOverride()
{
    const std::string path = pfBoardMarkerPath("force_onu_type");
    const char* const argv[] = {"cat", path.c_str(), nullptr};
    std::string output;
    PfRunResult result{};
    // The captured output is printed only when the run succeeds; a failed run prints nothing, and
    // the override is still applied by the caller.
    if (pfRunCapture(argv, &output, &result, 4096) == 0) {
        std::fputs(output.c_str(), stdout);
    }
}

uint32_t forcedOnuType()
{
    static constexpr struct {
        const char* marker;
        uint32_t onuType;
    } kMarkers[] = {
        {"force_onu_type_k510", 135}, {"force_onu_type_k621", 134}, {"force_onu_type_k740", 137},
        {"force_onu_type_k741", 136}, {"force_onu_type_k634", 129}, {"force_onu_type_k636", 130},
    };
    // Markers are tried in table order, so when several are present the first one listed wins.
    for (const auto& m : kMarkers) {
        if (markerExists(m.marker)) {
            return m.onuType;
        }
    }
    return 0;
}

// Maps a register once; the map is kept for the life of the process.
bool mapped(volatile uint32_t** reg, uint32_t physical)
{
    // A pointer already in state means the register was mapped on an earlier call, so repeated
    // version reads add no new maps.
    if (*reg != nullptr) {
        return true;
    }
    if (libslic_mmap_gpio(reg, physical) != 0) {
        std::printf("libslic_get mmap_gpio failed! offset=%d, length=%d\n", static_cast<int32_t>(physical), 4);
        return false;
    }
    return true;
}

} // namespace

// The board's register pages lie above 2 GiB: a 32-bit file offset would
// turn them negative.
static_assert(sizeof(off_t) >= 8, "build with 64-bit file offsets (_FILE_OFFSET_BITS=64)");

int libslic_mmap_gpio(volatile uint32_t** out, uint32_t physical_address)
{
    libslic_device_settings& settings = libslic_settings_get();
    // The memory device is opened once with O_SYNC, and its descriptor is kept in settings for
    // later maps.
    if (settings.mem_fd < 0) {
        const std::string path = pfDevicePath(PF_DEVICE_MEM);
        settings.mem_fd = pfDevOpen(path.c_str(), O_RDWR | O_SYNC);
        if (settings.mem_fd < 0) {
            std::perror("open");
            return -1;
        }
    }
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Maps must start on a page boundary. With 4096-byte pages, 0xF1018104 gives page 0xF1018000
    // and offset 0x104, and the map covers the offset plus the four register bytes.
    const uint32_t page = physical_address & ~static_cast<uint32_t>(pageSize - 1);
    const uint32_t offset = physical_address - page;
    void* base = pfDevMmap(nullptr, offset + 4, PROT_READ | PROT_WRITE, MAP_SHARED, settings.mem_fd, page);
    if (base == MAP_FAILED) {
        std::perror("mmap");
        return -1;
    }
    *out = reinterpret_cast<volatile uint32_t*>(static_cast<uint8_t*>(base) + offset);
    return 0;
}

int libslic_get_hardware_version()
{
    libslic_state& state = libslic_state_get();
    if (markerExists("force_onu_type")) {
        std::puts(" ^***^** DEVICE_MODEL : force_onu_type ");
        state.onu_type_forced = 1;
        showOverride();
        state.onu_type = forcedOnuType();
    }

    if (state.onu_type_forced != 0 && state.onu_type == kOnuTypeK510) {
        if (!mapped(&state.gpio_board, kGpioBoard)) {
            return -1;
        }
        const uint32_t r = *state.gpio_board;
        // Three bits give an id from 0 to 7; for example, bits 11, 10 and 9 set to 0, 1 and 1 give
        // 3. The version takes bits 13 and 12, from 0 to 3.
        state.board_id = bit(r, 11) * 4 + bit(r, 10) * 2 + bit(r, 9);
        state.hardware_version = bit(r, 13) * 2 + bit(r, 12);
        if (!mapped(&state.gpio_control, kGpioControl)) {
            return -1;
        }
        *state.gpio_control = *state.gpio_control & ~(1u << 18);
        if (state.board_id == 2) {
            std::puts(" +++++++ DEVICE_MODEL : K510(SFU,1GE) ");
        } else if (state.board_id == 3) {
            std::puts(" +++++++ DEVICE_MODEL : K510(SFU,2GE) ");
        } else {
            std::printf(" +++++++ DEVICE_MODEL : 0x%x(UNKNOWN) ! treated as K510(SFU,,1GE) ! \n", state.board_id);
        }
    } else {
        if (!mapped(&state.gpio_board, kGpioBoard) || !mapped(&state.gpio_strap, kGpioStrap)) {
            return -1;
        }
        const uint32_t r = *state.gpio_board;
        const uint32_t s = *state.gpio_strap;
        // The id takes strap bits 25, 10 and 4 above board bit 22, so it runs from 0 to 15, but
        // only 0 to 5 have a table row. For example, strap bit 4 alone gives 2.
        state.board_id = bit(s, 25) * 8 + bit(s, 10) * 4 + bit(s, 4) * 2 + bit(r, 22);
        state.hardware_version = bit(s, 28) * 4 + bit(s, 27) * 2 + bit(s, 26);
        static constexpr struct {
            const char* model;
            uint32_t onuType;
        } kBoards[] = {
            {" +++++++ DEVICE_MODEL : K510V2(SFU,1GE) ", 135},
            {" +++++++ DEVICE_MODEL : K621V3(SFU,4FE) ", 134},
            {" +++++++ DEVICE_MODEL : K742V2(SFU,1GE+1FE++1POTS) ", 137},
            {" +++++++ DEVICE_MODEL : K741V1(SFU,4FE+2POTS) ", 136},
            {" +++++++ DEVICE_MODEL : K634V2(MDU,16FE) ", 129},
            {" +++++++ DEVICE_MODEL : K636V2(MDU,24FE) ", 130},
        };
        // 136 is the type used for an id past the table. A forced type is never replaced, though
        // the id and version are still read.
        uint32_t onuType = 136;
        if (state.board_id < std::size(kBoards)) {
            std::puts(kBoards[state.board_id].model);
            onuType = kBoards[state.board_id].onuType;
        } else {
            std::printf(" +++++++ DEVICE_MODEL : 0x%x(UNKNOWN) ! treated as K741(SFU,4FE+2POTS) ! \n", state.board_id);
        }
        if (state.onu_type_forced == 0) {
            state.onu_type = onuType;
        }
    }
    std::fprintf(stderr, "%s(%d): INFO  libslic_get hardware version %#x onu type %#x \n\n", __func__, __LINE__,
                 state.hardware_version, state.onu_type);
    return 0;
}
