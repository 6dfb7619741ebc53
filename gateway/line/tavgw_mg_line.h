#ifndef ZN_GATEWAY_LINE_TAVGW_MG_LINE_H
#define ZN_GATEWAY_LINE_TAVGW_MG_LINE_H

#include "core/kernel/zntimer.h"
#include "unitstate/tavgw_line.h"

#include <atomic>
#include <cstdint>

// Line event handling: hook changes of the two analogue lines become the
// line events "of", "on" and "fl" for the line endpoint client, with a flash
// window and an on-hook confirmation timer; dialled digits are queued per
// line and paced out by the dial-indication timer while the line's gate
// (dial_ind_enable) is open. The handlers run on the SLIC event thread and
// on the toolkit's timer thread. Once the hook rests, the line's last event,
// its recorded hook and its media agree with the phone: an off-hook past the
// flash window whose on-hook still awaits its timer confirms that on-hook
// first and is then an off-hook of its own, and an off-hook below the window
// (a bounce) stands after the confirmation that still follows.

constexpr uint32_t TAVGW_DIAL_FIFO_SIZE = 128;  // at most 127 digits
constexpr uint32_t TAVGW_DIAL_FIRST_MS = 800;
constexpr uint32_t TAVGW_DIAL_NEXT_MS = 200;
constexpr uint32_t TAVGW_ANS_MS = 1000;

// Time of the line's last accepted on-hook: milliseconds of the monotonic
// clock as a wrapping 32-bit number (a wall-clock step cannot turn an
// on-hook into a flash); 0 at load.
extern std::atomic<uint32_t> g_OnHookTime[TAVGW_LINE_COUNT];
extern ZnTimer g_OnHookTimer[TAVGW_LINE_COUNT];
extern ZnTimer g_DialIndTimer[TAVGW_LINE_COUNT];

// The clock of the flash window.
uint32_t tavgw_mg_now_ms();

// Constructs the on-hook timers (interval fhook_max_time of the active
// configuration), the dial-indication timers (800 ms), the ANS and ANSAM
// timers (1000 ms), clears the digit queues, the stored on-hook times and the
// last-tone memory. Run once by the start-up before the gateway starts.
void tavgw_mg_line_timers_construct();
// Stops every per-line timer (shutdown).
void tavgw_mg_line_timers_stop();

// SLIC handler registered with the media layer: the payload is a
// libslic_event {u32 event, u32 line, u32 argument}; the length is not used.
int tavgw_mg_media_slic_event_cb(const uint8_t* event, int length);
// 1 when the off-hook now being handled on the line is a hook flash.
int tavgw_mg_is_flashhook(int line);
// Takes each line's hook state from the SLIC library (which reads every line
// as it starts), for a line whose handling has seen no hook event yet: a
// phone already off hook at start is off hook for the hook-state check, and
// its first on-hook is the first change. Run by the start-up once the SLIC
// library has started.
void tavgw_mg_line_read_hook_states();
// The line's registration was accepted, or restored when the gateway
// registered again: it is in use, and once there it is as its phone is, as
// its hook events have left it (the phone may have moved while the line was
// out of use, or before the start). A line with no call takes its call state
// (pots_state) from the hook, 2 off hook or 1 on hook; a line that rings or is
// in a call (4 to 7) keeps its state, as the registration keeps its call. An
// off-hook line is opened in the media processor. A line on hook was closed
// when it was hung up, in use or out of use, unless a call holds it: it is
// left as it is, so a call's hold and a ringing stay. Runs under the line's
// hook mutex, so no hook event of the line comes between the reading and what
// it sets; the termination manager's mutex may be held (it is taken before the
// hook mutex, never after).
void tavgw_mg_line_registered(int line);
void tavgw_mg_onhook_timer_proc(ZnTimer* timer, void* datum);
void megaco_pots_dial_ind_timer_proc(ZnTimer* timer, void* datum);
// Releases at most one queued digit of the line (also run by the endpoint
// client when the gate opens for dial tone).
void megaco_pots_dial_num_fifo_buffer_func(int line);
// Queues one digit character on the line.
void tavgw_mg_dial_num_fifo_push(int line, char digit);
// 1 when no digit waits on the line (also for a line outside 0..1): dial
// tone is played only then.
int tavgw_mg_dial_num_fifo_empty(int line);

// The line's call count: how many calls it has left. What the line hears
// (keys, tones, flashes) leaves with the count of when it was heard, and is
// handed to the stack only while the count is the same (0 for a line outside
// 0..1).
uint32_t tavgw_mg_line_call(int line);
// The line has left its call (on the thread of the controller's command):
// the keys waiting in its queue and its answer-tone timers are dropped, and
// the count moves on, so that nothing heard before is reported in the next
// call. Ends a hold.
void tavgw_mg_line_left_call(int line);
// A Move is taking the line out of its call (held 1) and may still fail:
// the keys waiting in its queue stay there, unreleased, and the queue reads
// empty to the signals the Move brings. Held 0: the Move failed, the line is
// in its call and its keys leave as before. What else the line hears meanwhile
// leaves with the call's count, kept or dropped with the call.
void tavgw_mg_line_hold_call(int line, int held);

#endif
