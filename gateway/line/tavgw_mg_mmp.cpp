/*
 * Decodes the media processor's fixed-layout events by reading 32-bit words and single bytes at
 * fixed offsets, and routes each event type to its handler. Fax and modem tones drive a per-line
 * state machine that looks at the IP line's current mode and the previous tone. That state machine
 * switches the IP line between VOIP, VBD and FOIP and sends heard events with the line's call
 * count. ANS and ANSAM are reported through 1000 ms timers whose armings are kept under a per-line
 * mutex, so a stopped or re-armed timer's late expiry reports nothing. Fax relay, connection and
 * change events first map an IP line back to its phone line, then switch modes.
 */
#include "gateway/line/tavgw_mg_mmp.h"

#include "core/kernel/znmutex.h"
#include "gateway/call/velcor_call.h"
#include "gateway/endpoint/queue/znmmpclientqueue.h"
#include "gateway/line/tavgw_mg_line.h"
#include "gateway/log/velcor_log.h"
#include "media/mmp/mmp_cmd.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_codec.h"
#include "media/voice/velcor_media_playback.h"
#include "media/voice/velcor_media_port.h"
#include "platform/pfbytes.h"

#include <algorithm>
#include <iterator>

// Per-line timers for the delayed ANS and ANSAM reports; their expiry callbacks report only when
// answerTimerDue confirms the arming.
ZnTimer g_AnsTimer[TAVGW_LINE_COUNT];
ZnTimer g_AnsamTimer[TAVGW_LINE_COUNT];
// The next fax-tone event reads these: tones 4 and 16 switch to FOIP only when one directly
// follows the other.
int32_t g_MftdLastTone[TAVGW_LINE_COUNT];
int32_t g_MftdLastMode[TAVGW_LINE_COUNT];

namespace {

// Indexed by the FOIP state word of a type-3 event; nameOf turns any value past the 13 names into
// "UNKNOWN".
constexpr const char* kFaxStates[] = {"NONE",
                                      "IDLE",
                                      "PREPARE",
                                      "NEGOTIATING",
                                      "TRAINING RX",
                                      "TRAINING TX",
                                      "CONNECTED",
                                      "END OF PAGE",
                                      "PROCESS IS INTERRUPTED",
                                      "END OF FILE",
                                      "PI",
                                      "DISCONNECT",
                                      "NSS (Non-Standard Facilities)"};
constexpr const char* kConnectionEvents[] = {"CONNECTION CONNECTED", "CONNECTION DISCONNECTED", "SSRC CHANGED",
                                             "SSRC COLLISION",       "BYE RECEIVED",            "TIMEOUT"};

template <size_t N>
const char* nameOf(const char* const (&names)[N], uint32_t i)
{
    return i < N ? names[i] : "UNKNOWN";
}

void sendEvent(int line, const char* text)
{
    // Uses the call count at the moment of sending; the delayed ANS and ANSAM reports pass the
    // count stored at arming instead.
    mgcMmpClientSendHeardEvent(line, text, tavgw_mg_line_call(line));
}

int lineOf(const void* datum)
{
    // Timer callbacks receive a pointer to the line number as their datum; a null datum gives -1,
    // which then meets the callers' validity test.
    return datum != nullptr ? *static_cast<const int*>(datum) : -1;
}

bool running(const ZnTimer& timer)
{
    // A timer counts as running only while ALIVE; answerTimerDue uses this to detect a re-arming
    // made after the expiry fired.
    return timer.state.load() == ZN_TIMER_STATE_ALIVE;
}

// An answer-tone timer's arming, under the line's tone mutex (tone events
// arm and stop on the media processor's thread, the controller's commands
// stop, the expiry runs on the timer thread): an expiry reports only the
// arming it belongs to, never one stopped or armed again after the expiry
// was taken, and with the call count of the tone that armed it.
struct AnswerArming {
    // Cleared both by a stop and by the expiry that reports, so each arming reports at most once.
    bool armed = false;
    // Call count taken when the tone armed the timer, so a report that fires after the line left
    // its call still carries the old count.
    uint32_t call = 0;
};

struct AnswerTimers {
    // The mutex is constructed together with the object; the function-local static array below is
    // built on first use.
    AnswerTimers() { znMutexConstruct(&mutex); }
    ZnMutex mutex;
    AnswerArming ans;
    AnswerArming ansam;
};

AnswerTimers& answerTimersOf(int line)
{
    static AnswerTimers timers[TAVGW_LINE_COUNT];
    return timers[line];
}

AnswerArming& armingOf(int line, const ZnTimer* timer)
{
    AnswerTimers& t = answerTimersOf(line);
    // Any timer other than the line's ANS timer selects the ANSAM arming.
    return timer == &g_AnsTimer[line] ? t.ans : t.ansam;
}

void armAnswerTimer(int line, ZnTimer& timer)
{
    ZnMutexLock lock(&answerTimersOf(line).mutex);
    // Restarting the 1000 ms timer and recording the arming under one lock keeps an expiry from
    // pairing the fresh timer with the old arming's count.
    znTimerReset(&timer, TAVGW_ANS_MS);
    armingOf(line, &timer) = {true, tavgw_mg_line_call(line)};
}

void stopAnswerTimer(int line, ZnTimer& timer)
{
    ZnMutexLock lock(&answerTimersOf(line).mutex);
    // Stopping the timer alone would not keep an expiry already on its way from reporting;
    // clearing armed does.
    znTimerStop(&timer);
    armingOf(line, &timer).armed = false;
}

// In the timer's callback: true with the call count when this expiry is the
// arming's own.
bool answerTimerDue(int line, ZnTimer* timer, uint32_t* call)
{
    ZnMutexLock lock(&answerTimersOf(line).mutex);
    AnswerArming& arming = armingOf(line, timer);
    // Not armed means the arming was stopped or has already reported. Still running means it was
    // armed again after this expiry fired, so the new arming reports on its own expiry.
    if (!arming.armed || running(*timer))
        return false;
    arming.armed = false;
    *call = arming.call;
    return true;
}

// The switches of one call's IP line as the tone and state tables name them.
struct IpLine {
    int line;
    int ip;

    // status and trigger are passed through to the mode change; voip() always uses the same fixed
    // arguments.
    void vbd(uint8_t status, uint32_t trigger) const
    {
        velcor_media_port_change_mode(line, ip, MMP_LINE_MODE_VBD, status, 0, 0, 0, trigger);
    }
    void foip(uint8_t status, uint32_t trigger) const
    {
        velcor_media_port_change_mode(line, ip, MMP_LINE_MODE_FOIP, status, 0, 0, 0, trigger);
    }
    void voip() const { velcor_media_port_change_mode(line, ip, MMP_LINE_MODE_VOIP, 1, 1, 1, 1, 0); }
    // Sets all four echo canceller parameters to 0 on the phone line; the tone table uses this
    // when the IP line is already in the mode a tone would switch to.
    void echoCancellerOff() const { velcor_media_port_set_lec_status(line, 0, 0, 0, 0); }
};

// The phone line of a call's IP line; false (with the warning) when the IP
// line is none or no call joins a phone line to it.
bool phoneOf(int ip, int* phone)
{
    *phone = velcor_call_get_line_from_ip_line(ip);
    // The lookup runs before the IP line itself is tested, so it runs even for an IP line of 0 or
    // below; both failures log the same warning.
    if (ip <= 0 || !tavgw_line_is_valid(*phone)) {
        VELCOR_LOG_WARNING("Get phone_line failed : %d! ,by ip_line :%d ", *phone, ip);
        return false;
    }
    return true;
}

// As above without the test of the IP line itself (codec, payload type and
// media type changes).
bool phoneOfChange(int ip, int* phone)
{
    *phone = velcor_call_get_line_from_ip_line(ip);
    // Unlike phoneOf, an IP line of 0 or below is accepted as long as it maps to a valid phone
    // line.
    if (!tavgw_line_is_valid(*phone)) {
        VELCOR_LOG_WARNING("Get ip_line failed : %d!by phone_line : %d", ip, TAVGW_NO_LINE);
        return false;
    }
    return true;
}

// Logs the lines of a chain from the given state to its end.
void logChain(const int32_t* order, const char* const* lines, size_t n, uint32_t from)
{
    // A state missing from the chain leaves at at the end, so nothing is logged. Example: fax
    // state 2 sits at index 3 of its chain, so PREPARE and the five lines after it are logged.
    const int32_t* at = std::find(order, order + n, static_cast<int32_t>(from));
    for (size_t i = static_cast<size_t>(at - order); i < n; ++i)
        VELCOR_LOG_INFO("%s", lines[i]);
}

}  // namespace

int tavgw_mg_mmp_event_handler(const uint8_t* event, int)
{
    // Each field is a 32-bit word at a fixed byte offset, read through pfLoadU32; sword reads the
    // same word as signed. Offset 0 holds the type and offset 4 the line.
    auto word = [event](size_t at) { return pfLoadU32(event + at); };
    auto sword = [event](size_t at) { return static_cast<int32_t>(pfLoadU32(event + at)); };
    const uint32_t type = word(0);
    const int line = sword(4);
    VELCOR_LOG_DEBUG("\n*** MMP EVENT : ev->type is %d \n", static_cast<int>(type));
    switch (type) {
    case 0:
        // Detections on the fax-tone profile go to the fax/modem tone handler, with the tone id at
        // offset 12 and the word at offset 20. Every other profile is a tone or digit detection
        // for the phone line.
        if (word(8) == TAVGW_MFTD_PROFILE) {
            VELCOR_LOG_DEBUG("*** MMP FAX TONES EVENT <UTD>: line_id=%d utg_profile_id: %d tone_id=%d time_slot: %d "
                             "status=%d media_path=%d\n",
                             line, sword(8), sword(12), sword(16), sword(20), sword(24));
            tavgw_ua_handle_mmp_mftd_event(line, sword(12), word(20));
        } else {
            tavgw_mg_handle_mmp_utd_event(line, word(8), word(12), word(16), word(20));
        }
        break;
    case 1:
        VELCOR_LOG_DEBUG("\n*** MMP EVENT <UTG>: line_id=%d utg_profile_id: %d tone_id=%d time_slot: %d status=%d "
                         "media_path=%d\n",
                         line, sword(8), sword(12), sword(16), sword(20), sword(24));
        break;
    case 2:
        // Playback: each non-zero word starts the matching record or play step.
        if (word(8) != 0)
            velcor_media_playback_record_data(line, word(8));
        if (word(12) != 0)
            velcor_media_playback_play_data(line, word(12));
        break;
    case 3:
        VELCOR_LOG_DEBUG("*** MMP EVENT <FOIP>: line_id=%d state: %s\n", line, nameOf(kFaxStates, word(8)));
        tavgw_ua_handle_fax_event(line, word(8));
        break;
    case 4:
        VELCOR_LOG_DEBUG("*** MMP EVENT <VOICE QUALITY ALARM> line_id=%d R=%d MOS: %d local: %u status: %u\n", line,
                         sword(8), sword(12), event[16], event[17]);
        tavgw_ua_handle_voice_quality_event(line, sword(8), sword(12), event[16], event[17]);
        break;
    case 5:
        VELCOR_LOG_DEBUG("*** MMP CONNECTION EVENT %d (%s) on line %d \n", sword(8),
                         nameOf(kConnectionEvents, word(8)), line);
        tavgw_ua_handle_connection_event(line, word(8));
        break;
    case 6:
        VELCOR_LOG_DEBUG("*** MMP CODEC CHANGE EVENT on line %d: (%d , %u) --> (%d, %u)", line, sword(8), event[12],
                         sword(16), event[20]);
        tavgw_ua_handle_codec_change_event(line, sword(8), event[12], sword(16), event[20]);
        break;
    case 7:
    // Types 7 to 9 are ignored; type 10 is only logged.
    case 8:
    case 9:
        break;
    case 10:
        VELCOR_LOG_DEBUG("*** MMP RFC2833 EVENT on line %d: ev_id: %d volume: %u duration: %u media_path: %d end: %u",
                         line, sword(8), word(12), word(16), sword(24), event[20]);
        break;
    case 11:
        VELCOR_LOG_DEBUG("*** MMP MEDIA TYPE  CHANGE EVENT on line %d: old: %d new: %d", line, sword(8), sword(12));
        tavgw_ua_handle_media_type_change_event(line, sword(8), sword(12));
        break;
    case 12:
        VELCOR_LOG_DEBUG("*** MMP PT CHANGE EVENT on line %d: old_pt: %u new_pt: %u", line, event[8], event[9]);
        tavgw_ua_handle_pt_change_event(line, event[8], event[9]);
        break;
    default:
        VELCOR_LOG_DEBUG("unknown event type: %u", type);
        break;
    }
    // Always 0, also for unknown types.
    return 0;
}

void tavgw_mg_handle_mmp_utd_event(int line, uint32_t profile, uint32_t tone, uint32_t status, uint32_t path)
{
    VELCOR_LOG_DEBUG("*** MMP EVENT <UTD>: line_id=%d utd_profile_id: %d tone_id=%d status=%x media_path: %d", line,
                     static_cast<int>(profile), static_cast<int>(tone), status, static_cast<int>(path));
    // Line numbers index the per-line records: others are not ours.
    if (!tavgw_line_is_valid(line))
        return;
    // Every detection on a valid line stops the tone that line is playing, including a detection
    // that carries no digit.
    velcor_media_stop_tone(line);
    if ((status & TAVGW_UTD_DIGIT) == 0)
        return;
    // An id without a digit character queues nothing.
    const int c = velcor_media_digit_to_char(tone & 0xff);
    if (c >= 0)
        tavgw_mg_dial_num_fifo_push(line, static_cast<char>(c));
}

void tavgw_ua_handle_mmp_mftd_event(int line, int32_t tone, uint32_t path)
{
    if (!tavgw_line_is_valid(line))
        return;
    // Without an IP line joined to the phone line nothing is updated, including the last-tone
    // memory.
    const int ip = velcor_call_get_ip_line_from_line_id(line);
    if (ip == TAVGW_NO_LINE || ip <= 0) {
        VELCOR_LOG_WARNING("Get ip_line failed : %d!by phone_line : %d", ip, line);
        return;
    }
    const IpLine ipLine{line, ip};
    // The mode is read once before the switch, so every branch decides on the mode the IP line had
    // when the tone arrived.
    const uint32_t mode = velcor_media_port_get_ipline_mode(ip);
    VELCOR_LOG_INFO("Received Tone %d on line %d mpath: %d ", tone, line, static_cast<int>(path));
    if (path == 1)
        VELCOR_LOG_INFO("FAX/MODEM Ring Start On Line %d", ip);
    const bool voip = mode == MMP_LINE_MODE_VOIP;
    const bool vbd = mode == MMP_LINE_MODE_VBD;
    const bool foip = mode == MMP_LINE_MODE_FOIP;
    switch (tone) {
    // Tones 1 and 3 cancel a pending ANS report and tone 2 arms one, so ANS is reported only when
    // 1000 ms pass after tone 2 without tone 1 or 3.
    case 1:
        stopAnswerTimer(line, g_AnsTimer[line]);
        sendEvent(line, "V21flag");
        break;
    case 2:
        armAnswerTimer(line, g_AnsTimer[line]);
        break;
    case 3:
        stopAnswerTimer(line, g_AnsTimer[line]);
        if (voip) {
            ipLine.vbd(1, 1);
            sendEvent(line, "ANSBAR");
        }
        break;
    case 4:
        // In VOIP, tones 4 and 16 in either order switch to FOIP; tone 4 alone arms the ANSAM
        // report and switches to VBD. Example: last tone 16, now 4, gives FOIP and no ANSAM timer.
        if (voip) {
            if (g_MftdLastTone[line] == 16) {
                ipLine.foip(1, 1);
            } else {
                armAnswerTimer(line, g_AnsamTimer[line]);
                ipLine.vbd(1, 1);
            }
        }
        break;
    case 5:
        // Tone 5 cancels a pending ANSAM report.
        stopAnswerTimer(line, g_AnsamTimer[line]);
        if (voip) {
            ipLine.vbd(0, 2);
            sendEvent(line, "ANSAMBAR");
        } else {
            ipLine.echoCancellerOff();
        }
        break;
    case 6:
    case 19:
        break;
    case 7:
    case 20:
        // When already in FOIP, only the echo canceller is turned off; otherwise the IP line is
        // switched to FOIP with status 0 and trigger 2.
        if (foip)
            ipLine.echoCancellerOff();
        else
            ipLine.foip(0, 2);
        break;
    case 8:
    case 21:
        // Same pattern as the FOIP tones, for VBD.
        if (vbd)
            ipLine.echoCancellerOff();
        else
            ipLine.vbd(0, 2);
        break;
    case 9:
    case 22:
        if (voip)
            ipLine.vbd(0, 1);
        else
            ipLine.echoCancellerOff();
        break;
    case 10:
    case 12:
    case 13:
    case 17:
    case 23:
    case 24:
        if (voip)
            ipLine.vbd(1, 1);
        break;
    case 11:
        if (voip)
            ipLine.vbd(1, 2);
        break;
    case 14:
    case 18:
        VELCOR_LOG_DEBUG("MMP_UTD_MDMFAX_TONE_V21_MARK----- phone_line:%d,ip_line:%d \n", line, ip);
        break;
    case 16:
        if (voip && g_MftdLastTone[line] == 4)
            ipLine.foip(1, 1);
        break;
    // Tone 25 returns a VBD IP line to voice; in any other mode it does nothing.
    case 25:
        if (vbd)
            ipLine.voip();
        break;
    default:
        VELCOR_LOG_INFO("Tone Not Handled");
        break;
    }
    // Stored after every tone that found its IP line, handled or not, so an unhandled tone between
    // 4 and 16 breaks the pair.
    g_MftdLastTone[line] = tone;
    g_MftdLastMode[line] = static_cast<int32_t>(mode);
}

void tavgw_mg_ans_timer_proc(ZnTimer* timer, void* datum)
{
    // The datum is the line number the timer was registered with.
    const int line = lineOf(datum);
    uint32_t call = 0;
    if (!tavgw_line_is_valid(line) || !answerTimerDue(line, timer, &call))
        return;
    VELCOR_LOG_INFO("FXS LINE %d Notify dtt = ANS\n", line);
    // Reported with the count stored at arming, not with the current one.
    mgcMmpClientSendHeardEvent(line, "ANS", call);
}

void tavgw_mg_ansam_timer_proc(ZnTimer* timer, void* datum)
{
    const int line = lineOf(datum);
    uint32_t call = 0;
    if (!tavgw_line_is_valid(line) || !answerTimerDue(line, timer, &call))
        return;
    VELCOR_LOG_INFO("FXS LINE %d Notify dtt = ANSam\n", line);
    mgcMmpClientSendHeardEvent(line, "ANSAM", call);
}

void tavgw_mg_answer_timers_stop(int line)
{
    // Lines outside the valid range have no timers to stop.
    if (!tavgw_line_is_valid(line))
        return;
    stopAnswerTimer(line, g_AnsTimer[line]);
    stopAnswerTimer(line, g_AnsamTimer[line]);
}

void tavgw_ua_handle_fax_event(int ip, uint32_t state)
{
    int phone = TAVGW_NO_LINE;
    if (!phoneOf(ip, &phone))
        return;
    const IpLine ipLine{phone, ip};
    // Fax relay states are acted on only while the IP line is in FOIP mode.
    if (velcor_media_port_get_ipline_mode(ip) != MMP_LINE_MODE_FOIP) {
        VELCOR_LOG_ERROR("line %d not in foip mode", ip);
        return;
    }
    // The chain order matches the log lines below it one to one.
    static constexpr int32_t kChain[] = {7, 8, 10, 2, 3, 4, 5, 6, 12};
    static constexpr const char* kChainLines[] = {
        "MMP_FOIP_STATE_EOP --- Indicates end of page.",
        "MMP_FOIP_STATE_PROCINTERRUPT --- Indicates unexpectable process interruption.",
        "MMP_FOIP_STATE_PI --- .",
        "MMP_FOIP_STATE_PREPARE --- Indicates preparing for operation state of t.38 relay.",
        "MMP_FOIP_STATE_NEGOTIATING --- Indicates fax modems negotiation process.",
        "MMP_FOIP_STATE_TRAINR --- Indicates fax modem receiver training  process.",
        "MMP_FOIP_STATE_TRAINT --- Indicates fax modem transmitter training  process.",
        "MMP_FOIP_STATE_CONNECTED --- Indicates t.38 relay connection establish.",
        "MMP_FOIP_STATE_NSS --- Non standart T.30 extention, T.38 relay termination.",
    };
    switch (state) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 12:
        logChain(kChain, kChainLines, std::size(kChain), state);
        // Each of these relay states logs its chain, then calls vbd with status 0 and trigger 1 on
        // the IP line.
        ipLine.vbd(0, 1);
        break;
    case 9:
        sendEvent(phone, "EOF");
        VELCOR_LOG_INFO("MMP_FOIP_STATE_EOF --- Indicates end of fax session (normal).");
        // End of file reports EOF to the phone line and is then handled like a disconnect, which
        // returns the IP line to voice.
        [[fallthrough]];
    case 11:
        VELCOR_LOG_INFO("MMP_FOIP_STATE_DISCONNECT --- Indicates normal fax session disconnection.");
        ipLine.voip();
        break;
    // States 0 and 1, and values above 12, do nothing.
    default:
        break;
    }
}

void tavgw_ua_handle_connection_event(int ip, uint32_t event)
{
    int phone = TAVGW_NO_LINE;
    if (!phoneOf(ip, &phone))
        return;
    static constexpr int32_t kChain[] = {0, 2, 3, 4};
    static constexpr const char* kChainLines[] = {
        "MMP_CONNECTION_EVENT_CONNECTED --- RTP session traffic started.",
        "MMP_CONNECTION_EVENT_SSRC_CHANGED --- Received RTP SSRC has changed.",
        "MMP_CONNECTION_EVENT_SSRC_COLLISION --- RTP SSRC collisions detected.",
        "MMP_CONNECTION_EVENT_RTCP_BYE_RECEIVED --- RTCP bye message received.",
    };
    switch (event) {
    case 0:
    case 2:
    case 3:
    case 4:
        logChain(kChain, kChainLines, std::size(kChain), event);
        break;
    case 1:
        VELCOR_LOG_INFO("MMP_CONNECTION_EVENT_DISCONNECTED --- RTP session traffic interrupt.");
        // A disconnect also logs the timeout line; both return the IP line to voice.
        [[fallthrough]];
    case 5:
        VELCOR_LOG_INFO("MMP_CONNECTION_EVENT_TIMEOUT --- RTP session timed out.");
        IpLine{phone, ip}.voip();
        break;
    default:
        break;
    }
}

void tavgw_ua_handle_codec_change_event(int ip, int32_t, uint8_t, int32_t, uint8_t)
{
    int phone = TAVGW_NO_LINE;
    // Any codec change on a joined IP line returns it to voice; the codec values themselves are
    // not looked at.
    if (phoneOfChange(ip, &phone))
        IpLine{phone, ip}.voip();
}

void tavgw_ua_handle_pt_change_event(int ip, uint8_t, uint8_t new_pt)
{
    int phone = TAVGW_NO_LINE;
    if (!phoneOfChange(ip, &phone))
        return;
    const IpLine ipLine{phone, ip};
    // On a voice IP line, a payload-type change switches to VBD. In any other mode, the line
    // returns to voice only when the new payload type is the one codec type 1 maps to.
    if (velcor_media_port_get_ipline_mode(ip) == MMP_LINE_MODE_VOIP)
        ipLine.vbd(1, 1);
    else if (new_pt == velcor_media_codec_type_to_pt(1))
        ipLine.voip();
}

void tavgw_ua_handle_media_type_change_event(int ip, int32_t, int32_t new_type)
{
    int phone = TAVGW_NO_LINE;
    // Only a new media type of 2 switches the IP line to FOIP.
    if (phoneOfChange(ip, &phone) && new_type == 2)
        IpLine{phone, ip}.foip(1, 1);
}

// Voice-quality events are accepted and dropped.
void tavgw_ua_handle_voice_quality_event(int, int32_t, int32_t, uint8_t, uint8_t) {}
