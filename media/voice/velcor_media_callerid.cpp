#include "media/voice/velcor_media.h"

#include "media/voice/velcor_media_active.h"
#include "media/voice/velcor_media_log.h"
#include "media/voice/velcor_media_port.h"
#include "media/voice/velcor_media_ring.h"
#include "platform/pfbytes.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr size_t kCidTime = 4;
constexpr size_t kCidNumber = 13;
constexpr size_t kCidPrivate = 199;
constexpr size_t kCidOne = 216;
constexpr size_t kCidFlags = 220;
constexpr uint16_t kCidAlways = 0x2000 | 0x0008;
constexpr uint16_t kCidHasTime = 0x0001;
constexpr uint16_t kCidHasNumber = 0x0002;
constexpr uint16_t kCidWithheld = 0x0080;

// The display's ring is its hold on the line's ring, taken at its start:
// another holder's ring sounds on through its pause, and a hold the line's
// close (a hang-up) ended rings no more.
void ringOn(int line, const mmp_caller_id_data*)
{
    velcor_media_ring_sound(line, VELCOR_MEDIA_RING_DISPLAY, 1);
}

void ringOff(int line, const mmp_caller_id_data*)
{
    velcor_media_ring_sound(line, VELCOR_MEDIA_RING_DISPLAY, 0);
}

// A line closed while the display plays (hung up, its call left) gets no
// record and is not opened again: the port checks and sends in one step
// against the close.
void callerId(int line, const mmp_caller_id_data* record)
{
    velcor_media_port_caller_id_start(line, static_cast<uint32_t>(velcor_media_active_config()->cid_profile_type1),
                                      record);
}

// The display's steps, a pause between each and the next.
constexpr void (*kSteps[])(int, const mmp_caller_id_data*) = {ringOn, ringOff, callerId, ringOn};
constexpr std::chrono::milliseconds kPause{VELCOR_MEDIA_CALLERID_SEQUENCE_MS / (std::size(kSteps) - 1)};

// One line's display and the thread that plays it. A step acts under the
// mutex, right after its display was found to be still the line's latest:
// a start or stop that has taken the mutex once lets no later step of the
// display it ends act. Nothing else is done under it, so who takes it waits
// at most for one device call. It comes before the line's port and ring
// locks, which a step or a start takes under it; a termination's lock may be
// held before it.
struct Display {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    uint64_t latest = 0;  // moved on by every start and stop
    bool pending = false; // the latest display is yet to begin
    bool playing = false; // the latest display has steps left
    bool halting = false; // shut down: the thread leaves, and no display starts until the next init
    mmp_caller_id_data record{};
};

// Never destroyed: a process that ends without the media layer's shutdown
// leaves its lines' threads waiting, and a joinable thread's destructor
// would abort its exit.
Display& display(int line)
{
    static Display* const displays = new Display[VELCOR_MEDIA_PORTS];
    return displays[line];
}

void play(int line, Display* d)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    for (;;) {
        d->wake.wait(lock, [d] { return d->halting || d->pending; });
        if (d->halting) {
            return;
        }
        d->pending = false;
        const uint64_t mine = d->latest;
        const mmp_caller_id_data record = d->record;
        const auto ended = [d, mine] { return d->halting || d->latest != mine; };
        bool done = true;
        for (size_t step = 0; step < std::size(kSteps); ++step) {
            if (step > 0 && d->wake.wait_for(lock, kPause, ended)) {
                done = false;
                break;
            }
            kSteps[step](line, &record);
        }
        if (done) {
            d->playing = false;
        }
    }
}

bool isLine(int line)
{
    return line >= 0 && line < VELCOR_MEDIA_PORTS;
}

// Under the display's mutex: the display under way, if any, plays no more.
void endLatest(Display* d)
{
    ++d->latest;
    d->pending = false;
    d->playing = false;
    d->wake.notify_all();
}

} // namespace

void velcor_media_callerid_record(mmp_caller_id_data* record, const char* number, const char* time)
{
    std::memset(record, 0, sizeof *record);
    uint8_t* b = record->bytes;
    pfStoreU32(b, 128);
    uint16_t flags = kCidAlways;
    if (velcor_media_active_config()->cid_time_switch != 0) {
        char text[9] = {};
        if (time != nullptr) {
            std::snprintf(text, sizeof text, "%.8s", time);
        } else {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            // Unsigned two-digit fields: the text is exactly MMDDhhmm, whatever the broken-down time holds.
            std::snprintf(text, sizeof text, "%02u%02u%02u%02u", static_cast<unsigned>(local.tm_mon + 1) % 100u,
                          static_cast<unsigned>(local.tm_mday) % 100u, static_cast<unsigned>(local.tm_hour) % 100u,
                          static_cast<unsigned>(local.tm_min) % 100u);
        }
        std::memcpy(b + kCidTime, text, sizeof text);
        flags |= kCidHasTime;
    }
    if (number != nullptr) {
        const size_t n = strnlen(number, VELCOR_MEDIA_CID_NUMBER_MAX);
        std::memcpy(b + kCidNumber, number, n);
        flags |= kCidHasNumber;
    } else {
        b[kCidPrivate] = 'P';
        flags |= kCidWithheld;
    }
    pfStoreU32(b + kCidOne, 1);
    pfStoreU16(b + kCidFlags, flags);
}

int velcor_media_callerid_start(int line, const char* number, const char* time)
{
    if (!isLine(line)) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): no line id for account");
        return -1;
    }
    mmp_caller_id_data record;
    velcor_media_callerid_record(&record, number, time);
    Display& d = display(line);
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.halting) {
        return -1;
    }
    if (!d.thread.joinable()) {
        try {
            d.thread = std::thread(play, line, &d);
        } catch (const std::system_error&) {
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): no thread to show caller id on line %d", line);
            return -1;
        }
    }
    // The port is opened here, on the thread that holds the line, so the
    // display's thread finds it open and never opens it beside the line's
    // other users.
    velcor_media_port_open_line(line);
    endLatest(&d);
    d.record = record;
    d.pending = true;
    d.playing = true;
    // Held silent until the first step rings: a display under way that rang
    // falls silent first, as the new one begins with its ring.
    velcor_media_ring_hold(line, VELCOR_MEDIA_RING_DISPLAY, 0);
    return 0;
}

int velcor_media_callerid_stop(int line)
{
    if (!isLine(line)) {
        return 0;
    }
    Display& d = display(line);
    std::lock_guard<std::mutex> lock(d.mutex);
    const bool playing = d.playing;
    endLatest(&d);
    velcor_media_ring_release(line, VELCOR_MEDIA_RING_DISPLAY);
    return playing ? 1 : 0;
}

void velcor_media_callerid_init()
{
    for (int line = 0; line < VELCOR_MEDIA_PORTS; ++line) {
        Display& d = display(line);
        std::lock_guard<std::mutex> lock(d.mutex);
        d.halting = false;
    }
}

void velcor_media_callerid_shutdown()
{
    for (int line = 0; line < VELCOR_MEDIA_PORTS; ++line) {
        Display& d = display(line);
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            d.halting = true;
            endLatest(&d);
            thread = std::move(d.thread);
        }
        if (thread.joinable()) {
            thread.join();
        }
    }
}
