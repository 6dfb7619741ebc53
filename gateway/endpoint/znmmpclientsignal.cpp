#include <strings.h>

#include <atomic>
#include <cstring>

#include "unitstate/tavgw_line.h"
#include "gateway/endpoint/znmmpclient.h"
#include "gateway/endpoint/znmmpclientline.h"
#include "gateway/line/tavgw_mg_line.h"
#include "gateway/log/velcor_log.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_port.h"
#include "media/voice/velcor_media_ring.h"

namespace {

// What a signal's start leaves on its line, and so what its stop ends. The
// ringback tone also puts the line in ringback.
enum class Plays { Nothing, Tone, Ringback, Ring };

// Each start answers 0, or what the media processor answered a tone it
// refused (the dial tones' starts answer 0 whatever it did).
int busyTone(int line)
{
    return velcor_media_busytone_start(line);
}

// Dial tone opens the digit gate; digits the subscriber already dialled leave
// at once and take the place of the tone.
int dialTone(int line)
{
    if (tavgw_mg_dial_num_fifo_empty(line) != 0) {
        velcor_media_dialtone_start(line);
    } else {
        VELCOR_LOG_DEBUG("No Dial Tone with dial ind !");
    }
    znMmpClientOpenDigitGate(line);
    megaco_pots_dial_num_fifo_buffer_func(line);
    return 0;
}

// The line is in ringback once its tone plays.
int ringbackTone(int line)
{
    const int32_t refused = velcor_media_ringback_start(line);
    if (refused == 0) {
        tavgw_line_set_state(line, MEGACO_PORT_RINGBACK);
    }
    return refused;
}

int warningTone(int line)
{
    return velcor_media_warningtone_start(line);
}

// The ring cadence and frequency are the line's own settings: "cad" and
// "freq" change nothing. The ring signal holds the line's ring; a ring it
// takes over from the caller-ID display leaves the line's state as the
// display set it (a display in a call leaves the call's).
int ring(int line)
{
    if (velcor_media_ring_hold(line, VELCOR_MEDIA_RING_SIGNAL, 1) == 1) {
        tavgw_line_set_state(line, MEGACO_PORT_RINGING);
    }
    znMmpClientOpenDigitGate(line);
    return 0;
}

int nothing(int)
{
    return 0;
}

int callWaitingTone(int line)
{
    return velcor_media_callwaiting_tone_start(line);
}

int howlerTone(int line)
{
    return velcor_media_howlertone_start(line);
}

int specialDialTone(int line)
{
    velcor_media_xcgspec_tone_start(line);
    znMmpClientOpenDigitGate(line);
    return 0;
}

int plainDialTone(int line)
{
    velcor_media_dialtone_start(line);
    return 0;
}

struct SignalAction {
    const char* id;
    const char* package; // null: any package
    int (*start)(int line);
    Plays plays;
    const char* text;
};

// Tried in order, ignoring case. Only cg names bt, dt, rt and wt, so an entry
// stands for one signal. alert/ri rings nothing, so it holds no ring and its
// stop lets go of none.
constexpr SignalAction SIGNAL_ACTIONS[] = {
    {"bt", nullptr, busyTone, Plays::Tone, "Starting Busy Tone!"},
    {"dt", nullptr, dialTone, Plays::Tone, "Starting Dial Tone!"},
    {"rt", nullptr, ringbackTone, Plays::Ringback, "Starting Ringback Tone!"},
    {"wt", nullptr, warningTone, Plays::Tone, "Starting Callwarning Tone!"},
    {"ri", "al", ring, Plays::Ring, "Starting Ring!"},
    {"ct", "cg", nothing, Plays::Nothing, "Starting cg/ct Tone!"},
    {"sit", "cg", nothing, Plays::Nothing, "Starting cg/sit Tone!"},
    {"prt", "cg", nothing, Plays::Nothing, "Starting cg/prt Tone!"},
    {"cw", "cg", callWaitingTone, Plays::Tone, "Starting cg/cw Tone!"},
    {"cr", "cg", nothing, Plays::Nothing, "Starting cg/cr Tone!"},
    {"ct", "ct", nothing, Plays::Nothing, "Starting ct/ct Tone!"},
    {"rsp", "ct", nothing, Plays::Nothing, "Starting ct/rsp Tone!"},
    {"roh", "xcg", howlerTone, Plays::Tone, "Starting xcg/roh Tone!"},
    {"spec", "xcg", specialDialTone, Plays::Tone, "Starting xcg/spec Tone!"},
    {"srdt", "xsrvtn", nothing, Plays::Nothing, "Starting xsrvtn/srdt Tone!"},
    {"ht", "srvtn", nothing, Plays::Nothing, "Starting srvtn/ht Tone!"},
    {"rdt", "srvtn", plainDialTone, Plays::Tone, "Starting srvtn/ht Tone!"},
    {"ri", "alert", nothing, Plays::Nothing, "Starting alert/ri Tone!"}, // "pattern" and "btd" change nothing
};

// The tone signal whose tone each line plays, or null once that one
// stopped: the tone is that signal's to stop. A line's signals start and stop
// under its termination's lock, which orders them; the word is atomic so that
// the threads that take that lock in turn (command workers, the event and
// timer threads) read it whole.
std::atomic<const SignalAction*> g_lineTone[TAVGW_LINE_COUNT];

bool isSignal(const char* id, const char* package, const char* wantedId, const char* wantedPackage)
{
    return strcasecmp(id, wantedId) == 0 &&
           (wantedPackage == nullptr || (package != nullptr && strcasecmp(package, wantedPackage) == 0));
}

const SignalAction* findAction(const char* id, const char* package)
{
    for (const SignalAction& action : SIGNAL_ACTIONS) {
        if (isSignal(id, package, action.id, action.package)) {
            return &action;
        }
    }
    return nullptr;
}

bool playsTone(const SignalAction* action)
{
    return action->plays == Plays::Tone || action->plays == Plays::Ringback;
}

// The tone stops only while it is still this signal's: a tone another signal
// started since is that signal's to stop. 0 when the tone would not stop.
int stopTone(int line, const SignalAction* action)
{
    if (action->plays == Plays::Ringback) {
        tavgw_line_state_to_hook(line, MEGACO_PORT_RINGBACK);
    }
    const SignalAction* played = action;
    if (!tavgw_line_is_valid(line) || !g_lineTone[line].compare_exchange_strong(played, nullptr)) {
        return 1;
    }
    return velcor_media_stop_tone(line) == 0 ? 1 : 0;
}

} // namespace

int znMmpClientStart(ZnMmpClient*, ZnEppClientEndpoint* endpoint, ZnMdmSignal* signal, ZnMdmError* error)
{
    const char* id = znMdmSignalGetId(signal);
    if (id == nullptr || endpoint == nullptr) {
        return 0;
    }
    const SignalAction* action = findAction(id, znMdmSignalGetPkg(signal));
    if (action == nullptr) {
        VELCOR_LOG_WARNING("Start Signal Tone Failed!");
        return 0;
    }
    int line = static_cast<int>(endpoint->line_id);
    VELCOR_LOG_DEBUG("%s", action->text);
    // The tone is this signal's only when its start played one: asked for a
    // tone while one plays, the port keeps the one that plays, and dial tone
    // gives way to digits already dialled.
    const uint32_t tones = velcor_media_port_tone_starts(line);
    if (action->start(line) != 0) {
        VELCOR_LOG_ERROR("the media processor refused the tone of %s on line %d", id, line);
        if (error != nullptr) {
            znMdmErrorSet(error, ZN_MDM_ERR_DEVICE, ZN_MDM_TEXT_SIGNAL_REFUSED);
        }
        return 0;
    }
    if (playsTone(action) && velcor_media_port_tone_starts(line) != tones && tavgw_line_is_valid(line)) {
        g_lineTone[line] = action;
    }
    return 1;
}

int znMmpClientStop(ZnMmpClient*, ZnEppClientEndpoint* endpoint, ZnMdmSignal* signal)
{
    VELCOR_LOG_DEBUG("znMmpClientStop");
    if (endpoint == nullptr) {
        return 0;
    }
    const char* id = signal != nullptr ? znMdmSignalGetId(signal) : nullptr;
    if (id == nullptr) {
        return 1;
    }
    const char* package = znMdmSignalGetPkg(signal);
    int line = static_cast<int>(endpoint->line_id);
    // Each ring signal lets go of its own hold on the line's ring: the ring
    // goes on while another holds it.
    if (isSignal(id, package, "dwa", "andisp")) {
        velcor_media_callerid_stop(line);
        return 1;
    }
    const SignalAction* action = findAction(id, package);
    if (action == nullptr || action->plays == Plays::Nothing) {
        return 1;
    }
    if (action->plays == Plays::Ring) {
        velcor_media_ring_release(line, VELCOR_MEDIA_RING_SIGNAL);
        return 1;
    }
    return stopTone(line, action);
}

int znMmpClientClose(ZnMmpClient*, ZnEppClientEndpoint* endpoint, void*)
{
    if (endpoint == nullptr) {
        return 1;
    }
    int line = static_cast<int>(endpoint->line_id);
    VELCOR_LOG_DEBUG("znMmpClientClose - velcor_media_port_close_line(mmp_close_line),line:%d \n", line);
    velcor_media_port_close_line(line);
    VELCOR_LOG_DEBUG("RELEASE phy term LINE %d", line);
    return 1;
}
