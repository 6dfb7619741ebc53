/*
 * Converts between the agent's flat entry and the handlers' kelto_voip_* structures for the voice
 * objects. A keyed get reads the instance keys from the leading words of the entry, fills a zeroed
 * structure through its handler and writes the fields after the keys. The matching set rebuilds
 * the structure from the same offsets and passes the bitmap through unchanged. Small tables
 * translate handler enumerations into the agent's codes on get. List converters fetch every
 * instance's index arrays and write one key tuple per fixed-size record of the 4096-byte output
 * area. Word groups are described once, as arrays of field pointers, and both directions walk them
 * in the same order.
 */
#include "management/src/kelto_cwmp_convert_voip.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "management/src/kelto_api_voip.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"

namespace {

// Loads the 32-bit word at byte offset at through pfLoadU32.
uint32_t word(const uint8_t* entry, uint32_t at)
{
    return pfLoadU32(entry + at);
}

// Stores a full 32-bit word through pfStoreU32, even for 8- or 16-bit handler fields; the value is
// widened first.
void put(uint8_t* entry, uint32_t at, uint32_t value)
{
    pfStoreU32(entry + at, value);
}

// Copies all n bytes of the array, terminator and anything after it, so the CWMP field is exactly
// as wide as the handler's array.
template <size_t n>
void putText(uint8_t* entry, uint32_t at, const char (&text)[n])
{
    std::memcpy(entry + at, text, n);
}

// The reverse of putText. It copies exactly n bytes, so the handler string is terminated only if
// the requester sent a terminator inside those bytes.
template <size_t n>
void takeText(char (&text)[n], const uint8_t* entry, uint32_t at)
{
    std::memcpy(text, entry + at, n);
}

// A value map of the agent's view: handler value first + i is shown as
// shown[i]; values without an entry leave the word as the requester sent it.
template <size_t n>
void putMapped(uint8_t* entry, uint32_t at, uint32_t value, const uint32_t (&shown)[n], uint32_t first = 0)
{
    // Example: with STATUS_SHOWN and first 1, handler status 1 is written as 0 and 8 as 7, while 0
    // or 9 leaves the requester's word in place.
    if (value >= first && value - first < n) {
        put(entry, at, shown[value - first]);
    }
}

// The agent's transport codes against the handler's 0 to 3.
constexpr uint32_t TRANSPORT_SHOWN[] = {2, 1, 4, 8};

// The inverse of TRANSPORT_SHOWN. Any code not in the table, e.g. 3 or 0, comes out as handler
// value 0.
uint8_t transportOf(uint8_t shown)
{
    for (uint8_t i = 0; i < std::size(TRANSPORT_SHOWN); ++i) {
        if (TRANSPORT_SHOWN[i] == shown) {
            return i;
        }
    }
    return 0;
}

// The four server groups of the SIP record: address, port and transport.
struct SipServer {
    uint32_t text;
    uint32_t port;
    uint32_t transport;
};
// Byte offsets of each server's 256-byte text, its port word and its one-byte transport. The
// fourth group ends at 1060, and the outbound server starts at 1061.
constexpr SipServer SIP_SERVERS[] = {{8, 264, 268}, {269, 528, 532}, {533, 792, 796}, {797, 1056, 1060}};

struct SipServerFields {
    char* text;
    uint16_t* port;
    uint8_t* transport;
};

// Index i must match SIP_SERVERS[i]: proxy, backup proxy, registrar, then backup registrar.
std::array<SipServerFields, 4> sipServers(kelto_voip_sip_cfg& r)
{
    return {{{r.ProxyServIp, &r.ProxyServComPortNo, &r.ProxyServerTransport},
             {r.BackupSipProxyServIp, &r.BackupSipProxyServComPortNo, &r.BackupProxyServerTransport},
             {r.RegServIP, &r.RegServComPortNo, &r.RegistrarServerTransport},
             {r.BackupRegServIp, &r.BackupRegServComPortNo, &r.standbyRegistrarServerTransport}}};
}

// Seven words at CWMP 1848 to 1875, in this order. closing_on_off follows at 1876.
std::array<uint32_t*, 7> sipWords(kelto_voip_sip_cfg& r)
{
    return {&r.VLANIDMark,     &r.X_CT_COM_802_1, &r.DSCPMark,          &r.HeartbeatSwitch,
            &r.HeartbeatCycle, &r.HeartbeatCount, &r.SessionUpdateTimer};
}

// Fifteen words at CWMP 12 to 71, after the three key words.
std::array<uint32_t*, 15> statsWords(kelto_voip_line_stats& r)
{
    return {&r.ResetStatistics,        &r.PacketsSent,           &r.PacketsReceived,        &r.BytesSent,
            &r.BytesReceived,          &r.PacketsLost,           &r.IncomingCallsReceived,  &r.IncomingCallsAnswered,
            &r.IncomingCallsConnected, &r.IncomingCallsFailed,   &r.OutgoingCallsAttempted, &r.OutgoingCallsAnswered,
            &r.OutgoingCallsConnected, &r.OutgoingCallsFailed,   &r.TotalCallTime};
}

// Six words at CWMP 1036 to 1059. This matches the 1060-byte stride of the profile list.
std::array<uint32_t*, 6> profileWords(kelto_voip_profile& r)
{
    return {&r.StartDigitTimer,         &r.StartDigitTimerShort, &r.StartDigitTimerLong,
            &r.HangingReminderToneTime, &r.BusyToneTimer,        &r.NoAnswerTimer};
}

// Thirteen words at CWMP 676 to 727. MandatoryRegister follows at 728.
std::array<uint32_t*, 13> h248Words(kelto_voip_h248_cfg& r)
{
    return {&r.EphemeralTermIDAddLen, &r.EphemeralTermIDUniform, &r.EphemeralTermIDStart, &r.ThreeHandShake,
            &r.LongTimer,             &r.PendingTimerInit,       &r.RetranIntervalTimer,  &r.MaxRetranCount,
            &r.HeartbeatMode,         &r.HeartbeatCycle,         &r.HeartbeatCount,       &r.RegisterCount,
            &r.RegisterCycle};
}

// Fourteen words from CWMP 0 to 55; the object has no key words.
std::array<uint32_t*, 14> advancedWords(kelto_voip_advanced_cfg& r)
{
    return {&r.faxSdp,         &r.DTMF,        &r.digMaxTime,   &r.digMinTime, &r.hangTime,
            &r.delayTime,      &r.addServiceCtrl, &r.callIdCtrl, &r.heartbeatLevel, &r.warnLastTime,
            &r.warnInterval,   &r.warnCount,   &r.shortTime,    &r.lontTime};
}

// Word i goes to at + 4 * i, so the order of the pointer array is the CWMP order.
template <size_t n>
void wordsToCwmp(uint8_t* entry, uint32_t at, const std::array<uint32_t*, n>& words)
{
    for (size_t i = 0; i < n; ++i) {
        put(entry, at + 4 * static_cast<uint32_t>(i), *words[i]);
    }
}

// Fills each handler field from the word at at + 4 * i. The structure must still be alive, since
// the array holds pointers into it.
template <size_t n>
void wordsToHandler(const std::array<uint32_t*, n>& words, const uint8_t* entry, uint32_t at)
{
    for (size_t i = 0; i < n; ++i) {
        *words[i] = word(entry, at + 4 * static_cast<uint32_t>(i));
    }
}

// Writes the keys of instance k at the start of the k-th record of the
// list area, for at most capacity instances.
void writeKeys(uint8_t* out, uint32_t recordSize, uint32_t capacity, uint32_t count,
               std::initializer_list<const std::vector<uint32_t>*> keys)
{
    // Instances beyond capacity are dropped. Example: the codec list with 4 keys and stride 60
    // puts instance 2's keys at 120, 124, 128 and 132.
    uint32_t n = std::min(count, capacity);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t at = k * recordSize;
        for (const std::vector<uint32_t>* key : keys) {
            put(out, at, (*key)[k]);
            at += 4;
        }
    }
}

// These capacities, times each list's stride, keep the written keys inside the 4096-byte area,
// e.g. 34 codec records of 60 bytes use 2040 bytes.
constexpr uint32_t LINE_LIST = 2;
constexpr uint32_t CODEC_LIST = 34;
constexpr uint32_t CAPABILITY_CODEC_LIST = 17;
constexpr uint32_t PROFILE_LIST = 1;
constexpr uint32_t PHYINTERFACE_LIST = 2;

}  // namespace

// The leading table id is ignored here and in every keyed converter below. The service key is the
// word at 0.
int32_t kelto_cwmp_get_voip_service(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_service_info r{};
    if (kelto_api_get_service_info(word(entry, 0), &r, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    put(entry, 4, r.NumOfPRO);
    return 0;
}

int32_t kelto_cwmp_get_voip_profile_sip(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_sip_cfg r{};
    if (kelto_api_get_service_profile_sip_cfg(word(entry, 0), word(entry, 4), &r, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    // The server text is copied at 256 bytes and the port is widened to a word. The handler
    // transport goes through TRANSPORT_SHOWN.
    const auto servers = sipServers(r);
    for (size_t i = 0; i < servers.size(); ++i) {
        std::memcpy(entry + SIP_SERVERS[i].text, servers[i].text, 256);
        put(entry, SIP_SERVERS[i].port, *servers[i].port);
        uint8_t t = *servers[i].transport;
        // A handler transport above 3 leaves the requester's byte at that offset unchanged.
        if (t < std::size(TRANSPORT_SHOWN)) {
            entry[SIP_SERVERS[i].transport] = static_cast<uint8_t>(TRANSPORT_SHOWN[t]);
        }
    }
    putText(entry, 1061, r.OutBoundServIP);
    put(entry, 1320, r.OutBoundServPortNo);
    putText(entry, 1324, r.StandbyOutBoundServIP);
    put(entry, 1580, r.StandbyOutBoundServPortNo);
    putText(entry, 1584, r.UserAgentDomain);
    put(entry, 1840, r.UserAgentPort);
    entry[1844] = r.UserAgentTransport;
    wordsToCwmp(entry, 1848, sipWords(r));
    // Any closing_on_off other than 1 is shown as 0.
    put(entry, 1876, r.closing_on_off == 1 ? 1 : 0);
    return 0;
}

int32_t kelto_cwmp_set_voip_profile_sip(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_sip_cfg r{};
    const auto servers = sipServers(r);
    for (size_t i = 0; i < servers.size(); ++i) {
        // Every field is taken from the entry regardless of bitmap; the handler gets the bitmap to
        // pick what it applies. Port words are truncated to 16 bits, e.g. 70000 becomes 4464.
        std::memcpy(servers[i].text, entry + SIP_SERVERS[i].text, 256);
        *servers[i].port = static_cast<uint16_t>(word(entry, SIP_SERVERS[i].port));
        *servers[i].transport = transportOf(entry[SIP_SERVERS[i].transport]);
    }
    takeText(r.OutBoundServIP, entry, 1061);
    r.OutBoundServPortNo = static_cast<uint16_t>(word(entry, 1320));
    takeText(r.StandbyOutBoundServIP, entry, 1324);
    r.StandbyOutBoundServPortNo = static_cast<uint16_t>(word(entry, 1580));
    takeText(r.UserAgentDomain, entry, 1584);
    r.UserAgentPort = static_cast<uint16_t>(word(entry, 1840));
    // The user agent's transport byte is copied as it stands, without the transport map used for
    // the four servers.
    r.UserAgentTransport = entry[1844];
    wordsToHandler(sipWords(r), entry, 1848);
    // Any word other than 1 becomes 0.
    r.closing_on_off = word(entry, 1876) == 1 ? 1 : 0;
    return kelto_api_set_service_profile_sip_cfg(word(entry, 0), word(entry, 4), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_line_sip(uint32_t, uint8_t* entry, int32_t)
{
    kelto_voip_line_sip r{};
    // Three keys: service at 0, profile at 4 and line at 8. arg is not used.
    if (kelto_api_get_service_profile_line_sip(word(entry, 0), word(entry, 4), word(entry, 8), &r) != 0) {
        return -1;
    }
    // User name at 12, password at 140 and the id text at 268, each at its array's full width.
    putText(entry, 12, r.SIPUserName);
    putText(entry, 140, r.SIPUserPassword);
    putText(entry, 268, r.id);
    return 0;
}

int32_t kelto_cwmp_set_voip_line_sip(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_line_sip r{};
    takeText(r.SIPUserName, entry, 12);
    takeText(r.SIPUserPassword, entry, 140);
    takeText(r.id, entry, 268);
    return kelto_api_set_service_profile_line_sip(word(entry, 0), word(entry, 4), word(entry, 8), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_fax_t38(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_fax_t38 r{};
    if (kelto_api_get_service_profile_fax_t38(word(entry, 0), word(entry, 4), &r, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    put(entry, 8, r.t38enable);
    put(entry, 12, r.faxmodemctrl);
    put(entry, 16, r.facChWay);
    return 0;
}

int32_t kelto_cwmp_set_voip_fax_t38(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_fax_t38 r{};
    // These words are cut to the handler's widths: 8 bits for the first two and 16 bits for the
    // third.
    r.t38enable = static_cast<uint8_t>(word(entry, 8));
    r.faxmodemctrl = static_cast<uint8_t>(word(entry, 12));
    r.facChWay = static_cast<uint16_t>(word(entry, 16));
    return kelto_api_set_service_profile_fax_t38(word(entry, 0), word(entry, 4), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_numberingplan(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_numbering_plan r{};
    if (kelto_api_get_service_profile_numberingplan(word(entry, 0), word(entry, 4), &r, static_cast<uint32_t>(arg)) !=
        0) {
        return -1;
    }
    putText(entry, 8, r.NumPlan);
    putText(entry, 1032, r.NumPrefix);
    put(entry, 1044, r.matchType);
    put(entry, 1048, r.conversion);
    return 0;
}

int32_t kelto_cwmp_set_voip_numberingplan(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_numbering_plan r{};
    takeText(r.NumPlan, entry, 8);
    takeText(r.NumPrefix, entry, 1032);
    r.matchType = word(entry, 1044);
    r.conversion = word(entry, 1048);
    return kelto_api_set_service_profile_numberingplan(word(entry, 0), word(entry, 4), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_line(uint32_t, uint8_t* entry, int32_t)
{
    kelto_voip_line_info r{};
    if (kelto_api_get_service_profile_line_info(word(entry, 0), word(entry, 4), word(entry, 8), &r) != 0) {
        return -1;
    }
    put(entry, 12, r.enable);
    // The handler counts line states from 1, the agent from 0.
    constexpr uint32_t STATUS_SHOWN[] = {0, 1, 2, 3, 4, 5, 6, 7};
    // A handler status outside 1 to 8 leaves the requester's word at 16.
    putMapped(entry, 16, r.status, STATUS_SHOWN, 1);
    return 0;
}

int32_t kelto_cwmp_set_voip_line(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_line_info r{};
    r.enable = static_cast<uint8_t>(word(entry, 12));
    // The status word is passed as sent, without reversing the get's shift by one.
    r.status = word(entry, 16);
    return kelto_api_set_service_profile_line_info(word(entry, 0), word(entry, 4), word(entry, 8), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_codec_list(uint32_t, uint8_t* entry, int32_t)
{
    kelto_voip_line_codec r{};
    // Four keys at 0, 4, 8 and 12 (service, profile, line, entry); the codec fields start at 16.
    if (kelto_api_get_service_profile_line_codec_list(word(entry, 0), word(entry, 4), word(entry, 8), word(entry, 12),
                                                      &r) != 0) {
        return -1;
    }
    put(entry, 16, r.Priority);
    put(entry, 20, r.EntryId);
    put(entry, 24, r.Codec);
    putText(entry, 28, r.PacketizationPeriod);
    return 0;
}

int32_t kelto_cwmp_set_voip_codec_list(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_line_codec r{};
    r.Priority = word(entry, 16);
    r.EntryId = word(entry, 20);
    r.Codec = word(entry, 24);
    takeText(r.PacketizationPeriod, entry, 28);
    return kelto_api_set_service_profile_line_codec_list(word(entry, 0), word(entry, 4), word(entry, 8),
                                                         word(entry, 12), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_processing(uint32_t, uint8_t* entry, int32_t)
{
    kelto_voip_line_voice_processing r{};
    if (kelto_api_get_service_profile_line_voice_processing(word(entry, 0), word(entry, 4), word(entry, 8), &r) != 0) {
        return -1;
    }
    put(entry, 12, r.TransmitGain);
    put(entry, 16, r.ReceiveGain);
    put(entry, 20, r.EchoCancellationEnable);
    put(entry, 24, r.EchoCancellationInUse);
    put(entry, 28, r.EchoCancellationTail);
    // The agent's last two words pair with the handler's last and
    // second-to-last.
    put(entry, 32, r.SilenceCompression);
    put(entry, 36, r.rfc2833_mode);
    return 0;
}

int32_t kelto_cwmp_set_voip_processing(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_line_voice_processing r{};
    r.TransmitGain = word(entry, 12);
    r.ReceiveGain = word(entry, 16);
    // These two words are truncated to 16 bits.
    r.EchoCancellationEnable = static_cast<uint16_t>(word(entry, 20));
    r.EchoCancellationInUse = static_cast<uint16_t>(word(entry, 24));
    r.EchoCancellationTail = word(entry, 28);
    r.SilenceCompression = word(entry, 32);
    r.rfc2833_mode = word(entry, 36);
    return kelto_api_set_service_profile_line_voice_processing(word(entry, 0), word(entry, 4), word(entry, 8), &r,
                                                               bitmap);
}

int32_t kelto_cwmp_get_voip_iad_diagnostic(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_iad_diagnostic r{};
    if (kelto_api_get_service_profile_iad_diagnostic(word(entry, 0), word(entry, 4), &r, static_cast<uint32_t>(arg)) !=
        0) {
        return -1;
    }
    // State 0, 1 and 2 are shown as 1, 2 and 4. Result 0 is shown as 1, and result 1 as 0. Reason
    // 1 to 5 are shown as powers of two, e.g. reason 3 as 4. Unmapped values keep the requester's
    // word.
    constexpr uint32_t STATE_SHOWN[] = {1, 2, 4};
    constexpr uint32_t SERVE_SHOWN[] = {1, 2};
    constexpr uint32_t RESULT_SHOWN[] = {1, 0};
    constexpr uint32_t REASON_SHOWN[] = {1, 2, 4, 8, 16};
    putMapped(entry, 8, r.IADDiagnosticsState, STATE_SHOWN);
    putMapped(entry, 12, r.TestServe, SERVE_SHOWN, 1);
    putMapped(entry, 16, r.RegistResult, RESULT_SHOWN);
    putMapped(entry, 20, r.Reason, REASON_SHOWN, 1);
    return 0;
}

int32_t kelto_cwmp_set_voip_iad_diagnostic(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_iad_diagnostic r{};
    uint32_t state = word(entry, 8);
    uint32_t serve = word(entry, 12);
    // Set takes handler values directly: a state above 2 becomes 0, so the shown code 4 is stored
    // as 0. A serve other than 1 or 2 also becomes 0.
    r.IADDiagnosticsState = state <= 2 ? state : 0;
    r.TestServe = serve == 1 || serve == 2 ? serve : 0;
    // Result and reason are passed as sent, with no reverse mapping.
    r.RegistResult = word(entry, 16);
    r.Reason = word(entry, 20);
    return kelto_api_set_service_profile_iad_diagnostic(word(entry, 0), word(entry, 4), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_line_stats(uint32_t, uint8_t* entry, int32_t)
{
    kelto_voip_line_stats r{};
    if (kelto_api_get_service_profile_line_stats(word(entry, 0), word(entry, 4), word(entry, 8), &r) != 0) {
        return -1;
    }
    // The object is only read; it has no set converter.
    wordsToCwmp(entry, 12, statsWords(r));
    return 0;
}

int32_t kelto_cwmp_get_voip_capabilities(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_capabilities r{};
    if (kelto_api_get_service_capabilities(word(entry, 0), &r, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    // Four capability words at 4 to 16, after the service key. There is no set converter.
    put(entry, 4, r.DigitMap);
    put(entry, 8, r.Heartbeat);
    put(entry, 12, r.pro);
    put(entry, 16, r.switch_);
    return 0;
}

int32_t kelto_cwmp_get_voip_capabilities_codec(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_capabilities_codec r{};
    if (kelto_api_get_service_capabilities_codecs(word(entry, 0), word(entry, 4), &r, static_cast<uint32_t>(arg)) !=
        0) {
        return -1;
    }
    // Two keys, service at 0 and the capability at 4. The entry id, codec value and codec text
    // follow at 8, 12 and 16.
    put(entry, 8, r.entry_id);
    put(entry, 12, r.codec_value);
    putText(entry, 16, r.codec_text);
    return 0;
}

int32_t kelto_cwmp_get_voip_profile(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_profile r{};
    if (kelto_api_get_service_profile(word(entry, 0), word(entry, 4), &r, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    // The enable flag at 8 is followed by the digit-map text at 12, and that text runs up to the
    // word group at 1036.
    put(entry, 8, r.DigitMapEnable);
    putText(entry, 12, r.DigitMap);
    wordsToCwmp(entry, 1036, profileWords(r));
    return 0;
}

int32_t kelto_cwmp_set_voip_profile(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_profile r{};
    r.DigitMapEnable = static_cast<uint8_t>(word(entry, 8));
    takeText(r.DigitMap, entry, 12);
    wordsToHandler(profileWords(r), entry, 1036);
    return kelto_api_set_service_profile(word(entry, 0), word(entry, 4), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_rtp(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_rtp r{};
    if (kelto_api_get_service_profile_rtp(word(entry, 0), word(entry, 4), &r, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    // VLAN, 802.1p and DSCP marks at 8, 12 and 16.
    put(entry, 8, r.VLANIDMark);
    put(entry, 12, r.Mark_802_1p);
    put(entry, 16, r.DSCPMark);
    return 0;
}

int32_t kelto_cwmp_set_voip_rtp(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_rtp r{};
    r.VLANIDMark = word(entry, 8);
    r.Mark_802_1p = word(entry, 12);
    r.DSCPMark = word(entry, 16);
    return kelto_api_set_service_profile_rtp(word(entry, 0), word(entry, 4), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_g711fax(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_g711fax r{};
    if (kelto_api_get_service_profile_g711fax(word(entry, 0), word(entry, 4), &r, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    put(entry, 8, r.Enable);
    constexpr uint32_t CONTROL_SHOWN[] = {0, 1};
    // A ControlType above 1 keeps the requester's word at 12.
    putMapped(entry, 12, r.ControlType, CONTROL_SHOWN);
    return 0;
}

int32_t kelto_cwmp_set_voip_g711fax(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_g711fax r{};
    r.Enable = static_cast<uint8_t>(word(entry, 8));
    // A ControlType above 1 is stored as 0.
    r.ControlType = word(entry, 12) <= 1 ? word(entry, 12) : 0;
    return kelto_api_set_service_profile_g711fax(word(entry, 0), word(entry, 4), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_h248(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_h248_cfg r{};
    if (kelto_api_get_service_profile_h248_cfg(word(entry, 0), word(entry, 4), &r, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    putText(entry, 8, r.MGC);
    put(entry, 264, r.MGCPort);
    putText(entry, 268, r.StandbyMGC);
    put(entry, 524, r.StandbyMGCPort);
    put(entry, 528, r.MediaGatewayPort);
    put(entry, 532, r.MessageEncodingType);
    putText(entry, 536, r.DeviceID);
    put(entry, 600, r.DeviceIDType);
    put(entry, 604, r.PhysicalTermIDConfigMethod);
    putText(entry, 608, r.PhysicalTermIDPrefix);
    put(entry, 640, r.PhysicalTermIDAddLen);
    putText(entry, 644, r.RTPPrefix);
    wordsToCwmp(entry, 676, h248Words(r));
    // These two fields follow the thirteen-word group, at 728 and 732.
    put(entry, 728, r.MandatoryRegister);
    put(entry, 732, r.AuthenticationMethID);
    return 0;
}

int32_t kelto_cwmp_set_voip_h248(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_h248_cfg r{};
    takeText(r.MGC, entry, 8);
    r.MGCPort = word(entry, 264);
    takeText(r.StandbyMGC, entry, 268);
    r.StandbyMGCPort = word(entry, 524);
    r.MediaGatewayPort = word(entry, 528);
    r.MessageEncodingType = word(entry, 532);
    takeText(r.DeviceID, entry, 536);
    r.DeviceIDType = word(entry, 600);
    r.PhysicalTermIDConfigMethod = word(entry, 604);
    takeText(r.PhysicalTermIDPrefix, entry, 608);
    r.PhysicalTermIDAddLen = word(entry, 640);
    takeText(r.RTPPrefix, entry, 644);
    wordsToHandler(h248Words(r), entry, 676);
    // MandatoryRegister is truncated to 8 bits.
    r.MandatoryRegister = static_cast<uint8_t>(word(entry, 728));
    r.AuthenticationMethID = word(entry, 732);
    return kelto_api_set_service_profile_h248_cfg(word(entry, 0), word(entry, 4), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_line_h248(uint32_t, uint8_t* entry, int32_t)
{
    kelto_voip_line_h248 r{};
    if (kelto_api_get_service_profile_line_h248(word(entry, 0), word(entry, 4), word(entry, 8), &r) != 0) {
        return -1;
    }
    putText(entry, 12, r.text);
    return 0;
}

int32_t kelto_cwmp_set_voip_line_h248(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_line_h248 r{};
    takeText(r.text, entry, 12);
    return kelto_api_set_service_profile_line_h248(word(entry, 0), word(entry, 4), word(entry, 8), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_phyinterface(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_phyinterface r{};
    if (kelto_api_get_service_phyinterface(word(entry, 0), word(entry, 4), &r, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    put(entry, 8, r.interfaceid);
    return 0;
}

int32_t kelto_cwmp_set_voip_phyinterface(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_phyinterface r{};
    r.interfaceid = word(entry, 8);
    return kelto_api_set_service_phyinterface(word(entry, 0), word(entry, 4), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_phyinterface_test(uint32_t, uint8_t* entry, int32_t arg)
{
    kelto_voip_phyinterface_test r{};
    if (kelto_api_get_service_phyinterface_test(word(entry, 0), word(entry, 4), &r, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    put(entry, 8, r.TestState);
    putText(entry, 12, r.test_selector);
    put(entry, 76, r.PhoneConnectivity);
    return 0;
}

int32_t kelto_cwmp_set_voip_phyinterface_test(uint32_t, const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_phyinterface_test r{};
    r.TestState = word(entry, 8);
    takeText(r.test_selector, entry, 12);
    // PhoneConnectivity is truncated to 8 bits.
    r.PhoneConnectivity = static_cast<uint8_t>(word(entry, 76));
    return kelto_api_set_service_phyinterface_test(word(entry, 0), word(entry, 4), &r, bitmap);
}

int32_t kelto_cwmp_get_voip_status(uint8_t* entry, int32_t)
{
    kelto_voip_status r{};
    // The key travels inside the structure, so it must be set before the handler call.
    r.key = word(entry, 0);
    if (kelto_api_get_sip_h248_status_info(&r) != 0) {
        return -1;
    }
    put(entry, 4, r.status[0]);
    put(entry, 8, r.status[1]);
    put(entry, 12, r.status[2]);
    constexpr uint32_t LAST_SHOWN[] = {1, 0};
    // The fourth status is inverted: 0 is shown as 1 and 1 as 0, and any other value keeps the
    // requester's word.
    putMapped(entry, 16, r.status[3], LAST_SHOWN);
    return 0;
}

int32_t kelto_cwmp_get_voip_servermanagement(uint8_t* entry, int32_t)
{
    kelto_voip_servermanagement r{};
    if (kelto_api_get_sip_h248_servermanagement(&r) != 0) {
        return -1;
    }
    put(entry, 0, r.restart);
    put(entry, 4, r.protocol);
    return 0;
}

int32_t kelto_cwmp_set_voip_servermanagement(const uint8_t* entry, uint32_t bitmap)
{
    // Brace initialisation follows the structure's member order: restart from word 0, then
    // protocol from word 4.
    kelto_voip_servermanagement r{word(entry, 0), word(entry, 4)};
    return kelto_api_set_sip_h248_servermanagement(&r, bitmap);
}

int32_t kelto_cwmp_get_voip_protocol(uint8_t* entry, int32_t)
{
    kelto_voip_protocol_cfg r{};
    if (kelto_api_get_sip_h248_protocol_cfg(&r) != 0) {
        return -1;
    }
    // Three text fields at 0, 200 and 400, then two words at 600 and 604.
    putText(entry, 0, r.dns);
    putText(entry, 200, r.backDns);
    putText(entry, 400, r.deviceName);
    put(entry, 600, r.regMode);
    put(entry, 604, r.mediaPort);
    return 0;
}

int32_t kelto_cwmp_set_voip_protocol(const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_protocol_cfg r{};
    takeText(r.dns, entry, 0);
    takeText(r.backDns, entry, 200);
    takeText(r.deviceName, entry, 400);
    r.regMode = word(entry, 600);
    r.mediaPort = word(entry, 604);
    return kelto_api_set_sip_h248_protocol_cfg(&r, bitmap);
}

int32_t kelto_cwmp_get_voip_volume(uint8_t* entry, int32_t)
{
    kelto_voip_volume r{};
    if (kelto_api_get_sip_h248_volume(&r) != 0) {
        return -1;
    }
    put(entry, 0, r.volOutput);
    put(entry, 4, r.volInput);
    return 0;
}

int32_t kelto_cwmp_set_voip_volume(const uint8_t* entry, uint32_t bitmap)
{
    // Member order again decides the mapping: output volume from word 0, input volume from word 4.
    kelto_voip_volume r{word(entry, 0), word(entry, 4)};
    return kelto_api_set_sip_h248_volume(&r, bitmap);
}

int32_t kelto_cwmp_get_voip_advanced(uint8_t* entry, int32_t)
{
    kelto_voip_advanced_cfg r{};
    if (kelto_api_get_sip_h248_advanced_cfg(&r) != 0) {
        return -1;
    }
    // No keys: the fourteen words fill CWMP 0 to 55.
    wordsToCwmp(entry, 0, advancedWords(r));
    return 0;
}

int32_t kelto_cwmp_set_voip_advanced(const uint8_t* entry, uint32_t bitmap)
{
    kelto_voip_advanced_cfg r{};
    wordsToHandler(advancedWords(r), entry, 0);
    return kelto_api_set_sip_h248_advanced_cfg(&r, bitmap);
}

int32_t kelto_cwmp_list_voip_lines(uint8_t* out)
{
    // Each index array has room for only LINE_LIST instances. Keys are written at a 20-byte
    // stride: service, profile and line.
    std::vector<uint32_t> services(LINE_LIST), profiles(LINE_LIST), lines(LINE_LIST);
    uint32_t count = 0;
    if (kelto_api_get_all_service_profile_line_index(services.data(), profiles.data(), lines.data(), &count) != 0) {
        return -1;
    }
    writeKeys(out, 20, LINE_LIST, count, {&services, &profiles, &lines});
    return 0;
}

int32_t kelto_cwmp_list_voip_codec_list(uint8_t* out)
{
    // The handler fills one slot per row of the table and treats an empty
    // table as its failure: an empty list is no failure here.
    uint32_t rows = 0;
    // Returns 0 with nothing written only when the row count is read and is zero. A failed count
    // falls through to the index fetch.
    if (midware_get_entry_count(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_CODEC_LIST, &rows) == 0 && rows == 0) {
        return 0;
    }
    // Gives the handler at least one slot per row. With 40 rows the arrays hold 40 entries, but
    // only the first 34 are written.
    size_t room = std::max(rows, CODEC_LIST);
    std::vector<uint32_t> services(room), profiles(room), lines(room), entries(room);
    uint32_t count = 0;
    if (kelto_api_get_all_service_profile_line_codec_list_index(services.data(), profiles.data(), lines.data(),
                                                                entries.data(), &count) != 0) {
        return -1;
    }
    writeKeys(out, 60, CODEC_LIST, std::min<uint32_t>(count, static_cast<uint32_t>(room)),
              {&services, &profiles, &lines, &entries});
    return 0;
}

int32_t kelto_cwmp_list_voip_capabilities_codecs(uint8_t* out)
{
    std::vector<uint32_t> services(CAPABILITY_CODEC_LIST), codecs(CAPABILITY_CODEC_LIST);
    uint32_t count = 0;
    if (kelto_api_get_all_service_capabilities_codecs_index(services.data(), codecs.data(), &count) != 0) {
        return -1;
    }
    // Two keys per 48-byte record, for at most 17 instances.
    writeKeys(out, 48, CAPABILITY_CODEC_LIST, count, {&services, &codecs});
    return 0;
}

int32_t kelto_cwmp_list_voip_profiles(uint8_t* out)
{
    std::vector<uint32_t> services(PROFILE_LIST), profiles(PROFILE_LIST);
    uint32_t count = 0;
    if (kelto_api_get_all_service_profile_index(services.data(), profiles.data(), &count) != 0) {
        return -1;
    }
    // A single 1060-byte record holds the service and profile keys.
    writeKeys(out, 1060, PROFILE_LIST, count, {&services, &profiles});
    return 0;
}

int32_t kelto_cwmp_list_voip_phyinterfaces(uint8_t* out)
{
    std::vector<uint32_t> services(PHYINTERFACE_LIST), interfaces(PHYINTERFACE_LIST);
    uint32_t count = 0;
    if (kelto_api_get_all_service_phyinterface_index(services.data(), interfaces.data(), &count) != 0) {
        return -1;
    }
    // Two keys per 12-byte record, for at most two interfaces.
    writeKeys(out, 12, PHYINTERFACE_LIST, count, {&services, &interfaces});
    return 0;
}
