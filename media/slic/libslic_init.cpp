/*
 * libslic_init copies the caller's parameters into the shared state and settings, reads the
 * hardware version and opens the line device. It then runs libslic_slicdrv_init, which brings both
 * chips up through a fixed order of driver steps. Each step runs on every line in use; if any line
 * fails, the sequence stops with that step's own negative code, and failed collects a bit for each
 * bad line. Chips that do not answer are dropped from the line bitmap first, so all later steps
 * skip them. Hook states are read last, and the library is marked initialized whatever code init
 * returned.
 */
#include "media/slic/libslic.h"

#include "media/slic/libslic_state.h"
#include "media/slic/slicdrv.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kBothLines = 3;

bool inUse(int line)
{
    const libslic_device_settings& settings = libslic_settings_get();
    return static_cast<uint32_t>(line) < settings.number_of_lines && (settings.line_bitmap & (1u << line)) != 0;
}

int chipCodec(int32_t codec)
{
    if (codec == 1) {
        return 0;
    }
    // Caller codec 1 becomes chip codec 0, while 2 and 3 pass through. Any other value, 0
    // included, becomes 1.
    return codec == 2 || codec == 3 ? codec : 1;
}

// Runs one request on every line in use; a failing line gets its bit in
// failed and its message. True when every line succeeded.
template <typename Request, typename Report>
bool everyLine(uint32_t* failed, Request request, Report report)
{
    bool ok = true;
    // Every line in use gets the request even after one fails, so failed names all the failing
    // lines, not just the first.
    for (int line = 0; line < 2; ++line) {
        if (!inUse(line)) {
            continue;
        }
        const int status = request(line);
        if (status != 0) {
            report(line, status);
            *failed |= 1u << line;
            ok = false;
        }
    }
    return ok;
}

// Step 6: the chip of every present line must answer on register 0.
uint32_t checkChips()
{
    libslic_device_settings& settings = libslic_settings_get();
    uint32_t absent = 0;
    for (int line = 0; line < 2; ++line) {
        // Only the bitmap is checked here, not number_of_lines, so a bitmap line beyond the count
        // is still probed.
        if ((settings.line_bitmap & (1u << line)) == 0) {
            continue;
        }
        uint8_t value = 0xFF;  // a failed read counts as no chip
        slicdrv_register_read(line, 0, &value);
        if (value < 0xFF) {
            std::printf("%s(%d): INFO  ## SLIC CHIP COMMUNICATION (line id=%d) is OK ! ##\n", __func__, __LINE__, line);
            continue;
        }
        slicdrv_channel_set_phone_led(line, LIBSLIC_PHONE_LED_BLINK);
        absent |= 1u << line;
        // Clearing the bit removes the line from every later step, since inUse and the chip loops
        // test the same bitmap. The blinking LED marks the line.
        settings.line_bitmap &= ~(1u << line);
        std::printf("%s(%d): INFO  ## SLIC CHIP COMMUNICATION (line id=%d) is ERROR ! ##\n", __func__, __LINE__, line);
    }
    if (absent != 0) {
        std::printf("%s(%d): INFO  ## SLIC BITMAP = 0x%x (AUTO MODIFIED) ##\n\n", __func__, __LINE__, settings.line_bitmap);
    }
    return absent;
}

void setAllLeds(int state)
{
    for (int line = 0; line < 2; ++line) {
        if (inUse(line)) {
            slicdrv_channel_set_phone_led(line, state);
        }
    }
}

int setupLine(int line)
{
    const libslic_state& state = libslic_state_get();
    const libslic_device_settings& settings = libslic_settings_get();
    struct Setup {
        int kind;
        int value;
        const char* name;
    };
    const Setup setups[] = {
        {SI_CHANNEL_SETUP_DC_FEED, 0, "SI_CHANNEL_SETUP_DC_FEED"},
        {SI_CHANNEL_SETUP_RING, state.voltage_status != 0 ? settings.ring_voltage : 3, "SI_CHANNEL_SETUP_RING"},
        {SI_CHANNEL_SETUP_ZSYNTH, 0, "SI_CHANNEL_SETUP_ZSYNTH"},
        {SI_CHANNEL_SETUP_TONEGEN, 0, "SI_CHANNEL_SETUP_TONEGEN"},
        {SI_CHANNEL_SETUP_PCM, settings.chip_codec, "SI_CHANNEL_SETUP_PCM"},
    };
    // Setups run in table order and stop at the first failing one, whose status goes back to
    // everyLine.
    for (const Setup& setup : setups) {
        const int status = slicdrv_channel_setup(line, setup.kind, setup.value);
        if (status != 0) {
            std::fprintf(stderr, "%s(%d): ERROR  ## Error, slicdrv_channel_setup (%s) failed (line=%d, status=%d) ##\n",
                         "libslic_slicdrv_init", __LINE__, setup.name, line, status);
            return status;
        }
        if (setup.kind == SI_CHANNEL_SETUP_DC_FEED) {
            std::printf("%s(%d): INFO  onu type 0x%x hardware version %u\n", "libslic_slicdrv_init", __LINE__,
                        state.onu_type, state.hardware_version);
        }
    }
    return 0;
}

int libslic_slicdrv_init(uint32_t* failed)
{
    libslic_state& state = libslic_state_get();
    libslic_device_settings& settings = libslic_settings_get();
    for (int line = 0; line < 2; ++line) {
        // Slot indexes are spaced by sample_size. For example, sample_size 2 gives 0 and 2, which
        // later become time slots 1 and 17. The uint8_t cast wraps any index above 255.
        state.pcm_slot_index[line] = static_cast<uint8_t>(line * settings.sample_size);
    }
    std::printf("%s(%d): INFO  ## SLIC BITMAP = 0x%x ##\n\n", __func__, __LINE__, settings.line_bitmap);

    const uint32_t absent = checkChips();
    if (absent != 0) {
        *failed |= absent;
    }
    // With no chip left, nothing can run: both lines are marked failed, overwriting the bits set
    // above.
    if (settings.line_bitmap == 0) {
        *failed = kBothLines;
        return -1;
    }

    bool ok = true;
    // Interface creation is driven by bitmap bits rather than inUse, so a line outside
    // number_of_lines still gets its interface.
    for (int chip = 0; chip < 2; ++chip) {
        if ((settings.line_bitmap & (1u << chip)) == 0) {
            continue;
        }
        const int status = slicdrv_control_interface(chip, SI_IF_CREATE);
        if (status != 0) {
            std::fprintf(stderr,
                         "%s(%d): ERROR  ## Error, slicdrv_control_interface (SI_IF_CREATE) failed (status=%d) (i=%d) ##\n",
                         __func__, __LINE__, status, chip);
            *failed |= 1u << chip;
            ok = false;
        }
    }
    if (!ok) {
        return -2;
    }
    if (!everyLine(failed, [](int line) { return slicdrv_device_init(line, SI_DEVICE_CREATE); },
                   [](int line, int status) {
                       std::fprintf(stderr,
                                    "%s(%d): ERROR  ## Error, slicdrv_device_init (SI_DEVICE_CREATE) failed (status=%d) (i=%d) ##\n",
                                    "libslic_slicdrv_init", __LINE__, status, line);
                   })) {
        return -3;
    }
    // Create and software init are chained per line, so a line whose create failed is never
    // software-initialized. Both steps report their own errors, which is why the report callback
    // is empty.
    ok = everyLine(
        failed,
        [](int line) {
            int status = slicdrv_channel_init(line, SI_CHANNEL_CREATE);
            if (status != 0) {
                std::fprintf(stderr,
                             "%s(%d): ERROR  ## Error, slicdrv_channel_init (SI_CHANNEL_CREATE) failed (line=%d, status=%d) ##\n",
                             "libslic_slicdrv_init", __LINE__, line, status);
                return status;
            }
            status = slicdrv_channel_init(line, SI_CHANNEL_SW_INIT);
            if (status != 0) {
                std::fprintf(stderr,
                             "%s(%d): ERROR  ## Error, slicdrv_channel_init (SI_CHANNEL_SW_INIT) failed (line=%d, status=%d) ##\n",
                             "libslic_slicdrv_init", __LINE__, line, status);
            }
            return status;
        },
        [](int, int) {});
    if (!ok) {
        return -4;
    }
    for (int chip = 0; chip < 2; ++chip) {
        if ((settings.line_bitmap & (1u << chip)) != 0) {
            // The result of this step is not checked.
            slicdrv_control_interface(chip, SI_IF_SECOND_STEP);
        }
    }
    if (!everyLine(failed, [](int line) { return slicdrv_channel_operation(line, SI_CHANNEL_OP_RESET); },
                   [](int, int status) {
                       std::fprintf(stderr,
                                    "%s(%d): ERROR  ## Error, slicdrv_channel_operation (SI_CHANNEL_OP_RESET) failed (status=%d) ##\n",
                                    "libslic_slicdrv_init", __LINE__, status);
                   })) {
        return -6;
    }

    std::printf("%s(%d): INFO  ## INFO, SI_CHANNEL_ALL_INIT is starting... ##\n", __func__, __LINE__);
    std::printf("%s(%d): INFO  ## ! MAY BAD CHIP, if long time eclipsed... ##\n", __func__, __LINE__);
    // The LEDs stay lit while the all-line init runs and go off only once it succeeds.
    setAllLeds(LIBSLIC_PHONE_LED_ON);
    int status = slicdrv_channel_all(SI_CHANNEL_ALL_INIT);
    if (status != 0) {
        std::fprintf(stderr, "%s(%d): ERROR  ## Error, slicdrv_channel_all (SI_CHANNEL_ALL_INIT) failed (status=%d) ##\n",
                     __func__, __LINE__, status);
        *failed = kBothLines;
        return -7;
    }
    setAllLeds(LIBSLIC_PHONE_LED_OFF);
    std::printf("%s(%d): INFO  ## INFO, SI_CHANNEL_ALL_INIT end up gracefully! ##\n", __func__, __LINE__);
    status = slicdrv_channel_all(SI_CHANNEL_ALL_LBCAL);
    if (status != 0) {
        std::fprintf(stderr, "%s(%d): ERROR  ## Error, slicdrv_channel_all (SI_CHANNEL_ALL_LBCAL) failed (status=%d) ##\n",
                     __func__, __LINE__, status);
        *failed = kBothLines;
        return -8;
    }

    if (!everyLine(failed, setupLine, [](int, int) {})) {
        return -9;
    }
    ok = everyLine(
        failed,
        [](int line) {
            // Example: slot index 2 gives 2 * 8 + 1 = 17, which is used for both receive and
            // transmit.
            const auto slot = static_cast<uint16_t>(libslic_state_get().pcm_slot_index[line] * 8 + 1);
            std::printf("%s(%d): DEBUG  ## INFO: line(%d): rx-slot(%u) , tx-slot(%u) ##\n", "libslic_slicdrv_init",
                        __LINE__, line, slot, slot);
            return slicdrv_PCM_TS_setup(line, slot, slot);
        },
        [](int line, int status) {
            std::fprintf(stderr, "%s(%d): ERROR  ## Error, slicdrv_PCM_TS_setup failed (line=%d, status=%d) ##\n",
                         "libslic_slicdrv_init", __LINE__, line, status);
        });
    if (!ok) {
        return -10;
    }
    if (!everyLine(failed, [](int line) { return slicdrv_channel_set_line_feed(line, LF_FWD_ACTIVE); },
                   [](int line, int status) {
                       std::fprintf(stderr,
                                    "%s(%d): ERROR  ## Error, slicdrv_channel_set_line_feed (LF_FWD_ACTIVE) failed (line=%d, status=%d) ##\n",
                                    "libslic_slicdrv_init", __LINE__, line, status);
                   })) {
        return -11;
    }
    if (!everyLine(failed, [](int line) { return slicdrv_channel_operation(line, SI_CHANNEL_OP_ENA_INT); },
                   [](int, int status) {
                       std::fprintf(stderr,
                                    "%s(%d): ERROR  ## Error, slicdrv_channel_operation (SI_CHANNEL_OP_ENA_INT) failed (status=%d) ##\n",
                                    "libslic_slicdrv_init", __LINE__, status);
                   })) {
        return -12;
    }
    if (!everyLine(failed, [](int line) { return slicdrv_channel_operation(line, SI_CHANNEL_OP_PCM_START); },
                   [](int, int status) {
                       std::fprintf(stderr,
                                    "%s(%d): ERROR  ## Error, slicdrv_channel_operation (SI_CHANNEL_OP_PCM_START) failed (status=%d) ##\n",
                                    "libslic_slicdrv_init", __LINE__, status);
                   })) {
        return -13;
    }
    // The present lines are running by now, yet the call still returns -1, and failed is reset to
    // just the missing chips.
    if (absent != 0) {
        *failed = absent;
        return -1;
    }
    return 0;
}

void readHookStates()
{
    libslic_state& state = libslic_state_get();
    for (int line = 0; line < 2; ++line) {
        if (!inUse(line)) {
            continue;
        }
        uint8_t offHook = 0;
        // offHook starts at 0, so a failed read records the line as on hook.
        slicdrv_channel_hook_status(line, &offHook);
        std::printf("%s(%d): DEBUG  Setting hook state of line %d to %s\n", __func__, __LINE__, line,
                    offHook != 0 ? "OFF_HOOK" : "ON_HOOK");
        state.hook_state[line].store(offHook != 0 ? 1 : 0);
    }
}

} // namespace

int libslic_init(const libslic_params* params, uint32_t* failed_lines)
{
    libslic_state& state = libslic_state_get();
    // A second call returns 0 at once, before its arguments are checked, even when the first
    // call's chip init failed.
    if (state.initialized != 0) {
        return 0;
    }
    if (params == nullptr || failed_lines == nullptr) {
        std::fprintf(stderr, "%s(%d): ERROR  missing parameters\n", __func__, __LINE__);
        return -1;
    }
    // Its result is ignored, so init goes on even if the registers could not be mapped.
    libslic_get_hardware_version();

    libslic_device_settings& settings = libslic_settings_get();
    state.number_of_lines = params->number_of_lines;
    state.bitmap_of_lines = params->bitmap_of_lines;
    state.sample_size = params->sample_size;
    state.codec = params->codec;
    state.event_handler = params->event_handler;
    // State keeps the caller's values as given, while settings caps the line count at 2, the
    // number of lines the init loops handle.
    settings.number_of_lines = std::min<uint32_t>(params->number_of_lines, 2);
    settings.sample_size = params->sample_size;
    settings.line_bitmap = params->bitmap_of_lines;
    settings.chip_codec = chipCodec(params->codec);
    std::printf("%s(%d): INFO  libslic_codec: %d libslic_slicdrv_codec: %d\n", __func__, __LINE__, state.codec,
                settings.chip_codec);

    const int fd = libslic_open_device();
    if (fd < 0) {
        std::fprintf(stderr, "%s(%d): ERROR  unable to open device\n", __func__, __LINE__);
        // Returning before initialized is set leaves libslic_init free to be called again.
        return fd;
    }

    const int code = libslic_slicdrv_init(failed_lines);
    if (code != 0) {
        std::fprintf(stderr, "%s(%d): ERROR  unable to initialize slicdrv device rc = %d\n", __func__, __LINE__, code);
    }
    // Runs even after a failed chip init, so the hook state covers whichever lines are still in
    // use.
    readHookStates();
    state.initialized = 1;
    return code;
}
