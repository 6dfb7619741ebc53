#include "media/voice/velcor_media_port.h"

#include "media/slic/libslic.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_active.h"
#include "media/voice/velcor_media_app.h"
#include "media/voice/velcor_media_codec.h"
#include "media/voice/velcor_media_log.h"
#include "media/voice/velcor_media_ring.h"
#include "platform/pfbytes.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

velcor_media_port g_ports[VELCOR_MEDIA_PORTS];
// The tones each port started, counted on across its closes.
uint32_t g_toneStarts[VELCOR_MEDIA_PORTS];

// The port lock of each line: its record and its tone count are read and
// written only under it, so a check of the record and the act it guards
// (open, close, a tone, the caller-ID record) are one step against every
// other thread's. Taken after the line's display mutex and before its ring
// lock; the callers may hold the termination's lock, the line's hook mutex
// and the call records' line lock, none of which is taken under it.
std::mutex& portMutex(int line)
{
    static std::mutex mutexes[VELCOR_MEDIA_PORTS];
    return mutexes[line];
}

// The layout of the echo canceller record as the driver reads it.
constexpr size_t kLecTail = 0;
constexpr size_t kLecNlp = 2;
constexpr size_t kLecCng = 3;
constexpr size_t kLecNlc = 4;
// The mode word of the line information.
constexpr size_t kLineInfoMode = 0;

velcor_media_port* findPort(int line)
{
    velcor_media_port* port = velcor_media_port_get(line);
    if (port == nullptr)
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): port %d not found", line);
    return port;
}

bool enableToneDetection(int line)
{
    if (mmp_tone_detection_enable(line, MMP_MEDIA_PATH_FORWARD, 0, 1) == 0)
        return true;
    VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to enable tone detection on local line 0");
    return false;
}

void setGains(int line)
{
    const velcor_config_voice voice = velcor_media_active_config()->voice[line];
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): config->call_echo[line_id].line_id :%d,line_id:%d", voice.line_id, line);
    if (voice.line_id != line + 1)
        return;
    if (voice.transmit_Gain == 0 && voice.receive_Gain == 0) {
        const int32_t ret = mmp_agc_enable(line, 1, 1);
        if (ret != 0)
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): mmp_agc_enable the mmp agc auto is not success ret:%d", ret);
        return;
    }
    if (mmp_set_gain(line, 2, static_cast<int16_t>(voice.transmit_Gain)) != 0)
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to set transmit gain on line %d", line);
    if (mmp_set_gain(line, 1, static_cast<int16_t>(voice.receive_Gain)) != 0)
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to set receive gain on line %d", line);
}

// Under the port lock: the port, opened in the media processor first when
// it is closed, its digit detection set up when it is not; null when it
// cannot be. A line whose detection is refused is closed again; one the
// media processor keeps open then stays open in the record, deaf, so that
// the next close tries again and the next open sets it up.
velcor_media_port* openLocked(int line)
{
    velcor_media_port* port = findPort(line);
    if (port == nullptr)
        return nullptr;
    if (port->open == 1 && port->deaf == 0)
        return port;
    if (port->open != 1) {
        std::memset(port, 0, sizeof *port);
        port->open = 1;
        port->line = static_cast<uint32_t>(line);
        if (mmp_open_line(line) != 0) {
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to open local line %d", line);
            port->open = 0;
            return nullptr;
        }
    }
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): enabling tone detection on line %d", line);
    if (!enableToneDetection(line) || !enableToneDetection(line)) {
        if (mmp_close_line(line) == 0) {
            std::memset(port, 0, sizeof *port);
        } else {
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): the media processor keeps line %d open, deaf", line);
            port->deaf = 1;
        }
        return nullptr;
    }
    port->deaf = 0;
    setGains(line);
    if (mmp_tone_detection_enable(line, 3, 100, 1) != 0)
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to enable FAX tone detection on local line 0");
    const bool echo = velcor_media_active_config()->voice[line].echo_equalizer != 0;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): (bool)config->call_echo[line_id].echo_equalizer:%d", echo ? 1 : 0);
    velcor_media_port_set_lec_status(line, echo ? 1 : 0, 1, 1, 1);
    return port;
}

// Under the port lock.
int32_t toneStopLocked(velcor_media_port* port, int line)
{
    // A closed port plays nothing: its close stopped the tone. A stop that
    // comes after the close leaves the line closed, as its hook left it.
    if (port->open != 1 || port->tone_playing != 1) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): tone already stopped");
        return 0;
    }
    const int32_t ret = mmp_tone_stop(line);
    if (ret == 0) {
        port->tone_playing = 0;
        return 0;
    }
    VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to stop tone: %d", line);
    return ret;
}

mmp_foip_params foipParams(uint32_t value)
{
    mmp_foip_params params{};
    uint8_t* b = reinterpret_cast<uint8_t*>(params.words);
    pfStoreU32(b + 0, 0);
    pfStoreU32(b + 4, 5);
    b[11] = 1;
    pfStoreU32(b + 12, 1);
    pfStoreU16(b + 16, 3);
    pfStoreU16(b + 18, 3);
    pfStoreU32(b + 20, 2);
    pfStoreU32(b + 28, value);
    return params;
}

mmp_vbd_params vbdParams(const velcor_media_vbd_params& vbd, uint32_t value)
{
    mmp_vbd_params params{};
    uint8_t* b = reinterpret_cast<uint8_t*>(params.words);
    pfStoreU32(b + 0, vbd.codec_type);
    b[4] = vbd.payload_type;
    pfStoreU32(b + 8, vbd.ptime);
    pfStoreU32(b + 12, value);
    return params;
}

} // namespace

velcor_media_port* velcor_media_port_get(int line)
{
    if (line < 0 || line >= VELCOR_MEDIA_PORTS)
        return nullptr;
    return &g_ports[line];
}

int velcor_media_port_init(const velcor_config*)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    return 0;
}

namespace {

// Under the port lock. Stops the line's tone and ends its ring; an open line
// is also closed in the media processor and its record forgotten. -1 when
// the media processor keeps the line open: the record stays open, so the
// next close tries again and a tone start finds the line open.
int closePort(velcor_media_port* port, int line)
{
    if (port->open != 1) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): port_deinitialize for release before off line id %d ", line);
        mmp_tone_stop(line);
        velcor_media_ring_end(line);
        return 0;
    }
    if (mmp_tone_stop(line) == 0)
        port->tone_playing = 0;
    velcor_media_ring_end(line);
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Calling mmp_tone_detection_enable(%d,MMP_MEDIA_PATH_FORWARD,0,false)",
                     line);
    mmp_tone_detection_enable(line, MMP_MEDIA_PATH_FORWARD, 0, 0);
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Calling mmp_close_line(%d)", line);
    if (mmp_close_line(line) != 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): the media processor keeps line %d open", line);
        // Open, the line hears its digits again, or the record says it is
        // deaf, for the next open to set it up.
        if (mmp_tone_detection_enable(line, MMP_MEDIA_PATH_FORWARD, 0, 1) != 0) {
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): line %d kept open hears no digits", line);
            port->deaf = 1;
        }
        return -1;
    }
    std::memset(port, 0, sizeof *port);
    return 0;
}

}  // namespace

void velcor_media_port_shutdown()
{
    // A line held open through a hook flash is closed too: a record left open
    // would keep the next start from opening its line.
    for (int line = 0; line < VELCOR_MEDIA_PORTS; ++line) {
        std::lock_guard<std::mutex> lock(portMutex(line));
        if (closePort(&g_ports[line], line) != 0)
            std::memset(&g_ports[line], 0, sizeof g_ports[line]);
    }
}

velcor_media_port* velcor_media_port_initialize(int line)
{
    if (findPort(line) == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(portMutex(line));
    return openLocked(line);
}

int velcor_media_port_deinitialize(int line)
{
    velcor_media_port* port = findPort(line);
    if (port == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(portMutex(line));
    // The line stays open through a hook flash.
    if (port->open == 1 && tavgw_mg_get_flashhook_flag(line) != 0)
        return 0;
    return closePort(port, line);
}

int velcor_media_port_open_line(int line, uint8_t* opened)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): velcor_media_port_open_line - line_id: %d", line);
    velcor_media_port* port = findPort(line);
    if (port == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(portMutex(line));
    const uint8_t wasOpen = port->open;
    if (openLocked(line) == nullptr)
        return -1;
    if (opened != nullptr)
        *opened = wasOpen == 1 ? 0 : 1;
    return 0;
}

int velcor_media_port_close_line(int line)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): velcor_media_port_close_line - line_id: %d", line);
    return velcor_media_port_deinitialize(line);
}

int32_t velcor_media_port_tone_start(int line, uint32_t profile, uint32_t tone)
{
    if (findPort(line) == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(portMutex(line));
    velcor_media_port* port = openLocked(line);
    if (port == nullptr)
        return -1;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): velcor_media_port_tone_start - %d %d %d", line, static_cast<int>(profile),
                     static_cast<int>(tone));
    if (port->tone_playing == 1) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): tone already started");
        return 0;
    }
    const int32_t ret = mmp_tone_start(line, profile, tone);
    if (ret == 0) {
        port->tone_playing = 1;
        ++g_toneStarts[line];
        return 0;
    }
    VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to start tone: %d %d %d", line, static_cast<int>(profile),
                     static_cast<int>(tone));
    return ret;
}

int32_t velcor_media_port_tone_stop(int line)
{
    velcor_media_port* port = findPort(line);
    if (port == nullptr)
        return -1;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): velcor_media_port_tone_stop - %d", line);
    std::lock_guard<std::mutex> lock(portMutex(line));
    return toneStopLocked(port, line);
}

uint32_t velcor_media_port_tone_starts(int line)
{
    if (findPort(line) == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(portMutex(line));
    return g_toneStarts[line];
}

int32_t velcor_media_port_caller_id_start(int line, uint32_t type, const mmp_caller_id_data* record)
{
    velcor_media_port* port = findPort(line);
    if (port == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(portMutex(line));
    if (port->open != 1) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): line %d closed, no caller id", line);
        return -1;
    }
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): velcor_media_port_caller_id_start - %d %d", line, static_cast<int>(type));
    libslic_enable_on_hook_transmisson(line);
    const int32_t ret = mmp_caller_id_start(line, type, record);
    if (ret == 0)
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): start caller id succeed%d %d", line, static_cast<int>(type));
    else
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to start caller id: %d %d", line, static_cast<int>(type));
    return ret;
}

namespace {

// The echo canceller on, with tail the echo tail of the configuration the
// line's user follows, or off.
int32_t setLecStatus(int line, uint8_t status, uint8_t nlp, uint8_t cng, uint8_t nlc, int32_t tail)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Set lec params on phone line %d: status=%d nlp=%d cng=%d nlc=%d", line,
                     status, nlp, cng, nlc);
    if (status != 1) {
        const int32_t ret = mmp_lec_enable(line, status);
        if (ret != 0)
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): Unable to set lec status on line %d", line);
        return ret;
    }
    mmp_lec_params current{};
    const int32_t got = mmp_get_lec_params(line, &current);
    if (got == 0 && current.bytes[kLecNlp] == nlp && current.bytes[kLecCng] == cng && current.bytes[kLecNlc] == nlc)
        return 0;
    mmp_lec_params params{};
    pfStoreU16(params.bytes + kLecTail, static_cast<uint16_t>(tail));
    params.bytes[kLecNlp] = nlp;
    params.bytes[kLecCng] = cng;
    params.bytes[kLecNlc] = nlc;
    const int32_t ret = mmp_set_lec_params(line, &params);
    if (ret != 0)
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): Unable to set lec parameters on line %d", line);
    return ret;
}

// A mode switch of a call's IP line is a step of the call: the echo tail
// of the configuration it was made with, whatever a reread put in force
// since; the one in force for a line no call holds.
int32_t setCallLecStatus(int line, uint8_t status, uint8_t nlp, uint8_t cng, uint8_t nlc)
{
    const std::shared_ptr<const velcor_config> config = velcor_call_get_config(line);
    const int32_t tail = (config != nullptr ? config : velcor_media_active_config())->lec_echo_tail;
    return setLecStatus(line, status, nlp, cng, nlc, tail);
}

}  // namespace

int32_t velcor_media_port_set_lec_status(int line, uint8_t status, uint8_t nlp, uint8_t cng, uint8_t nlc)
{
    return setLecStatus(line, status, nlp, cng, nlc, velcor_media_active_config()->lec_echo_tail);
}

int velcor_media_port_lec_enable(int line, uint8_t enable)
{
    if (mmp_lec_enable(line, enable) != 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to set lec to line_id %d , enable is %d\n", line, enable);
        return -1;
    }
    return 0;
}

uint32_t velcor_media_port_get_ipline_mode(int ip_line)
{
    mmp_line_info info{};
    const int32_t ret = mmp_get_line_info(ip_line, &info);
    if (ret != 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): Unable to get line info for line %d: Error Code: %d\n", ip_line, ret);
        return 0;
    }
    return pfLoadU32(info.bytes + kLineInfoMode);
}

int32_t velcor_media_port_change_mode(int line, int ip_line, uint32_t mode, uint8_t lec_status, uint8_t nlp,
                                      uint8_t cng, uint8_t nlc, uint32_t value)
{
    const uint32_t current = velcor_media_port_get_ipline_mode(ip_line);
    const uint32_t modeValue = value <= 2 ? value : 1;
    if (mode == current) {
        VELCOR_MEDIA_LOG(ZN_LOG_INFO, "%s(%d): Mode of line %d already %d", ip_line, static_cast<int>(mode));
        return 0;
    }
    VELCOR_MEDIA_LOG(ZN_LOG_INFO, "%s(%d): Changing mode of line %d from %d to %d", ip_line,
                     static_cast<int>(current), static_cast<int>(mode));
    switch (mode) {
    case MMP_LINE_MODE_VBD: {
        // The call's own: a reread since it was made may have taken PCMA out
        // of the table in force or moved its payload number.
        velcor_media_vbd_params vbd{};
        if (velcor_call_get_vbd_params(line, &vbd) != 0) {
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): no call holds line %d: no vbd mode", line);
            return -1;
        }
        const mmp_vbd_params params = vbdParams(vbd, modeValue);
        if (mmp_set_vbd_mode(ip_line, &params) != 0)
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): FAILED: Can't set line %d to vbd mode", ip_line);
        return setCallLecStatus(line, lec_status, nlp, cng, nlc);
    }
    case MMP_LINE_MODE_FOIP: {
        const mmp_foip_params params = foipParams(modeValue);
        if (mmp_set_foip_mode(ip_line, &params) != 0)
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): FAILED: Can't set line %d to foip mode", ip_line);
        return setCallLecStatus(line, lec_status, nlp, cng, nlc);
    }
    case MMP_LINE_MODE_VOIP:
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Changing mode of line %d from %d to MMP_LINE_MODE_VOIP", ip_line,
                         static_cast<int>(current));
        return 0;
    default:
        return 0;
    }
}

int velcor_media_port_set_ntjit(int line, const char* ntjit)
{
    if (line < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): no line id for ntjit");
        return -1;
    }
    mmp_jitter_buffer_params params{};
    const int32_t ret = mmp_get_jitter_buffer(line, &params);
    if (ret != 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to set ntjit params to line_id %d, ret %d\n", line, ret);
        return -1;
    }
    if (ntjit == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): error to set ntjit params to line_id %d, ntjit is NULL\n", line);
        return -1;
    }
    params.words[2] = static_cast<uint32_t>(std::atoi(ntjit));
    if (mmp_set_jitter_buffer(line, &params) != 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to set ntjit params to line_id %d , ntjit is %s\n", line, ntjit);
        return -1;
    }
    return 0;
}

int velcor_media_port_get_line_stats(int line, mmp_line_stats* stats)
{
    if (mmp_get_line_stats(line, stats) != 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to get line stats to line_id %d \n", line);
        return -1;
    }
    return 0;
}

int velcor_media_port_set_line_polrev(int line)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Set line %d state to polrev(4) \n", line);
    return libslic_set_line_state(line, 4);
}

void velcor_media_type_change_event(int line, uint32_t type)
{
    const int ipLine = velcor_call_get_ip_line_from_line_id(line);
    // 255 is the lookup's answer for a line without call.
    if (ipLine <= 0 || ipLine == TAVGW_NO_LINE) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Get ip_line failed : %d!by phone_line : %d", ipLine, line);
        return;
    }
    if (type == 2)
        velcor_media_port_change_mode(line, ipLine, MMP_LINE_MODE_FOIP, 1, 0, 0, 0, 1);
    else if (type == 1)
        velcor_media_port_change_mode(line, ipLine, MMP_LINE_MODE_VBD, 1, 1, 1, 1, 1);
}

int velcor_media_digit_to_char(uint32_t digit)
{
    static constexpr char chars[] = "0123456789*#ABCDX";
    return digit <= 16 ? chars[digit] : -1;
}

int velcor_media_port_add_dial_digit(int line, uint32_t digit)
{
    velcor_media_port* port = velcor_media_port_get(line);
    if (port == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to find port %d", line);
        return -1;
    }
    std::lock_guard<std::mutex> lock(portMutex(line));
    if (port->digit_count >= VELCOR_MEDIA_DIAL_DIGITS || digit > 16) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): illegal dial tone %d or dial sequence too long %d",
                         static_cast<int>(digit), static_cast<int>(port->digit_count));
        return -1;
    }
    if (port->digit_count == 0)
        toneStopLocked(port, line);
    port->dial_sequence[port->digit_count] = static_cast<char>(velcor_media_digit_to_char(digit));
    port->digit_count += 1;
    port->dial_sequence[port->digit_count] = '\0';
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): added tone_id=%d to dial sequence: %s on port %d", static_cast<int>(digit),
                     port->dial_sequence, line);
    return 0;
}

void velcor_media_port_dial_sequence_reset(int line)
{
    velcor_media_port* port = velcor_media_port_get(line);
    if (port == nullptr)
        return;
    std::lock_guard<std::mutex> lock(portMutex(line));
    std::memset(port->dial_sequence, 0, sizeof port->dial_sequence);
    port->digit_count = 0;
    port->reserved = 0;
}

int velcor_media_port_dial_sequence_get(int line, char* buffer, uint32_t size)
{
    velcor_media_port* port = velcor_media_port_get(line);
    if (port == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to find port %d", line);
        return -1;
    }
    std::lock_guard<std::mutex> lock(portMutex(line));
    if (port->digit_count >= size)
        return -1;
    std::memcpy(buffer, port->dial_sequence, port->digit_count);
    buffer[port->digit_count] = '\0';
    return static_cast<int>(port->digit_count);
}

void velcor_media_port_dial_sequence_dump(int line)
{
    velcor_media_port* port = velcor_media_port_get(line);
    if (port == nullptr)
        return;
    std::lock_guard<std::mutex> lock(portMutex(line));
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Dial sequence for port %d %s", line, port->dial_sequence);
}
