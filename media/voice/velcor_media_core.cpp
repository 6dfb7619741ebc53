/*
 * Runs the media layer's start-up and shutdown, loads the media processor's configuration text,
 * and carries device events through a loopback UDP socket. Device callbacks pack each event into a
 * velcor_media_ipc_event and call velcor_media_ipc_event_send. That function sends the record to
 * g_socket's own port and reads it back while holding g_ipcMutex. It then dispatches the record
 * through velcor_media_ipc_on_data_read to the handler registered for its type. tavgw_media_init
 * reads the configuration before mmp_init_with_configuration consumes g_xml, and opens the socket
 * before the devices that raise events start.
 */
#include "media/voice/velcor_media_core.h"

#include "media/mmp/mmp_cmd.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_addr.h"
#include "media/voice/velcor_media_codec.h"
#include "media/voice/velcor_media_log.h"
#include "media/voice/velcor_media_playback.h"
#include "media/voice/velcor_media_port.h"
#include "media/voice/velcor_media_session.h"
#include "media/voice/velcor_media_slic.h"
#include "platform/pfbytes.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint16_t kFirstDynamicPort = 49152;
constexpr uint8_t kMmpEvents[MMP_EVENT_TYPES] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1};

// Negative while no socket is open, and set back to -1 by shutdown; send fails while it is
// negative.
ZnSocket g_socket = -1;
uint8_t g_enable[MMP_EVENT_TYPES];
velcor_media_event_handler g_mmpHandler = nullptr;
velcor_media_event_handler g_slicHandler = nullptr;
// One byte longer than the largest accepted file so the text can always be NUL-terminated.
char g_xml[VELCOR_MEDIA_XML_MAX + 1];
// Files are read here first, so a failed or short read leaves the previously loaded g_xml text
// intact.
char g_xmlStage[VELCOR_MEDIA_XML_MAX];
// Each producer sends and reads back its own datagram before another
// producer may send, so every event is dispatched on the thread that made it.
std::mutex g_ipcMutex;

// Reads datagrams until one comes from the socket itself; others are
// dropped. The byte count, or below 1 on failure.
int readOwn(uint8_t* buffer, uint32_t size)
{
    const uint16_t ownPort = znSocketGetLocalPort(&g_socket);
    for (;;) {
        ZnSocketAddr sender;
        znSocketAddrConstruct(&sender);
        const int n = znSocketRecvFrom(&g_socket, buffer, size, &sender);
        if (n < 1)
            return n;
        const uint32_t* ip = znSocketAddrGetIpv4Addr(&sender);
        if (ip != nullptr && *ip == htonl(INADDR_LOOPBACK) && znSocketAddrGetInetPort(&sender) == ownPort)
            return n;
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): dropped an event datagram from port %u",
                         static_cast<unsigned>(znSocketAddrGetInetPort(&sender)));
    }
}

int send(const velcor_media_ipc_event* event)
{
    return velcor_media_ipc_event_send(event, sizeof *event);
}

} // namespace

int velcor_media_read_xml(const char* name)
{
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): file %s does not exist", name);
        return -1;
    }
    struct stat st {};
    // A size of VELCOR_MEDIA_XML_MAX or more is rejected, so the copy plus its terminator always
    // fits g_xml. Non-regular files such as directories or devices are also refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size >= static_cast<off_t>(VELCOR_MEDIA_XML_MAX)) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): configuration file too large");
        close(fd);
        return -1;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    size_t got = 0;
    // read may return fewer bytes than asked, so the loop continues until the whole size is in or
    // a read returns 0 or an error.
    while (got < size) {
        const ssize_t n = read(fd, g_xmlStage + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != size) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to read configuration file %s", name);
        return -1;
    }
    std::memcpy(g_xml, g_xmlStage, size);
    g_xml[size] = '\0';
    return static_cast<int>(size);
}

const char* velcor_media_xml_text()
{
    return g_xml;
}

// Takes a ';'-separated list of file names and loads the first one that reads. For "a.xml;b.xml",
// b.xml is tried only if a.xml cannot be read. Returns that file's size, or -1 when none can be
// read or list is null.
int velcor_media_read_configuration_file(const char* list)
{
    if (list == nullptr)
        return -1;
    char names[VELCOR_MEDIA_FILE_LIST_MAX + 1];
    // A list longer than 256 characters is cut at 256, and the last name may be cut short with it.
    std::strncpy(names, list, VELCOR_MEDIA_FILE_LIST_MAX);
    names[VELCOR_MEDIA_FILE_LIST_MAX] = '\0';
    char* rest = names;
    while (rest != nullptr) {
        char* name = rest;
        char* end = std::strchr(rest, ';');
        if (end != nullptr)
            *end = '\0';
        rest = end != nullptr ? end + 1 : nullptr;
        // Empty names from ";;" or a trailing ';' are skipped rather than opened.
        if (name[0] == '\0')
            continue;
        const int size = velcor_media_read_xml(name);
        if (size >= 0) {
            VELCOR_MEDIA_LOG(ZN_LOG_INFO, "%s(%d): Read configuration file %s", name);
            return size;
        }
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): unable to read configuration file %s", name);
    }
    return -1;
}

ZnSocket velcor_media_ipc_socket_open(const velcor_config* config)
{
    // Only the low 16 bits of the configured port are used. Zero means no fixed port, so the
    // dynamic range is searched instead.
    const uint16_t port = static_cast<uint16_t>(config->ipc_client_port & 0xffff);
    ZnSocket socket = -1;
    if (port != 0) {
        znSocketConstructUdpLocal(&socket, port, "127.0.0.1");
        return socket;
    }
    // p is 32-bit so the loop can pass 65535 and stop instead of wrapping. If no port in
    // 49152..65535 gives a socket, -1 is returned.
    for (uint32_t p = kFirstDynamicPort; p <= 65535 && socket < 0; ++p)
        znSocketConstructUdpLocal(&socket, static_cast<uint16_t>(p), "127.0.0.1");
    return socket;
}

int velcor_media_ipc_event_send(const velcor_media_ipc_event* event, uint32_t length)
{
    if (g_socket < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to send ipc event");
        return -1;
    }
    // Longer lengths are clamped to the 244-byte record, so the send never reads past *event.
    if (length > sizeof *event)
        length = sizeof *event;
    uint8_t buffer[VELCOR_MEDIA_IPC_RECV_MAX];
    int n = 0;
    {
        std::lock_guard<std::mutex> lock(g_ipcMutex);
        ZnSocketAddr destination;
        const uint32_t loopback = htonl(INADDR_LOOPBACK);
        znSocketAddrConstructIpv4(&destination, &loopback, znSocketGetLocalPort(&g_socket));
        // A result other than 1 is taken as failure.
        if (znSocketSendTo(&g_socket, event, length, &destination) != 1) {
            // Nothing of this event will arrive: reading now would wait for
            // another producer's datagram.
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): Unable to send event");
            return -1;
        }
        n = readOwn(buffer, sizeof buffer);
    }
    // Dispatch happens after the lock is released. Because std::mutex is not recursive, a handler
    // can itself send an event without deadlocking.
    if (n < 1)
        return n;
    if (velcor_media_ipc_on_data_read(buffer, n) != 1)
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): Unable to recv event");
    return n;
}

// Reads and dispatches one datagram from the socket. The byte count is returned, or a value below
// 1 when the read fails.
int velcor_media_ipc_event_recv()
{
    uint8_t buffer[VELCOR_MEDIA_IPC_RECV_MAX];
    int n = 0;
    {
        std::lock_guard<std::mutex> lock(g_ipcMutex);
        n = readOwn(buffer, sizeof buffer);
    }
    if (n < 1)
        return n;
    if (velcor_media_ipc_on_data_read(buffer, n) != 1)
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): Unable to recv event");
    return n;
}

// Returns 1 in every case, so callers' failure checks never fire. Bad input is only logged, and
// the record is dropped.
int velcor_media_ipc_on_data_read(const uint8_t* buffer, int length)
{
    if (buffer == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): error in reading ipc socket");
        return 1;
    }
    if (length < 4) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): error in reading ipc socket");
        return 1;
    }
    // The first 4 bytes hold the event type; the handler gets the bytes after them.
    const uint32_t type = pfLoadU32(buffer);
    velcor_media_event_handler handler = nullptr;
    if (type == VELCOR_MEDIA_EVENT_MMP)
        handler = g_mmpHandler;
    else if (type == VELCOR_MEDIA_EVENT_SLIC)
        handler = g_slicHandler;
    else {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unknown event type: %u", type);
        return 1;
    }
    // A type with no handler registered is dropped without a log.
    if (handler != nullptr)
        handler(buffer + 4, length);
    return 1;
}

int velcor_media_slic_event_cb(libslic_event* event)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): slic event comming! line_id is %d ", static_cast<int>(event->line_id));
    velcor_media_ipc_event record{};
    record.type = VELCOR_MEDIA_EVENT_SLIC;
    // Event, line and argument fill the first 12 payload bytes; the rest of the record stays zero
    // from value-initialisation.
    pfStoreU32(record.payload + 0, event->event);
    pfStoreU32(record.payload + 4, event->line_id);
    pfStoreU32(record.payload + 8, event->arg);
    return send(&record);
}

int velcor_media_mmp_event_cb(mmp_event* event)
{
    velcor_media_ipc_event record{};
    record.type = VELCOR_MEDIA_EVENT_MMP;
    // The full 240-byte payload is copied from the mmp event as it lies in memory.
    std::memcpy(record.payload, event, sizeof record.payload);
    return send(&record);
}

int velcor_media_set_event_handlers(const uint8_t enable[14], velcor_media_event_handler mmp_handler,
                                    velcor_media_event_handler slic_handler)
{
    // A null mask keeps the previous one, while both handlers are always replaced. A null handler
    // stops dispatch for its type.
    if (enable != nullptr)
        std::memcpy(g_enable, enable, sizeof g_enable);
    g_mmpHandler = mmp_handler;
    g_slicHandler = slic_handler;
    return 0;
}

int tavgw_media_init(velcor_config* config)
{
    const int size = velcor_media_read_configuration_file(config->configuration_file);
    if (size < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to read configuration file %s", config->configuration_file);
        return size;
    }
    velcor_media_set_local_addresses(config);
    // A socket left open by an earlier call is reused rather than opened again.
    if (g_socket < 0)
        g_socket = velcor_media_ipc_socket_open(config);
    // Codec and session failures are only logged, and start-up continues.
    if (velcor_media_codec_init(config) != 0)
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): error in codec initialization");
    if (velcor_media_session_init() != 0)
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): error in sdp initialization");
    int ret = mmp_init_with_configuration(g_xml);
    if (ret < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to initialize mmp sdk %d", ret);
        return ret;
    }
    VELCOR_MEDIA_LOG(ZN_LOG_INFO, "%s(%d): Initializing slic ...");
    // Set before slic init so that every SLIC event from then on goes through the loopback socket.
    config->slic.event_cb = velcor_media_slic_event_cb;
    if (tavgw_media_slic_init(config) < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): error in slic init");
        return -1;
    }
    velcor_media_port_init(config);
    velcor_media_playback_init();
    ret = mmp_register_events(kMmpEvents, velcor_media_mmp_event_cb);
    if (ret < 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to register media events %d", ret);
        return ret;
    }
    // Displays start once the devices they play on are up.
    velcor_media_callerid_init();
    return 0;
}

int tavgw_media_shutdown()
{
    // No display's step may reach the devices once they are closed, and no
    // display starts from here on.
    velcor_media_callerid_shutdown();
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Shutting down mmp");
    mmp_end();
    tavgw_media_slic_shutdown();
    // The socket is closed under g_ipcMutex, so no producer is left mid-send or mid-read on it.
    // Later sends fail on g_socket < 0. mmp and SLIC are ended before this, so their final events
    // can still be delivered.
    if (g_socket >= 0) {
        std::lock_guard<std::mutex> lock(g_ipcMutex);
        znSocketDestruct(&g_socket);
        g_socket = -1;
    }
    velcor_media_session_shutdown();
    velcor_media_codec_shutdown();
    velcor_media_playback_shutdown();
    velcor_media_port_shutdown();
    return 0;
}
