#include "gateway/line/tavgw_mg_line.h"

#include "core/kernel/znmutex.h"
#include "gateway/call/velcor_call_hold.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/endpoint/queue/znmmpclientqueue.h"
#include "gateway/line/tavgw_mg_mmp.h"
#include "gateway/log/velcor_log.h"
#include "media/slic/libslic.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_port.h"

#include <cstring>
#include <mutex>
#include <time.h>

std::atomic<uint32_t> g_OnHookTime[TAVGW_LINE_COUNT];
// The line timers (these and the answer-tone ones) are static records, built
// once at start-up before anything arms them and never freed: a call still
// on its way when one is stopped finds its record there.
ZnTimer g_OnHookTimer[TAVGW_LINE_COUNT];
ZnTimer g_DialIndTimer[TAVGW_LINE_COUNT];

namespace {

// The timers' datum: one constant word per line.
const int kLineWords[TAVGW_LINE_COUNT] = {0, 1};

// A line's hook handling: each hook event on the SLIC event thread, the
// on-hook confirmation on the timer thread, the start-up reading and the
// line's registration hold it throughout, so an off-hook and the confirmation of the on-hook before it
// never overlap, and the hook numbers leave in their order.
// Lock order: the termination manager's mutex (the registration up-calls run
// under it), then a line's hook mutex, then its digit queue's mutex, then the
// line event queue's own. Sending a line event never waits for the queue's
// reader, which takes the manager's mutex for a line's register command: the
// hook and digit queue mutexes are held while sending.
std::mutex& hookMutex(int line)
{
    static std::mutex mutexes[TAVGW_LINE_COUNT];
    return mutexes[line];
}

// The on-hook confirmation of a line, under its hook mutex. Each arming of the
// on-hook timer takes a number; the confirmation is owed to one arming at a
// time, and whoever takes it (the timer's expiry, or an off-hook after the
// flash window) clears that first, so it runs once.
struct OnHookArming {
    uint32_t armed = 0;   // number of the timer record's last arming
    uint32_t due = 0;     // the arming still owed its confirmation; 0 none
    // Lifted again below the flash window since the on-hook (a bounce): the
    // phone is off hook when the confirmation comes.
    bool lifted = false;
};

OnHookArming& armingOf(int line)
{
    static OnHookArming armings[TAVGW_LINE_COUNT];
    return armings[line];
}

// Under the hook mutex. Stores the state, numbered as the next change when it
// differs from the stored one (also a change no event tells, on a line out of
// use), and sends the event with a text. An event that leaves the line where
// it was (an off-hook below the flash window, the on-hook not yet confirmed)
// repeats the number of the change it repeats: it is not a change of its own.
void setHook(int line, uint32_t state, const char* text)
{
    const uint32_t word = g_tavgw_line_hook[line].load();
    const uint32_t number = tavgw_line_hook_number(word) + ((word & 3) != state ? 1 : 0);
    g_tavgw_line_hook[line] = number << 2 | state;
    if (text != nullptr)
        mgcMmpClientSendHookEvent(line, text, number);
}

// The digit queue of a line is appended on the SLIC/media event thread and
// consumed on the timer thread and the endpoint client's thread. Its mutex
// comes after the hook mutex and the termination manager's (a command's
// handling takes it to end the line's call), before the line event queue's.
struct DialQueue {
    DialQueue() { znMutexConstruct(&mutex); }
    ZnMutex mutex;
    char fifo[TAVGW_DIAL_FIFO_SIZE] = {};
    uint32_t intervalMs = TAVGW_DIAL_FIRST_MS;
    // The line's call count; moved on under the mutex together with the
    // emptying of the queue, so every digit leaves with the count of the call
    // it was dialled in. Read without the mutex elsewhere.
    std::atomic<uint32_t> call{0};
    // A Move is taking the line out of its call: the keys wait, released by
    // neither the timer nor a dial tone, until the Move holds (they go) or
    // fails (they leave in the call they were dialled in).
    bool held = false;
};

DialQueue& queueOf(int line)
{
    static DialQueue queues[TAVGW_LINE_COUNT];
    return queues[line];
}

int lineOf(const void* datum)
{
    return datum != nullptr ? *static_cast<const int*>(datum) : -1;
}

bool running(const ZnTimer& timer)
{
    return timer.state.load() == ZN_TIMER_STATE_ALIVE;
}

void sendEvent(int line, const char* text)
{
    mgcMmpClientSendHeardEvent(line, text, queueOf(line).call.load());
}

bool lineActive(int line)
{
    return tavgw_line_is_valid(line) && velcor_config_get_active()->accounts[line].active != 0;
}

// Under the queue's mutex.
void releaseDigit(int line, DialQueue& q)
{
    const size_t length = std::strlen(q.fifo);
    if (length == 0) {
        q.intervalMs = TAVGW_DIAL_FIRST_MS;
        znTimerStop(&g_DialIndTimer[line]);
        return;
    }
    if (q.held) {
        // Polled like a closed gate.
        znTimerReset(&g_DialIndTimer[line], q.intervalMs);
        return;
    }
    q.intervalMs = TAVGW_DIAL_NEXT_MS;
    znTimerReset(&g_DialIndTimer[line], q.intervalMs);
    VELCOR_LOG_INFO("dial fifo buffer for lineid %d fifo is %s", line, q.fifo);
    const char digit[2] = {q.fifo[0], '\0'};
    mgcMmpClientSendHeardEvent(line, digit, q.call.load());
    std::memmove(q.fifo, q.fifo + 1, length);
    VELCOR_LOG_INFO("dial fifo buffer pop num %c fifo is %s", digit[0], q.fifo);
}

// Milliseconds since the line's last accepted on-hook, as a signed distance.
int32_t sinceOnHook(int line)
{
    return static_cast<int32_t>(tavgw_mg_now_ms() - g_OnHookTime[line].load());
}

// Under the hook mutex: the line's on-hook is final.
void confirmOnHook(int line)
{
    if (running(g_DialIndTimer[line]))
        znTimerStop(&g_DialIndTimer[line]);
    // Cleared first: the flag held the line open through the flash, and this
    // confirmed on-hook must close it, unless the controller has put it in a
    // call meanwhile (within the flash window): then it stays in that call's
    // bridge until the call lets it go.
    tavgw_mg_set_flashhook_flag(line, 0);
    velcor_call_close_line_unless_held(line);
    // The keys dialled before the hang-up, and the gate, go before the
    // hang-up is recorded and "on" leaves: whoever reads or hears it (the
    // endpoint client opening the gate for a dial tone) finds none of them
    // left to release.
    g_tavgw_pots_line[line].dial_ind_enable = 0;
    {
        DialQueue& q = queueOf(line);
        ZnMutexLock lock(&q.mutex);
        std::memset(q.fifo, 0, sizeof q.fifo);
    }
    VELCOR_LOG_INFO("FXS LINE %d ON HOOK\n", line);
    setHook(line, 0, "on");
    tavgw_line_set_state(line, MEGACO_PORT_ONHOOK);
    if (tavgw_line_is_registered(line) != 0)
        libslic_set_phone_led(line, LIBSLIC_PHONE_LED_ON);
}

// Under the hook mutex: an off-hook that is no flash.
void liftLine(int line)
{
    velcor_media_port_open_line(line);
    setHook(line, 1, "of");
    tavgw_line_set_state(line, MEGACO_PORT_OFFHOOK, tavgw_line_state_bit(MEGACO_PORT_CONNECTED));
    libslic_set_phone_led(line, LIBSLIC_PHONE_LED_BLINK);
    if (tavgw_line_is_registered(line) != 0)
        g_tavgw_pots_line[line].dial_ind_enable = 1;
    VELCOR_LOG_INFO("FXS LINE %d OFF HOOK\n", line);
}

// Under the hook mutex: the on-hook awaiting its confirmation is owed none
// any more; an expiry already taken finds nothing owed.
void endArming(int line, OnHookArming& arming)
{
    znTimerStop(&g_OnHookTimer[line]);
    arming.due = 0;
    arming.lifted = false;
}

// Under the hook mutex: an off-hook while the line's on-hook awaits its
// confirmation. Inside the flash window it is a flash, and the on-hook is
// never confirmed. After the window the hang-up was real and so is this
// pick-up: the on-hook is confirmed now, as its expiry would have, which may
// still be a tick away or already taken and waiting for this mutex (it then
// finds nothing owed), and the pick-up is a change of its own. Below the
// window (a bounce) the confirmation still comes, and finds the phone lifted.
// True for a flash.
bool offHookWhileOnHookDue(int line, OnHookArming& arming)
{
    if (tavgw_mg_is_flashhook(line) != 0) {
        arming.due = 0;
        return true;
    }
    if (sinceOnHook(line) >= velcor_config_get_active()->fhook_max_time) {
        endArming(line, arming);
        confirmOnHook(line);
    } else {
        arming.lifted = true;
    }
    return false;
}

// Under the hook mutex: the hook of a line out of use moved (`offHook` says
// where). Nothing is told, and nothing waits for a flash window: an on-hook
// heard in use that awaits its confirmation is settled now, and a hang-up or
// that settling ends the line's flash. Hung up, the line is closed as a
// confirmed on-hook closes it, unless a call holds it, whatever was owed: a
// phone lifted in use and hung up out of use leaves no line open. Lifted, the
// line is left as the pick-up finds it; it opens once back in use. The
// recorded hook follows the phone, so that back in use the hook-state check
// and the call state find it as it is.
void settleOutOfUse(int line, OnHookArming& arming, bool offHook)
{
    if (arming.due != 0 || !offHook) {
        endArming(line, arming);
        tavgw_mg_set_flashhook_flag(line, 0);
    }
    if (!offHook)
        velcor_call_close_line_unless_held(line);
    setHook(line, offHook ? 1 : 0, nullptr);
}

}  // namespace

uint32_t tavgw_mg_now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec) * 1000u + static_cast<uint32_t>(now.tv_nsec / 1000000);
}

void tavgw_mg_line_timers_construct()
{
    const velcor_config_ref config = velcor_config_get_active();
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        void* datum = const_cast<int*>(&kLineWords[line]);
        znTimerConstruct(&g_OnHookTimer[line], static_cast<uint32_t>(config->fhook_max_time), tavgw_mg_onhook_timer_proc,
                         datum);
        znTimerConstruct(&g_DialIndTimer[line], TAVGW_DIAL_FIRST_MS, megaco_pots_dial_ind_timer_proc, datum);
        znTimerConstruct(&g_AnsTimer[line], TAVGW_ANS_MS, tavgw_mg_ans_timer_proc, datum);
        znTimerConstruct(&g_AnsamTimer[line], TAVGW_ANS_MS, tavgw_mg_ansam_timer_proc, datum);
        g_OnHookTime[line] = 0;
        {
            std::lock_guard<std::mutex> hook(hookMutex(line));
            // An expiry still on its way finds nothing owed. The numbers go
            // on: a termination may still hold one of an earlier event of the
            // line.
            armingOf(line) = {armingOf(line).armed, 0, false};
            g_tavgw_line_hook[line] = tavgw_line_hook_number(g_tavgw_line_hook[line].load()) << 2 | TAVGW_LINE_HOOK_UNKNOWN;
        }
        g_MftdLastTone[line] = 0;
        g_MftdLastMode[line] = 0;
        DialQueue& q = queueOf(line);
        ZnMutexLock lock(&q.mutex);
        std::memset(q.fifo, 0, sizeof q.fifo);
        q.intervalMs = TAVGW_DIAL_FIRST_MS;
    }
}

void tavgw_mg_line_timers_stop()
{
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        {
            std::lock_guard<std::mutex> hook(hookMutex(line));
            endArming(line, armingOf(line));
        }
        znTimerStop(&g_DialIndTimer[line]);
        znTimerStop(&g_AnsTimer[line]);
        znTimerStop(&g_AnsamTimer[line]);
    }
}

int tavgw_mg_is_flashhook(int line)
{
    if (!tavgw_line_is_valid(line))
        return 0;
    const int32_t d = sinceOnHook(line);
    const velcor_config_ref config = velcor_config_get_active();
    if (config->fhook_min_time <= d && d < config->fhook_max_time) {
        // "on" is never sent for the on-hook that began the flash.
        znTimerStop(&g_OnHookTimer[line]);
        tavgw_mg_set_flashhook_flag(line, 1);
        return 1;
    }
    return 0;
}

void tavgw_mg_line_read_hook_states()
{
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        // A hook event handled since the SLIC library started is newer than
        // its start-up reading and stays. An on-hook still awaiting its
        // confirmation counts off hook, as it does once the event is handled.
        std::lock_guard<std::mutex> lock(hookMutex(line));
        const uint32_t offHook = velcor_media_get_hook_status(line) != 0 || armingOf(line).due != 0 ? 1 : 0;
        const uint32_t word = g_tavgw_line_hook[line].load();
        // A change of its own: a repeat of the state read is no change.
        if ((word & 3) == TAVGW_LINE_HOOK_UNKNOWN)
            g_tavgw_line_hook[line] = (tavgw_line_hook_number(word) + 1) << 2 | offHook;
    }
}

void tavgw_mg_line_registered(int line)
{
    if (!tavgw_line_is_valid(line))
        return;
    std::lock_guard<std::mutex> lock(hookMutex(line));
    const bool offHook = tavgw_mg_line_is_off_hook(line) != 0;
    // A lifted phone needs its line open, in a call or not (a call's line is
    // open already: opening it again changes nothing).
    if (offHook)
        velcor_media_port_open_line(line);
    tavgw_line_set_state(line, offHook ? MEGACO_PORT_OFFHOOK : MEGACO_PORT_ONHOOK, TAVGW_LINE_STATES_IN_CALL);
}

int tavgw_mg_media_slic_event_cb(const uint8_t* event, int)
{
    libslic_event e{};
    std::memcpy(&e, event, sizeof e);
    const int line = static_cast<int>(e.line_id);
    // Line numbers index the per-line records: others are not ours.
    if (!tavgw_line_is_valid(line) || e.event >= 6)
        return 0;
    std::lock_guard<std::mutex> lock(hookMutex(line));
    OnHookArming& arming = armingOf(line);
    if (!lineActive(line)) {
        // Nothing is told of a line out of use, but its hook still moves:
        // back in use, the line must be found as its phone is. Nothing is
        // armed either: a hook change ends the confirmation of an on-hook
        // heard in use, which would otherwise record the line on hook
        // whatever the phone does meanwhile.
        if (e.event == LIBSLIC_EVENT_OFF_HOOK || e.event == LIBSLIC_EVENT_ON_HOOK)
            settleOutOfUse(line, arming, e.event == LIBSLIC_EVENT_OFF_HOOK);
        return 0;
    }
    switch (e.event) {
    case LIBSLIC_EVENT_OFF_HOOK:
        if (arming.due != 0 && offHookWhileOnHookDue(line, arming)) {
            sendEvent(line, "fl");
            setHook(line, 1, nullptr);
            VELCOR_LOG_INFO("FXS LINE %d FLASH HOOK\n", line);
            break;
        }
        liftLine(line);
        break;
    case LIBSLIC_EVENT_ON_HOOK:
        VELCOR_LOG_INFO("SLIC CALIBRATION COMPLETED  LIBSLIC_EVENT_ON_HOOK\n");
        // A second on-hook while one awaits its confirmation moves neither
        // the flash window nor the timer.
        arming.lifted = false;
        if (arming.due == 0) {
            g_OnHookTime[line] = tavgw_mg_now_ms();
            znTimerRestart(&g_OnHookTimer[line]);
            arming.armed = arming.armed + 1 != 0 ? arming.armed + 1 : 1;
            arming.due = arming.armed;
        }
        break;
    case 2:
        VELCOR_LOG_INFO("FXS LINE %d EVENT ERROR\n", line);
        break;
    case 3:
        VELCOR_LOG_INFO("SLIC CALIBRATION COMPLETED\n");
        VELCOR_LOG_INFO("ALL OF LINE (0&1) REGISTED COMPLETED\n");
        break;
    case 4:
        VELCOR_LOG_INFO("FXS LINE %d DEVINIT COMPLETED\n", line);
        break;
    default:
        VELCOR_LOG_INFO("FXS LINE %d EVENT MAX\n", line);
        break;
    }
    return 0;
}

void tavgw_mg_onhook_timer_proc(ZnTimer* timer, void* datum)
{
    const int line = lineOf(datum);
    if (!tavgw_line_is_valid(line)) {
        znTimerStop(timer);
        return;
    }
    std::lock_guard<std::mutex> lock(hookMutex(line));
    OnHookArming& arming = armingOf(line);
    // The arming this expiry belongs to: the record's last one while the
    // record is out of the timer heap. Back in the heap it carries a later
    // arming, whose own expiry is still to come, and this one's arming was
    // ended by an off-hook after the expiry was taken.
    const uint32_t fired = running(*timer) ? 0 : arming.armed;
    if (fired == 0 || fired != arming.due)
        return;
    arming.due = 0;
    confirmOnHook(line);
    // The phone was lifted again below the flash window: that pick-up stands.
    if (arming.lifted) {
        arming.lifted = false;
        liftLine(line);
    }
}

void tavgw_mg_dial_num_fifo_push(int line, char digit)
{
    if (!tavgw_line_is_valid(line))
        return;
    DialQueue& q = queueOf(line);
    ZnMutexLock lock(&q.mutex);
    if (!running(g_DialIndTimer[line]))
        znTimerReset(&g_DialIndTimer[line], q.intervalMs);
    const size_t length = std::strlen(q.fifo);
    if (length > TAVGW_DIAL_FIFO_SIZE - 2) {
        VELCOR_LOG_ERROR("dial fifo buffer overflow for port %d is %s", line, q.fifo);
        std::memset(q.fifo, 0, sizeof q.fifo);
        VELCOR_LOG_DEBUG("clean dial fifo buffer for port %d ", line);
        return;
    }
    q.fifo[length] = digit;
    q.fifo[length + 1] = '\0';
}

int tavgw_mg_dial_num_fifo_empty(int line)
{
    if (!tavgw_line_is_valid(line))
        return 1;
    DialQueue& q = queueOf(line);
    ZnMutexLock lock(&q.mutex);
    // The keys of a call the line is being taken out of are not the next
    // call's: a dial tone the Move brings plays.
    return q.held || q.fifo[0] == '\0' ? 1 : 0;
}

void megaco_pots_dial_ind_timer_proc(ZnTimer* timer, void* datum)
{
    const int line = lineOf(datum);
    if (!tavgw_line_is_valid(line))
        return;
    VELCOR_LOG_INFO("FXS LINE %d ind dial msg by timer \n", line);
    DialQueue& q = queueOf(line);
    ZnMutexLock lock(&q.mutex);
    if (g_tavgw_pots_line[line].dial_ind_enable == 1)
        releaseDigit(line, q);
    else if (!running(*timer))
        // The gate is closed: keep polling, nothing leaves.
        znTimerReset(timer, q.intervalMs);
}

void megaco_pots_dial_num_fifo_buffer_func(int line)
{
    if (!tavgw_line_is_valid(line))
        return;
    DialQueue& q = queueOf(line);
    ZnMutexLock lock(&q.mutex);
    releaseDigit(line, q);
}

uint32_t tavgw_mg_line_call(int line)
{
    return tavgw_line_is_valid(line) ? queueOf(line).call.load() : 0;
}

void tavgw_mg_line_left_call(int line)
{
    if (!tavgw_line_is_valid(line))
        return;
    {
        DialQueue& q = queueOf(line);
        ZnMutexLock lock(&q.mutex);
        std::memset(q.fifo, 0, sizeof q.fifo);
        q.intervalMs = TAVGW_DIAL_FIRST_MS;
        q.held = false;
        znTimerStop(&g_DialIndTimer[line]);
        ++q.call;
    }
    tavgw_mg_answer_timers_stop(line);
}

void tavgw_mg_line_hold_call(int line, int held)
{
    if (!tavgw_line_is_valid(line))
        return;
    DialQueue& q = queueOf(line);
    ZnMutexLock lock(&q.mutex);
    q.held = held != 0;
}
