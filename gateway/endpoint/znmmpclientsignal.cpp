#include <strings.h>

#include <cstring>

#include "unitstate/tavgw_line.h"
#include "gateway/endpoint/znmmpclient.h"
#include "gateway/endpoint/znmmpclientline.h"
#include "gateway/line/tavgw_mg_line.h"
#include "gateway/log/velcor_log.h"
#include "media/slic/libslic.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_port.h"

namespace {

void busyTone(int line) { velcor_media_busytone_start(line); }

// Dial tone opens the digit gate; digits the subscriber already dialled leave
// at once and take the place of the tone.
void dialTone(int line)
{
    if (tavgw_mg_dial_num_fifo_empty(line) != 0) {
        velcor_media_dialtone_start(line);
    } else {
        VELCOR_LOG_DEBUG("No Dial Tone with dial ind !");
    }
    znMmpClientOpenDigitGate(line);
    megaco_pots_dial_num_fifo_buffer_func(line);
}

void ringbackTone(int line)
{
    znMmpClientSetPotsState(line, MEGACO_PORT_RINGBACK);
    velcor_media_ringback_start(line);
}

void warningTone(int line) { velcor_media_warningtone_start(line); }

// The ring cadence and frequency are the line's own settings: "cad" and
// "freq" change nothing.
void ring(int line)
{
    velcor_media_ring_start(line, 0);
    znMmpClientSetPotsState(line, MEGACO_PORT_RINGING);
    znMmpClientOpenDigitGate(line);
}

void nothing(int) {}

void callWaitingTone(int line) { velcor_media_callwaiting_tone_start(line); }

void howlerTone(int line) { velcor_media_howlertone_start(line); }

void specialDialTone(int line)
{
    velcor_media_xcgspec_tone_start(line);
    znMmpClientOpenDigitGate(line);
}

void plainDialTone(int line) { velcor_media_dialtone_start(line); }

struct SignalAction {
    const char* id;
    const char* package; // null: any package
    void (*start)(int line);
    const char* text;
};

// Tried in order, ignoring case.
constexpr SignalAction SIGNAL_ACTIONS[] = {
    {"bt", nullptr, busyTone, "Starting Busy Tone!"},
    {"dt", nullptr, dialTone, "Starting Dial Tone!"},
    {"rt", nullptr, ringbackTone, "Starting Ringback Tone!"},
    {"wt", nullptr, warningTone, "Starting Callwarning Tone!"},
    {"ri", "al", ring, "Starting Ring!"},
    {"ct", "cg", nothing, "Starting cg/ct Tone!"},
    {"sit", "cg", nothing, "Starting cg/sit Tone!"},
    {"prt", "cg", nothing, "Starting cg/prt Tone!"},
    {"cw", "cg", callWaitingTone, "Starting cg/cw Tone!"},
    {"cr", "cg", nothing, "Starting cg/cr Tone!"},
    {"ct", "ct", nothing, "Starting ct/ct Tone!"},
    {"rsp", "ct", nothing, "Starting ct/rsp Tone!"},
    {"roh", "xcg", howlerTone, "Starting xcg/roh Tone!"},
    {"spec", "xcg", specialDialTone, "Starting xcg/spec Tone!"},
    {"srdt", "xsrvtn", nothing, "Starting xsrvtn/srdt Tone!"},
    {"ht", "srvtn", nothing, "Starting srvtn/ht Tone!"},
    {"rdt", "srvtn", plainDialTone, "Starting srvtn/ht Tone!"},
    {"ri", "alert", nothing, "Starting alert/ri Tone!"}, // "pattern" and "btd" change nothing
};

} // namespace

int znMmpClientStart(ZnMmpClient*, ZnEppClientEndpoint* endpoint, ZnMdmSignal* signal)
{
    const char* id = znMdmSignalGetId(signal);
    if (id == nullptr || endpoint == nullptr) {
        return 0;
    }
    const char* package = znMdmSignalGetPkg(signal);
    int line = static_cast<int>(endpoint->line_id);
    for (const SignalAction& action : SIGNAL_ACTIONS) {
        if (strcasecmp(id, action.id) != 0) {
            continue;
        }
        if (action.package != nullptr && (package == nullptr || strcasecmp(package, action.package) != 0)) {
            continue;
        }
        VELCOR_LOG_DEBUG("%s", action.text);
        action.start(line);
        return 1;
    }
    VELCOR_LOG_WARNING("Start Signal Tone Failed!");
    return 0;
}

int znMmpClientStop(ZnMmpClient*, ZnEppClientEndpoint* endpoint, ZnMdmSignal*)
{
    VELCOR_LOG_DEBUG("znMmpClientStop");
    if (endpoint == nullptr) {
        return 0;
    }
    int line = static_cast<int>(endpoint->line_id);
    libslic_set_ring_status(line, 0);
    const int stopped = velcor_media_stop_tone(line) == 0 ? 1 : 0;
    // A ring or ringback stopped before the call moved the line on
    // (answered, connected) leaves the line as its hook is: no call is left
    // to say otherwise.
    tavgw_line_state_to_hook(line, MEGACO_PORT_RINGING);
    tavgw_line_state_to_hook(line, MEGACO_PORT_RINGBACK);
    return stopped;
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
