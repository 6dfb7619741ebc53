#ifndef ZN_UNITSTATE_TAVGW_LINE_H
#define ZN_UNITSTATE_TAVGW_LINE_H

#include <atomic>
#include <cstdint>

// The per-line records of the gateway's two phone lines (index 0 and 1):
// registration, call state and service state, the saved registered word and
// the code mode of the line's stream. The stack's termination code, the
// media layer and the application all read and write them, so they sit
// below all three. Every writer stores a whole word; the words are atomic so
// that a word stored on one thread is read whole on another.

constexpr int TAVGW_LINE_COUNT = 2;
constexpr int TAVGW_LINE_NAME_SIZE = 32;

// pots_state values: where the line's call stands.
enum : uint32_t {
    MEGACO_PORT_ACTIVE = 0,          // active, not registered
    MEGACO_PORT_ONHOOK = 1,          // registered, on hook
    MEGACO_PORT_OFFHOOK = 2,
    MEGACO_PORT_DDCE = 3,            // the controller enabled digit completion events
    MEGACO_PORT_RINGING = 4,
    MEGACO_PORT_RINGBACK = 5,
    MEGACO_PORT_CONNETING = 6,       // call media being connected
    MEGACO_PORT_CONNECTED = 7,
    MEGACO_PORT_RELEASED = 8,
    MEGACO_PORT_REG_REFUSED = 9,
    MEGACO_PORT_INACTIVE = 10,       // line not active in the configuration
};

// service_state values.
enum : uint32_t {
    TAVGW_SERVICE_UNREGISTERED = 0,
    TAVGW_SERVICE_FORCED_OUT = 1,    // Forced or Graceful ServiceChange from the controller
    TAVGW_SERVICE_STATE_OUT = 2,     // termination state OutOfService
    TAVGW_SERVICE_IN = 3,
};

// Port code mode values: the codec of the line's current stream.
enum : uint32_t {
    TAVGW_CODE_MODE_PCMA = 0,        // payload 8
    TAVGW_CODE_MODE_G729 = 1,        // payload 18
    TAVGW_CODE_MODE_PCMU = 2,        // payload 0
    TAVGW_CODE_MODE_G723 = 3,        // payload 4
    TAVGW_CODE_MODE_G726 = 4,        // payload 2
    TAVGW_CODE_MODE_T38 = 5,
};

struct tavgw_line_reg {
    char name[TAVGW_LINE_NAME_SIZE];
    std::atomic<uint32_t> registered;
};

struct tavgw_pots_line {
    char name[TAVGW_LINE_NAME_SIZE];
    std::atomic<uint32_t> pots_state;
    std::atomic<uint32_t> dial_ind_enable;  // 1: queued digits may leave
};

struct tavgw_port_service {
    char name[TAVGW_LINE_NAME_SIZE];
    std::atomic<uint32_t> service_state;
};

// The records of both lines; every word 0 and every name empty at load.
extern tavgw_line_reg g_tavgw_line_reg[TAVGW_LINE_COUNT];
// Copy of registered kept while the gateway's registration is restarted.
extern std::atomic<uint32_t> g_tavgw_line_reg_saved[TAVGW_LINE_COUNT];
extern tavgw_pots_line g_tavgw_pots_line[TAVGW_LINE_COUNT];
extern tavgw_port_service g_tavgw_port_service[TAVGW_LINE_COUNT];
extern std::atomic<uint32_t> g_tavgw_port_code_mode[TAVGW_LINE_COUNT];

// What the lookups between phone lines and IP lines answer when there is
// no such line.
constexpr int TAVGW_NO_LINE = 255;

// True for 0 and 1 only. Line numbers from devices, sockets and lookups go
// through this before they index a per-line record: anything else means "no
// phone line".
inline bool tavgw_line_is_valid(int line)
{
    return line >= 0 && line < TAVGW_LINE_COUNT;
}

// Copies the termination name into the line's three records (cut to 31
// characters); null clears them. Does nothing for a line outside 0..1.
void tavgw_line_set_name(int line, const char* name);
// The line whose records carry this termination name, ignoring case; -1 for
// none, for a null or empty name.
int tavgw_line_find_by_name(const char* name);
// The registered word of the line; 0 outside 0..1.
uint32_t tavgw_line_is_registered(int line);
// The bit of a call state (pots_state) in a mask of states.
constexpr uint32_t tavgw_line_state_bit(uint32_t state)
{
    return state < 32 ? 1u << state : 0;
}
// Ringing (4) to the call connected (7): a call's state is its handling's
// until the call is released (8) or its ring stops unanswered. A line's
// registration accepted, or the gateway's own begun again or restored, all
// keep the line's calls, so they leave these as they are.
constexpr uint32_t TAVGW_LINE_STATES_IN_CALL =
    tavgw_line_state_bit(MEGACO_PORT_RINGING) | tavgw_line_state_bit(MEGACO_PORT_RINGBACK) |
    tavgw_line_state_bit(MEGACO_PORT_CONNETING) | tavgw_line_state_bit(MEGACO_PORT_CONNECTED);

// Every store of a line's call state by its own handling (hook, ring, call,
// registration) goes through here: it stores `state` unless the line's state
// is one of `keep` (a mask of tavgw_line_state_bit) or the line is out of
// use (10). Only the configuration takes a line out of use and puts it back
// (tavgw_line_set_in_use): a line out of use reads so whatever its handling
// stores meanwhile, in whatever order against the configuration's change.
// The state is judged and replaced in one step, so a state another thread
// stores in between is judged in turn, never overwritten unseen. True when
// stored, with the state it replaced in *replaced when given; nothing for a
// line outside 0..1.
bool tavgw_line_set_state(int line, uint32_t state, uint32_t keep = 0, uint32_t* replaced = nullptr);
// The configuration's own store, over any state: the line in use, not
// registered (0), or out of use (10). Nothing for a line outside 0..1.
void tavgw_line_set_in_use(int line, bool inUse);
// The configuration's putting back in use of a line it has in use: a line
// still out of use (10) reads in use, not registered (0), in one step; a line
// already in use keeps its state. Nothing for a line outside 0..1.
void tavgw_line_back_in_use(int line);

// The line's hook as the line event handling has told it, with the number of
// its last hook event, in one word so a reader takes both together:
// number << 2 | state. State 1 from the off-hook the handling sends until the
// on-hook it confirms (an on-hook awaiting confirmation may still turn out a
// flash), 0 on hook, TAVGW_LINE_HOOK_UNKNOWN until the line's first hook
// event or the start-up's reading of the SLIC library, whichever comes first.
// The SLIC library stores a hook change before its event reaches the handling,
// so its own reading may be ahead of the line's events. Each change of the
// stored state takes the next number (per line from 1), also one no event
// tells (a line out of use, the start-up reading); an "of" or "on" carries the
// number of the change it tells, so one that repeats the stored state repeats
// its number. The state and its number are stored before the event is sent: a
// reader never sees a state older than an event already on its way. Only the
// line event handling writes it; it sits here so that the hook-state check
// and the call records, which hand a line back its state when it leaves a
// call, judge the hook as the line's events do.
constexpr uint32_t TAVGW_LINE_HOOK_UNKNOWN = 2;
extern std::atomic<uint32_t> g_tavgw_line_hook[TAVGW_LINE_COUNT];
inline uint32_t tavgw_line_hook_number(uint32_t word)
{
    return word >> 2;
}
// 1 while the line is off hook as its events tell it, 0 otherwise (also while
// unknown and for a line outside 0..1); *number is the number read with it (0
// before any hook event and for a line outside 0..1).
int tavgw_mg_line_read_hook(int line, uint32_t* number);
// The same without the number.
int tavgw_mg_line_is_off_hook(int line);
// The line's pots_state, while it is still `from`, becomes what its hook
// tells as above: off hook (2) or on hook (1), through tavgw_line_set_state.
// Replaced only over `from`, so a state the line handling or a call stores
// meanwhile stays. Nothing for a line outside 0..1.
void tavgw_line_state_to_hook(int line, uint32_t from);

// Hook-flash flag, one per line: set by a detected hook flash, cleared by the
// line's next confirmed on-hook. While it is set the line stays open: the
// disconnect callback and the media layer's line close do nothing for it.
// Outside 0..1 the getter returns 0 and the setter does nothing.
int tavgw_mg_get_flashhook_flag(int line);
void tavgw_mg_set_flashhook_flag(int line, int value);

// Back to the state at load: every word 0, every name empty, no flash.
void tavgw_line_reset_all();

#endif
