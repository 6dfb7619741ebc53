/*
 * Turns SDP messages into stream descriptions, and those into media-processor IP lines for a call
 * session. streamInfo reads one remote media description, plus an optional local answer, into a
 * velcor_media_stream_info: remote address, direction, one codec with its send and receive
 * numbers, event numbers and ptime. velcor_media_session_info_from_sdp_choosing fills a whole
 * session info that way. velcor_media_session_create then takes a slot from a fixed pool, copies
 * the info and, unless the call is local, opens and programs one IP line per stream through
 * setUpStream. Each slot's ip_lines hold -1 for no open line, which is what close and destroy rely
 * on to know what to close.
 */
#include "media/voice/velcor_media_session.h"

#include "media/mmp/mmp_cmd.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_active.h"
#include "media/voice/velcor_media_format.h"
#include "media/voice/velcor_media_settings.h"
#include "media/voice/velcor_media_log.h"
#include "platform/pfbytes.h"
#include "sdp/znsdpmedia.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The only session storage: a slot is taken by velcor_media_session_alloc and given back by
// velcor_media_session_free, so at most VELCOR_MEDIA_SESSIONS sessions exist at once.
velcor_media_session g_sessions[VELCOR_MEDIA_SESSIONS];

// Layout of the voice mode record as the driver reads it.
constexpr size_t kVoipTxCodec = 0;
// Byte offsets into mmp_voip_mode_params.bytes; the codec types, ptime and the word at kVoipOne
// are stored as 32-bit words with pfStoreU32, the payload numbers as single bytes.
constexpr size_t kVoipTxPt = 4;
constexpr size_t kVoipPtime = 8;
constexpr size_t kVoipRxCodec = 12;
constexpr size_t kVoipRxPt = 16;
constexpr size_t kVoipOne = 244;

// True only when text starts with a decimal digit; strtoul then reads up to the first non-digit,
// so "101 0-15" gives 101, while null or "a101" gives false with *out untouched. A value wider
// than 32 bits is cut down by the cast.
bool leadingNumber(const char* text, uint32_t* out)
{
    if (text == nullptr || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    *out = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    return true;
}

// Never returns null: a string with no text reads as "", so callers can pass the result straight
// to strcmp or strlen.
const char* text(const ZnString& s)
{
    const char* t = znSdpStringGetText(&s);
    return t != nullptr ? t : "";
}

// Any family other than IPv6 is printed as IPv4; INET6_ADDRSTRLEN is large enough for either form.
void logAddress(const char* which, const velcor_media_sockaddr& a)
{
    char buffer[INET6_ADDRSTRLEN] = {};
    if (a.family == VELCOR_MEDIA_FAMILY_IPV6) {
        inet_ntop(AF_INET6, a.ipv6, buffer, sizeof buffer);
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): %s_addr6=%s", which, buffer);
    } else {
        inet_ntop(AF_INET, &a.ipv4, buffer, sizeof buffer);
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): %s_addr4=%s", which, buffer);
    }
}

// Packs local and remote endpoints as bytes into params.words: family at 0, IPv4 at 4, IPv6 at 8
// to 23 and port at 24, then the same layout for the remote starting at 28, with the direction at
// 56. Both address forms are copied whatever the family, and a direction of 0 is sent as
// VELCOR_MEDIA_DIRECTION_BOTH.
mmp_ip_line_params ipLineParams(const velcor_media_sockaddr& local, uint32_t localPort,
                                const velcor_media_sockaddr& remote, uint32_t remotePort, uint32_t direction)
{
    mmp_ip_line_params params{};
    uint8_t* b = reinterpret_cast<uint8_t*>(params.words);
    pfStoreU32(b + 0, local.family);
    std::memcpy(b + 4, &local.ipv4, 4);
    std::memcpy(b + 8, local.ipv6, 16);
    pfStoreU32(b + 24, localPort);
    pfStoreU32(b + 28, remote.family);
    std::memcpy(b + 32, &remote.ipv4, 4);
    std::memcpy(b + 36, remote.ipv6, 16);
    pfStoreU32(b + 52, remotePort);
    pfStoreU32(b + 56, direction != 0 ? direction : VELCOR_MEDIA_DIRECTION_BOTH);
    return params;
}

// What the IP line is actually programmed with: for a RED codec, the primary codec's type and the
// rfc2198 payload numbers; otherwise the codec's own type and the stream's numbers.
struct StreamSetup {
    const velcor_media_codec* codec;
    uint32_t codecType;
    uint32_t txPt;
    uint32_t rxPt;
};

// Succeeds without sending anything when the codec is neither RED nor has a RED entry. A RED codec
// sends and receives at the StreamSetup numbers when rfc2198_use_primary_pt is set, otherwise at
// the stream's tx_pt and rx_pt, with the stream's tx depth; a plain codec with a RED entry gets
// send number 255, depth 1 and receives either at the primary number or at the RED entry's.
bool setRfc2198(const velcor_media_session& session, const velcor_media_stream_info& stream, int32_t line,
                const StreamSetup& s)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG,
                     "%s(%d): si->rfc2198: tx_codec: %u tx_pt: %u tx_depth: %u rx_codec: %u rx_pt: %u rx_depth: %u",
                     stream.rfc2198_tx_codec, stream.rfc2198_tx_pt, stream.rfc2198_tx_depth, stream.rfc2198_rx_codec,
                     stream.rfc2198_rx_pt, stream.rfc2198_rx_depth);
    const bool red = velcor_media_codec_is_red(s.codec);
    const velcor_media_codec* redEntry = velcor_media_codec_get_red(s.codec);
    if (!red && redEntry == nullptr)
        return true;
    // The codec's rfc2833 flag is the default; a phone line inside the configuration's range
    // overrides it with that line's voice setting.
    uint8_t rfc2833 = s.codec->info.rfc2198_rfc2833;
    const int32_t phone = session.info.phone_line;
    if (phone >= 0 && phone < VELCOR_CONFIG_LINES) {
        rfc2833 = static_cast<uint8_t>(session.info.config->voice[phone].rfc2833);
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): set rfc2198.rfc2833 to %d ", rfc2833);
    }
    uint8_t txPt = 0;
    uint8_t rxPt = 0;
    uint32_t depth = 0;
    if (red) {
        const bool primary = s.codec->info.rfc2198_use_primary_pt != 0;
        txPt = static_cast<uint8_t>(primary ? s.txPt : stream.tx_pt);
        rxPt = static_cast<uint8_t>(primary ? s.rxPt : stream.rx_pt);
        depth = stream.rfc2198_tx_depth;
    } else {
        txPt = 255;
        rxPt = static_cast<uint8_t>(s.codec->info.rfc2198_use_primary_pt != 0 ? s.rxPt : redEntry->info.payload_type);
        depth = 1;
    }
    // Record layout: send number in byte 0, receive number in byte 1, depth as a word at 4, the
    // rfc2833 flag in byte 8; payload numbers above 255 are truncated by the uint8_t casts above.
    mmp_rfc2198_params params{};
    uint8_t* b = reinterpret_cast<uint8_t*>(params.words);
    b[0] = txPt;
    b[1] = rxPt;
    pfStoreU32(b + 4, depth);
    b[8] = rfc2833;
    const int32_t ret = mmp_set_rfc2198_params(line, &params);
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): mmp_set_rfc2198_params: line_id: %d tx_pt: %u rx_pt: %u depth: %u", line,
                     txPt, rxPt, depth);
    if (ret < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to set rfc2198 parameters, line id %d, err %d", line, ret);
        return false;
    }
    return true;
}

// Opens and programs the IP line of stream i; false when the creation fails.
bool setUpStream(velcor_media_session* session, uint32_t i)
{
    const velcor_media_stream_info& stream = session->info.streams[i];
    if (session->info.config == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): no configuration for the IP line");
        return false;
    }
    const velcor_config& config = *session->info.config;
    const velcor_media_sockaddr& local = session->info.local;
    const uint32_t localPort = local.port;
    const uint32_t remotePort = stream.remote.port;
    logAddress("remote", stream.remote);
    logAddress("local", local);
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): fport=%u", remotePort);
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): lport=%u", localPort);
    const velcor_media_text_view& name = stream.codec.encoding_name;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): encoding_name: %.*s tx_pt: %d", static_cast<int>(name.len),
                     name.ptr != nullptr ? name.ptr : "", static_cast<int>(stream.tx_pt));

    StreamSetup s{};
    // The codec is looked up by encoding name and receive number; a stream with no name gets no
    // codec and so no IP line.
    s.codec = name.ptr != nullptr ? velcor_media_codec_find_format(&name, stream.rx_pt) : nullptr;
    if (s.codec == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to find codc description: name=%.*s pt: %u",
                         static_cast<int>(name.len), name.ptr != nullptr ? name.ptr : "", stream.rx_pt);
        return false;
    }
    if (velcor_media_codec_is_red(s.codec)) {
        s.codecType = velcor_media_codec_get_type(velcor_media_codec_get_primary(s.codec));
        s.txPt = stream.rfc2198_tx_pt;
        s.rxPt = stream.rfc2198_rx_pt;
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): rfc2198: primary codec_type: %d tx_pt: %u rx_pt: %u",
                         static_cast<int>(s.codecType), s.txPt, s.rxPt);
    } else {
        s.codecType = velcor_media_codec_get_type(s.codec);
        s.txPt = stream.tx_pt;
        s.rxPt = stream.rx_pt;
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): cdec_type: %d tx_pt: %u rx_pt: %u", static_cast<int>(s.codecType),
                         s.txPt, s.rxPt);
    }
    // A ptime of 0 in the stream means the codec's default.
    const uint32_t ptime = stream.ptime != 0 ? stream.ptime : velcor_media_codec_default_ptime(s.codec);
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG,
                     "%s(%d): lhost: (%u,%x) lport: %d fhost: (%u,%x) fport: %d ptime: %u codec_type: %d tx_pt: %u",
                     local.family, ntohl(local.ipv4), static_cast<int>(localPort), stream.remote.family,
                     ntohl(stream.remote.ipv4), static_cast<int>(remotePort), ptime, static_cast<int>(s.codecType),
                     s.txPt);

    const mmp_ip_line_params params =
        ipLineParams(local, localPort, stream.remote, remotePort, session->info.ip_direction);
    int32_t line = -1;
    int32_t ret = mmp_open_ip_line(&params, &line);
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): mmp_open_ip_line ret: %d line_id[%d]=%d", ret, static_cast<int>(i), line);
    if (ret < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to create IP line, err %d", ret);
        return false;
    }
    // The id is stored as soon as the line opens, so that when any later step fails the close in
    // velcor_media_session_create also closes this line.
    session->ip_lines[i] = line;
    if (velcor_media_set_jitter(line, session->info.jitter) != 0)
        return false;

    const int32_t phone = session->info.phone_line;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): phone line id of this session is %d", phone);
    // Silence suppression is turned on only for a phone line inside the configuration's range
    // whose voice settings ask for it; a refusal fails the stream.
    if (phone >= 0 && phone < VELCOR_CONFIG_LINES && config.voice[phone].silence_compression != 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): set ip line %d silence suppression enable", line);
        if (mmp_silence_suppression_enable(line, 1) != 0)
            return false;
    }
    const char* device = velcor_media_config_text(config.device_to_bind);
    // An empty device name means no binding; a refused binding is only logged and the setup
    // carries on.
    if (device[0] != '\0') {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): binding line %d to device %s", line, device);
        if (mmp_bind_line_to_device(line, device) != 0)
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to bind line %d to device %s", line, device);
    }
    // RTCP-XR uses the ports just above the RTP ports on both sides, e.g. local 16384 and remote
    // 5004 give 16385 and 5005.
    ret = mmp_rtcpxr_enable(line, static_cast<uint32_t>(config.rtcp_mode), static_cast<uint16_t>(localPort + 1),
                            static_cast<uint16_t>(remotePort + 1), "tavrin");
    if (ret < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): cannot enable rtcpxr on ip line, err %d", ret);
        return false;
    }
    // An event number of 0 on either side falls back to VELCOR_MEDIA_DEFAULT_EVENT_PT.
    const uint32_t rxEvent = stream.rx_event_pt > 0 ? stream.rx_event_pt : VELCOR_MEDIA_DEFAULT_EVENT_PT;
    const uint32_t txEvent = stream.tx_event_pt > 0 ? stream.tx_event_pt : VELCOR_MEDIA_DEFAULT_EVENT_PT;
    ret = mmp_rfc2833_enable(line, static_cast<uint32_t>(config.faxdtmf), static_cast<uint8_t>(rxEvent),
                             static_cast<uint8_t>(txEvent));
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): mmp_rfc2833_enable: ret=%d mode=%d rx_event_pt=%u tx_event_pt=%u", ret,
                     config.faxdtmf, rxEvent, txEvent);
    if (ret < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): cannot enable rfc2833 on ip line, err %d", ret);
        return false;
    }
    if (!setRfc2198(*session, stream, line, s))
        return false;

    // The voice mode is set last, after jitter, RTCP-XR, RFC 2833 and RFC 2198, and uses one codec
    // type for both directions.
    mmp_voip_mode_params mode{};
    pfStoreU32(mode.bytes + kVoipTxCodec, s.codecType);
    mode.bytes[kVoipTxPt] = static_cast<uint8_t>(s.txPt);
    pfStoreU32(mode.bytes + kVoipPtime, ptime);
    pfStoreU32(mode.bytes + kVoipRxCodec, s.codecType);
    mode.bytes[kVoipRxPt] = static_cast<uint8_t>(s.rxPt);
    pfStoreU32(mode.bytes + kVoipOne, 1);
    ret = mmp_set_voip_mode(line, &mode);
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG,
                     "%s(%d): mmp_set_voip_mode ret: %d line_id[%d]=%d codec_type: %d tx_pt: %u ptime=%u rx_pt: %u",
                     ret, static_cast<int>(i), line, static_cast<int>(s.codecType), s.txPt, ptime, s.rxPt);
    if (ret < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to set VOIP mode, line id %d, err %d", line, ret);
        return false;
    }
    return true;
}

} // namespace

// Holds no state of its own: it only logs and always returns 0, as does shutdown.
int velcor_media_session_init()
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    return 0;
}

int velcor_media_session_shutdown()
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    return 0;
}

// Returns the first slot whose in_use is not 1, or null when all are taken. Only in_use, index and
// ip_lines are reset; ip_lines go to -1 so that close and destroy skip lines never opened, and
// every other field keeps what the slot's last user left until create overwrites info.
velcor_media_session* velcor_media_session_alloc()
{
    for (uint32_t i = 0; i < VELCOR_MEDIA_SESSIONS; ++i) {
        velcor_media_session& s = g_sessions[i];
        if (s.in_use != 1) {
            s.in_use = 1;
            s.index = i;
            for (int32_t& line : s.ip_lines)
                line = -1;
            return &s;
        }
    }
    return nullptr;
}

// Only marks the slot free; IP lines still recorded in it are not closed here.
void velcor_media_session_free(velcor_media_session* session)
{
    if (session != nullptr)
        session->in_use = 0;
}

// Null when there are too many streams, no slot is free or a stream fails to set up; a session
// whose lines the media processor refused to close goes to *unclosed when given, and is destroyed
// otherwise.
velcor_media_session* velcor_media_session_create(const velcor_media_session_info* info,
                                                  velcor_media_session** unclosed)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): velcor_media_session_create\n");
    if (info->stream_count > VELCOR_MEDIA_SESSION_LINES) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): too many streams: %u", info->stream_count);
        return nullptr;
    }
    velcor_media_session* session = velcor_media_session_alloc();
    if (session == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to alloc session");
        return nullptr;
    }
    // Everything the IP lines are set up with comes from one configuration.
    const velcor_media_hold hold;
    session->info = *info;
    // A local call opens no IP line and returns before the start time is stamped;
    // velcor_media_session_get_line_id then answers with local_call.
    if (info->local_call >= 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): local call %d", info->local_call);
        return session;
    }
    for (uint32_t i = 0; i < info->stream_count; ++i) {
        const bool ok = setUpStream(session, i);
        if (!ok) {
            // The IP lines of a failed session would otherwise stay open in
            // the media processor with nothing left to close them: one it
            // will not close stays with the session, for the caller that
            // asked to hold it.
            if (velcor_media_session_close(session) != 0) {
                if (unclosed != nullptr)
                    *unclosed = session;
                else
                    velcor_media_session_destroy(session);
            }
            // Whichever way the close went, the caller gets null: a session kept open reaches it
            // only through *unclosed.
            session = nullptr;
            break;
        }
    }
    // Kept with the session, so the call's duration is measured from its own
    // start whatever IP line id the media processor gave it.
    if (session != nullptr)
        gettimeofday(&session->start_time, nullptr);
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): session: %p", static_cast<void*>(session));
    return session;
}

// Unlike velcor_media_session_close, it ignores each close's result and frees the slot in any
// case; the count is clamped to VELCOR_MEDIA_SESSION_LINES so ip_lines is never read past its end.
void velcor_media_session_destroy(velcor_media_session* session)
{
    if (session == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): session=NULL");
        return;
    }
    const uint32_t n = session->info.stream_count < VELCOR_MEDIA_SESSION_LINES ? session->info.stream_count
                                                                               : VELCOR_MEDIA_SESSION_LINES;
    for (uint32_t i = 0; i < n; ++i) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): closing line %d", session->ip_lines[i]);
        if (session->ip_lines[i] >= 0) {
            mmp_close_line(session->ip_lines[i]);
            session->ip_lines[i] = -1;
        }
    }
    velcor_media_session_free(session);
}

// Stops at the first line the media processor refuses and returns -1, with earlier lines already
// reset to -1 and the refused and later ones still recorded; the slot then stays in use, so a
// later close or destroy handles only what is left.
int velcor_media_session_close(velcor_media_session* session)
{
    const uint32_t n = session->info.stream_count < VELCOR_MEDIA_SESSION_LINES ? session->info.stream_count
                                                                               : VELCOR_MEDIA_SESSION_LINES;
    for (uint32_t i = 0; i < n; ++i) {
        if (session->ip_lines[i] < 0)
            continue;
        if (mmp_close_line(session->ip_lines[i]) != 0) {
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): the media processor keeps line %d open", session->ip_lines[i]);
            return -1;
        }
        session->ip_lines[i] = -1;
    }
    velcor_media_session_free(session);
    return 0;
}

int32_t velcor_media_session_get_line_id(const velcor_media_session* session)
{
    if (session == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): session=NULL");
        return -1;
    }
    int32_t line = session->ip_lines[0];
    if (session->info.local_call >= 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): local call");
        line = session->info.local_call;
    }
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): session=%p line_id=%d", static_cast<const void*>(session), line);
    return line;
}

// False for a null or freed session, so a slot given back is not read as a running call.
bool velcor_media_session_start_time(const velcor_media_session* session, timeval* out)
{
    if (session == nullptr || session->in_use != 1)
        return false;
    *out = session->start_time;
    return true;
}

namespace {

// The first codec of the table a description lists, with its number.
const velcor_media_codec* firstCodec(ZnSdpMediaDescr* media, uint32_t* pt)
{
    for (uint32_t i = 0; i < znSdpMediaDescrGetNumOfFormats(media); ++i) {
        if (const velcor_media_codec* entry = velcor_media_format_codec(media, i, pt); entry != nullptr)
            return entry;
    }
    return nullptr;
}

// The stream from the message's media description of that number, with the
// codec of the answer when there is one.
int streamInfo(velcor_media_stream_info* stream, ZnSdpMsg* message, uint32_t description, int index,
               ZnSdpMediaDescr* answer)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): si=%p remote=%p stream_idx=%d", static_cast<void*>(stream),
                     static_cast<void*>(message), index);
    if (znSdpMsgGetNumOfMediaDescr(message) <= description) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): missing remote SDP infomation!");
        return -1;
    }
    ZnSdpMediaDescr* media = znSdpMsgGetMediaDescr(message, description);
    const ZnSdpConnection* connection =
        media->common.connection != nullptr ? media->common.connection : znSdpMsgGetConnection(message);
    if (connection != nullptr) {
        const char* address = text(connection->address);
        const uint32_t port = media->port >= 0 ? static_cast<uint32_t>(media->port) : 0;
        velcor_media_sockaddr_init(&stream->remote, address, static_cast<uint32_t>(std::strlen(address)), port);
    }
    stream->media_type = velcor_media_stream_type_from_sdp(media->mediaType);
    if (stream->media_type == VELCOR_MEDIA_TYPE_OTHER)
        return 0;
    if (media->protocol != znSdpKwRtpAvp) {
        stream->transport = VELCOR_MEDIA_TRANSPORT_OTHER;
        return 0;
    }
    stream->transport = VELCOR_MEDIA_TRANSPORT_RTP_AVP;
    // Directions are numbered: no mode 0, sendonly 1, recvonly 2, and any other mode, sendrecv
    // included, 3.
    switch (media->common.sendMode) {
    case znSdpKwNone:
        stream->direction = 0;
        break;
    case znSdpKwSendOnly:
        stream->direction = 1;
        break;
    case znSdpKwRecvOnly:
        stream->direction = 2;
        break;
    default:
        stream->direction = 3;
        break;
    }

    // Every format must begin with a number, even ones after the codec that ends up chosen.
    for (uint32_t i = 0; i < znSdpMediaDescrGetNumOfFormats(media); ++i) {
        uint32_t number = 0;
        if (!leadingNumber(znSdpMediaDescrGetFormat(media, i), &number))
            return -1;
    }
    // One codec serves both ways: the one the Local answer names, received
    // at the answer's number and sent at the one the Remote gives it; with
    // no answer, the Remote's first codec the table holds.
    uint32_t rxPt = 0;
    const velcor_media_codec* entry = firstCodec(answer != nullptr ? answer : media, &rxPt);
    uint32_t txPt = rxPt;
    if (entry == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): no codec of the table in the %s", answer != nullptr ? "answer" : "remote");
        return -1;
    }
    // With an answer, the send number is the one the remote uses for the same codec; without one,
    // both directions use the remote's own number.
    if (answer != nullptr && !velcor_media_format_find(media, entry, &txPt)) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): the remote does not list the answered %.*s",
                         static_cast<int>(entry->info.encoding_name.len), entry->info.encoding_name.ptr);
        return -1;
    }
    stream->codec = entry->info;
    stream->codec.payload_type = txPt;
    // The rtpmap is searched at the send number; the channel count is taken only for audio with
    // non-empty, positive encoding parameters and is 1 otherwise. Without an rtpmap, the table's
    // clock rate and channels stay.
    const ZnSdpRtpMap* map = velcor_media_sdp_find_rtpmap(media, txPt);
    if (map != nullptr) {
        stream->codec.clock_rate = map->clockRate;
        const int32_t channels = znSdpRtpMapGetEncodingParametersNumber(map);
        stream->codec.channels = stream->media_type == VELCOR_MEDIA_TYPE_AUDIO && text(map->encodingParameters)[0] != '\0' &&
                                         channels > 0
                                     ? static_cast<uint32_t>(channels)
                                     : 1;
    }
    stream->tx_pt = txPt;
    stream->rx_pt = rxPt;
    // Events are received at the answer's number and sent at the Remote's.
    stream->rx_event_pt = velcor_media_format_event(answer != nullptr ? answer : media);
    stream->tx_event_pt = velcor_media_format_event(media);
    // The remote's ptime is fitted to what the chosen codec allows.
    stream->ptime = velcor_media_codec_fit_ptime(entry, velcor_media_format_ptime(media));
    return 0;
}

} // namespace

// Without a chooser or an answer, each message's first media description is used.
int velcor_media_session_info_from_sdp(velcor_media_session_info* info, ZnSdpMsgList* list)
{
    return velcor_media_session_info_from_sdp_choosing(info, list, nullptr, nullptr);
}

// A chooser's result is used only when it is above 0, so 0 and negative both mean description 0.
// stream_count is set before the loop, so when a stream fails the count still says n while only
// the streams before it are filled.
int velcor_media_session_info_from_sdp_choosing(velcor_media_session_info* info, ZnSdpMsgList* list,
                                                velcor_media_sdp_choose choose, ZnSdpMediaDescr* answer)
{
    const uint32_t n = znSdpMsgListGetSize(list);
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): rem_streams: %u", n);
    if (n > VELCOR_MEDIA_STREAMS) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): too many streams: %u", n);
        return -1;
    }
    // Every stream's codec from one table.
    const velcor_media_hold hold;
    info->stream_count = n;
    for (uint32_t i = 0; i < n; ++i) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): i=%d", static_cast<int>(i));
        ZnSdpMsg* message = znSdpMsgListGetElement(list, i);
        const int32_t chosen = choose != nullptr ? choose(message) : -1;
        if (streamInfo(&info->streams[i], message, chosen > 0 ? static_cast<uint32_t>(chosen) : 0,
                       static_cast<int>(i), answer) != 0)
            return -1;
    }
    return 0;
}

uint32_t velcor_media_stream_type_from_sdp(ZnSdpKeywordCode type)
{
    switch (type) {
    case znSdpKwAudio:
        return VELCOR_MEDIA_TYPE_AUDIO;
    case znSdpKwVideo:
        return VELCOR_MEDIA_TYPE_VIDEO;
    case znSdpKwData:
        return VELCOR_MEDIA_TYPE_DATA;
    default:
        return VELCOR_MEDIA_TYPE_OTHER;
    }
}

// Reads one message's first media description with no answer.
int velcor_media_session_stream_info_from_sdp(velcor_media_stream_info* stream, ZnSdpMsg* message, int index)
{
    return streamInfo(stream, message, 0, index, nullptr);
}


// A null, non-numeric or zero value matches any attribute of that name; otherwise the attribute's
// value must start with that number, e.g. "101" matches "101 0-15" but not "96 0-15".
ZnSdpAttribute* velcor_media_sdp_find_attribute(ZnSdpMediaDescr* media, const char* name, const char* value)
{
    uint32_t wanted = 0;
    const bool anyValue = value == nullptr || !leadingNumber(value, &wanted) || wanted == 0;
    for (uint32_t i = 0; i < znSdpMediaDescrGetNumOfAttr(media); ++i) {
        ZnSdpAttribute* a = znSdpMediaDescrGetAttribute(media, i);
        if (std::strcmp(text(a->name), name) != 0)
            continue;
        uint32_t number = 0;
        if (anyValue || (leadingNumber(text(a->value), &number) && number == wanted))
            return a;
    }
    return nullptr;
}

// Media-level rtpmaps are searched first, then those of the owning message, when the description
// has one.
ZnSdpRtpMap* velcor_media_sdp_find_rtpmap(ZnSdpMediaDescr* media, uint32_t payload)
{
    for (uint32_t i = 0; i < znSdpMediaDescrGetNumOfRtpMaps(media); ++i) {
        ZnSdpRtpMap* r = znSdpMediaDescrGetRtpMap(media, i);
        if (r->payload == payload)
            return r;
    }
    if (media->owner == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < znSdpMsgGetNumOfRtpMaps(media->owner); ++i) {
        ZnSdpRtpMap* r = znSdpMsgGetRtpMap(media->owner, i);
        if (r->payload == payload)
            return r;
    }
    return nullptr;
}
