#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_CORE_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_CORE_H

#include "core/kernel/znsocket.h"
#include "media/mmp/mmp_lib.h"
#include "media/slic/libslic.h"
#include "media/voice/velcor_media_config.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Start-up and shutdown of the whole media layer, the media processor's
// configuration file, and the loopback event socket: every device event is
// packed into one record, sent to the layer's own UDP socket on 127.0.0.1,
// read back at once on the same thread and handed to the application's
// handler for its type.

enum : uint32_t {
    VELCOR_MEDIA_EVENT_MMP = 1,
    VELCOR_MEDIA_EVENT_SLIC = 2,
};

constexpr uint32_t VELCOR_MEDIA_EVENT_PAYLOAD = 240;
constexpr uint32_t VELCOR_MEDIA_XML_MAX = 65536;
constexpr uint32_t VELCOR_MEDIA_FILE_LIST_MAX = 256;
constexpr uint32_t VELCOR_MEDIA_IPC_RECV_MAX = 2048;

struct velcor_media_ipc_event {
    uint32_t type;
    uint8_t payload[VELCOR_MEDIA_EVENT_PAYLOAD];
};
static_assert(sizeof(velcor_media_ipc_event) == 244 && std::is_standard_layout_v<velcor_media_ipc_event> &&
              offsetof(velcor_media_ipc_event, payload) == 4);

// payload points at the 240 bytes behind the type word; length is the
// number of bytes received.
using velcor_media_event_handler = int (*)(const uint8_t* payload, int length);

int tavgw_media_init(velcor_config* config);
int tavgw_media_shutdown();
int velcor_media_set_event_handlers(const uint8_t enable[14], velcor_media_event_handler mmp_handler,
                                    velcor_media_event_handler slic_handler);
int velcor_media_read_configuration_file(const char* list);
int velcor_media_read_xml(const char* name);
// The text of the media configuration file read last.
const char* velcor_media_xml_text();
ZnSocket velcor_media_ipc_socket_open(const velcor_config* config);
int velcor_media_ipc_event_send(const velcor_media_ipc_event* event, uint32_t length);
int velcor_media_ipc_event_recv();
int velcor_media_ipc_on_data_read(const uint8_t* buffer, int length);
int velcor_media_slic_event_cb(libslic_event* event);
int velcor_media_mmp_event_cb(mmp_event* event);

#endif
