/*
 * Wraps each request of the line chip driver in one function. Each wrapper builds a zeroed byte
 * record of the driver's size, writes its arguments at fixed offsets and issues it on the
 * descriptor kept in libslic_device_settings::dev_fd. It then returns the status word the driver
 * leaves in the record's last four bytes. slicdrv_open_device must succeed first: it stores a
 * non-blocking descriptor in those shared settings, and slicdrv_close_device resets it to -1.
 * While the descriptor is negative, each request prints an error and returns without calling the
 * driver. Event batches are filled in place by the driver and read back through offset accessors.
 */
#include "media/slic/slicdrv.h"

#include "media/slic/libslic_state.h"
#include "platform/devices/pfdevice.h"
#include "platform/devices/pfdevpath.h"
#include "platform/pfbytes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>

namespace {

// Used only in error messages; the device actually opened is the path pfDevicePath(PF_DEVICE_SLIC)
// returns.
constexpr const char* kDeviceName = "/dev/slicdrv";

// Linux _IOWR('z', nr, size).
constexpr unsigned long slicRequest(unsigned nr, uint32_t size)
{
    // Bits 30-31 carry 3 (read and write), bits 16-29 the record size, bits 8-15 the type letter
    // and bits 0-7 the number. For example, slicRequest(1, 12) is 0xC0000000 | 0x000C0000 | 0x7A00
    // | 1 = 0xC00C7A01.
    return (3ul << 30) | (static_cast<unsigned long>(size) << 16) | (static_cast<unsigned long>('z') << 8) | nr;
}

// The size argument must equal the Record<Size> the matching wrapper sends, because the driver
// reads and writes that many bytes and run() takes the status from the last four.
constexpr unsigned long SLICDRV_MOD_IOX_CTRL_IF = slicRequest(1, 12);
constexpr unsigned long SLICDRV_MOD_IOX_DEVICE_INIT = slicRequest(2, 12);
constexpr unsigned long SLICDRV_MOD_IOX_CHAN_ALL = slicRequest(3, 8);
constexpr unsigned long SLICDRV_MOD_IOX_CHAN_INIT = slicRequest(4, 16);
constexpr unsigned long SLICDRV_MOD_IOX_CHAN_SETUP = slicRequest(5, 16);
constexpr unsigned long SLICDRV_MOD_IOX_CHAN_OP = slicRequest(6, 12);
constexpr unsigned long SLICDRV_MOD_IOX_PCM_TS_SETUP = slicRequest(7, 12);
constexpr unsigned long SLICDRV_MOD_IOX_GET_EVENT = slicRequest(8, 16);
constexpr unsigned long SLICDRV_MOD_IOX_REG_CTRL = slicRequest(9, 28);
constexpr unsigned long SLICDRV_MOD_IOX_CHAN_LINE_FEED = slicRequest(10, 12);
constexpr unsigned long SLICDRV_MOD_IOX_CHAN_HOOK_STATUS = slicRequest(11, 12);
constexpr unsigned long SLICDRV_MOD_IOX_CHAN_LOOPBACK = slicRequest(12, 12);
constexpr unsigned long SLICDRV_MOD_IOX_CHAN_PHONE_LED = slicRequest(15, 12);

// These pin the encoding to known request numbers, so a change to slicRequest or to a size breaks
// the build instead of the driver call.
static_assert(SLICDRV_MOD_IOX_CTRL_IF == 0xC00C7A01ul);
static_assert(SLICDRV_MOD_IOX_CHAN_ALL == 0xC0087A03ul);
static_assert(SLICDRV_MOD_IOX_CHAN_INIT == 0xC0107A04ul);
static_assert(SLICDRV_MOD_IOX_GET_EVENT == 0xC0107A08ul);
static_assert(SLICDRV_MOD_IOX_REG_CTRL == 0xC01C7A09ul);
static_assert(SLICDRV_MOD_IOX_CHAN_PHONE_LED == 0xC00C7A0Ful);

// A request record: 32-bit fields at byte offsets, the status word last.
template <size_t Size>
struct Record {
    // Zero-initialised, so any field a wrapper does not set reaches the driver as zero.
    uint8_t bytes[Size] = {};
    void put(size_t offset, uint32_t value) { pfStoreU32(bytes + offset, value); }
    // The status word sits in the last four bytes, for example bytes 8-11 of a Record<12>.
    int32_t status() const { return pfLoadI32(bytes + Size - 4); }
};

// Only checks the stored descriptor; it never opens the device.
bool deviceOpen()
{
    if (libslic_settings_get().dev_fd < 0) {
        std::fprintf(stderr, "ERROR  Device %s is not accessible\n\n", kDeviceName);
        return false;
    }
    return true;
}

// Any nonzero return from pfDevIoctl counts as failure, and the record is then not read.
bool issue(unsigned long request, const char* name, void* record)
{
    if (pfDevIoctl(libslic_settings_get().dev_fd, request, record) != 0) {
        std::fprintf(stderr, "ERROR  ioctl(%s) failed\n\n", name);
        return false;
    }
    return true;
}

// Returns -1 when there is no descriptor or the ioctl fails, and otherwise the driver's own
// status, which may itself be negative.
template <size_t Size>
int run(unsigned long request, const char* name, Record<Size>& record)
{
    if (!deviceOpen()) {
        return -1;
    }
    if (!issue(request, name, record.bytes)) {
        return -1;
    }
    return record.status();
}

int chipIndex(int line) { return line == 0 ? 0 : 1; }

} // namespace

// The line id is the first 32-bit word, and the event count is the single byte at offset 8.
uint32_t slicdrv_event_batch_line(const slicdrv_event_batch& batch) { return pfLoadU32(batch.bytes); }
uint8_t slicdrv_event_batch_count(const slicdrv_event_batch& batch) { return batch.bytes[8]; }

uint32_t slicdrv_event_batch_code(const slicdrv_event_batch& batch, uint32_t slot)
{
    // Codes start at byte 12, four bytes each, so slot 31 ends at byte 140, the batch size. Any
    // larger slot returns 0 without reading.
    return slot < SLICDRV_EVENT_SLOTS ? pfLoadU32(batch.bytes + 12 + 4 * slot) : 0;
}

int slicdrv_open_device()
{
    libslic_device_settings& settings = libslic_settings_get();
    const std::string path = pfDevicePath(PF_DEVICE_SLIC);
    const int fd = pfDevOpen(path.c_str(), O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "ERROR  Cannot open %s device\n\n", path.c_str());
        return -1;
    }
    // Adds O_NONBLOCK and keeps the other flags. On failure the new descriptor is closed and
    // dev_fd keeps its previous value.
    const int flags = pfDevFcntl(fd, F_GETFL, 0);
    if (flags < 0 || pfDevFcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        std::fprintf(stderr, "ERROR  Cannot open %s device\n\n", path.c_str());
        pfDevClose(fd);
        return -1;
    }
    // The descriptor is stored only after both fcntl steps have succeeded.
    settings.dev_fd = fd;
    return fd;
}

int slicdrv_close_device()
{
    libslic_device_settings& settings = libslic_settings_get();
    // Once dev_fd is -1, further calls do nothing and still return 0.
    if (settings.dev_fd >= 0) {
        pfDevClose(settings.dev_fd);
        settings.dev_fd = -1;
    }
    return 0;
}

int slicdrv_wait_event()
{
    // Uses the opposite convention to the other wrappers: 0 means an event is pending, and 1 means
    // none is pending or there is no device.
    const int fd = libslic_settings_get().dev_fd;
    if (fd < 0) {
        std::fprintf(stderr, "ERROR  Device %s is not accessible\n\n", kDeviceName);
        return 1;
    }
    fd_set except;
    FD_ZERO(&except);
    FD_SET(fd, &except);
    // A one-microsecond timeout makes this an almost immediate poll rather than a blocking wait.
    timeval timeout{0, 1};
    // Only the exceptional-condition set is watched; that is the condition this wrapper treats as
    // a pending event.
    if (pfDevSelect(fd + 1, nullptr, nullptr, &except, &timeout) > 0 && FD_ISSET(fd, &except)) {
        return 0;
    }
    return 1;
}

int slicdrv_control_interface(int chip, int operation)
{
    Record<12> r;
    // Operation at offset 0 and chip at 4; slicdrv_device_init puts them in the reverse order.
    r.put(0, static_cast<uint32_t>(operation));
    r.put(4, static_cast<uint32_t>(chipIndex(chip)));
    return run(SLICDRV_MOD_IOX_CTRL_IF, "SLICDRV_MOD_IOX_CTRL_IF", r);
}

int slicdrv_device_init(int device, int operation)
{
    Record<12> r;
    // Chip at offset 0 and operation at 4, with the status word at 8.
    r.put(0, static_cast<uint32_t>(chipIndex(device)));
    r.put(4, static_cast<uint32_t>(operation));
    return run(SLICDRV_MOD_IOX_DEVICE_INIT, "SLICDRV_MOD_IOX_DEVICE_INIT", r);
}

int slicdrv_channel_all(int operation)
{
    Record<8> r;
    // An eight-byte record, so the status word is at offset 4.
    r.put(0, static_cast<uint32_t>(operation));
    return run(SLICDRV_MOD_IOX_CHAN_ALL, "SLICDRV_MOD_IOX_CHAN_ALL", r);
}

int slicdrv_channel_init(int line, int operation)
{
    Record<16> r;
    // Line at 0, operation at 4 and the chip derived from the line at 8; the status word is at 12.
    r.put(0, static_cast<uint32_t>(line));
    r.put(4, static_cast<uint32_t>(operation));
    r.put(8, static_cast<uint32_t>(chipIndex(line)));
    return run(SLICDRV_MOD_IOX_CHAN_INIT, "SLICDRV_MOD_IOX_CHAN_INIT", r);
}

int slicdrv_channel_setup(int line, int kind, int value)
{
    Record<16> r;
    r.put(0, static_cast<uint32_t>(line));
    // The value goes at offset 4 and the kind at 8, the reverse of the argument order.
    r.put(4, static_cast<uint32_t>(value));
    r.put(8, static_cast<uint32_t>(kind));
    return run(SLICDRV_MOD_IOX_CHAN_SETUP, "SLICDRV_MOD_IOX_CHAN_SETUP", r);
}

int slicdrv_channel_operation(int line, int operation)
{
    Record<12> r;
    r.put(0, static_cast<uint32_t>(line));
    r.put(4, static_cast<uint32_t>(operation));
    return run(SLICDRV_MOD_IOX_CHAN_OP, "SLICDRV_MOD_IOX_CHAN_OP", r);
}

int slicdrv_PCM_TS_setup(int line, uint16_t rx_slot, uint16_t tx_slot)
{
    Record<12> r;
    r.put(0, static_cast<uint32_t>(line));
    // The two 16-bit slot numbers share the second word, receive slot first; the status word is at
    // 8.
    pfStoreU16(r.bytes + 4, rx_slot);
    pfStoreU16(r.bytes + 6, tx_slot);
    return run(SLICDRV_MOD_IOX_PCM_TS_SETUP, "SLICDRV_MOD_IOX_PCM_TS_SETUP", r);
}

int slicdrv_get_event(slicdrv_event_batch* batch)
{
    // Returns 0, the same as an empty fetch, rather than -1.
    if (!deviceOpen()) {
        return 0;
    }
    // The batch travels by address; the driver fills it in place.
    std::memset(batch->bytes, 0, sizeof batch->bytes);
    PfDevAddress address(batch->bytes, sizeof batch->bytes);
    Record<16> r;
    // The token PfDevAddress gives for the batch buffer goes at offset 8 so the driver can fill
    // the buffer.
    r.put(8, address.token());
    if (!issue(SLICDRV_MOD_IOX_GET_EVENT, "SLICDRV_MOD_IOX_GET_EVENT", r.bytes)) {
        return 0;
    }
    // The result is the byte at offset 4, not the status word; it stays 0 if the driver leaves it
    // unwritten.
    return r.bytes[4];
}

int slicdrv_register_read(int channel, uint8_t address, uint8_t* value)
{
    if (!deviceOpen()) {
        return -1;
    }
    // Register address byte at 8 and channel at 20; the value comes back in byte 12. The status
    // word at 24 is not consulted, so any successful ioctl returns 0 and writes *value.
    Record<28> r;
    r.bytes[8] = address;
    r.put(20, static_cast<uint32_t>(channel));
    if (!issue(SLICDRV_MOD_IOX_REG_CTRL, "SLICDRV_MOD_IOX_REG_CTRL", r.bytes)) {
        return -1;
    }
    *value = r.bytes[12];
    return 0;
}

int slicdrv_channel_set_line_feed(int line, int line_feed)
{
    Record<12> r;
    r.put(0, static_cast<uint32_t>(line));
    r.put(4, static_cast<uint32_t>(line_feed));
    return run(SLICDRV_MOD_IOX_CHAN_LINE_FEED, "SLICDRV_MOD_IOX_CHAN_LINE_FEED", r);
}

int slicdrv_channel_hook_status(int line, uint8_t* off_hook)
{
    Record<12> r;
    r.put(0, static_cast<uint32_t>(line));
    // *off_hook is written from byte 4 only when the driver's status is 0; otherwise the caller's
    // value is left as it was.
    const int status = run(SLICDRV_MOD_IOX_CHAN_HOOK_STATUS, "SLICDRV_MOD_IOX_CHAN_HOOK_STATUS", r);
    if (status == 0) {
        *off_hook = r.bytes[4];
    }
    return status;
}

int slicdrv_channel_loopback(int line, int mode)
{
    Record<12> r;
    // Loopback and phone LED requests share one layout: line at 0, setting at 4, status at 8.
    r.put(0, static_cast<uint32_t>(line));
    r.put(4, static_cast<uint32_t>(mode));
    return run(SLICDRV_MOD_IOX_CHAN_LOOPBACK, "SLICDRV_MOD_IOX_CHAN_LOOPBACK", r);
}

int slicdrv_channel_set_phone_led(int line, int state)
{
    Record<12> r;
    r.put(0, static_cast<uint32_t>(line));
    r.put(4, static_cast<uint32_t>(state));
    return run(SLICDRV_MOD_IOX_CHAN_PHONE_LED, "SLICDRV_MOD_IOX_CHAN_PHONE_LED", r);
}
