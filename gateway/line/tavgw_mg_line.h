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
// on the toolkit's timer thread.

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
// 1 while the line is off hook as its events tell it: from the off-hook
// event this handling has handled until the on-hook it confirms (an on-hook
// awaiting confirmation may still turn out a flash). A hook change the SLIC
// library has stored but whose event is not handled yet does not count. 0 on
// hook and for a line outside 0..1. Before the line's first hook event it is
// the SLIC library's start-up reading, once tavgw_mg_line_read_hook_states
// has taken it.
int tavgw_mg_line_is_off_hook(int line);
// The same, with the number of the line's last hook change (numbered per line
// from 1, each "of" or "on" carrying the number of the change it tells; 0
// before any, and for a line outside 0..1) read together with it: the state is
// stored before its event is sent.
int tavgw_mg_line_read_hook(int line, uint32_t* number);
// Takes each line's hook state from the SLIC library (which reads every line
// as it starts), for a line whose handling has seen no hook event yet: a
// phone already off hook at start is off hook for the hook-state check, and
// its first on-hook is the first change. Run by the start-up once the SLIC
// library has started.
void tavgw_mg_line_read_hook_states();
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

#endif
