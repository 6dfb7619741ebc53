// Changes to the running gateway from the mipc thread: a new WAN address
// and a new controller, mId, heartbeat, timer, line and log configuration.

#include <cstring>

#include "core/kernel/znlog.h"
#include "gateway/app/tavgw_gateway.h"
#include "gateway/config/tavgw_text.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/endpoint/znmmpclient.h"
#include "gateway/log/velcor_log.h"
#include "media/slic/libslic.h"
#include "termmgr/znmegacoregister.h"
#include "megaco/common/parser/znmegacodigitmap.h"
#include "megaco/common/parser/znmegacoencoderoptions.h"

namespace {

constexpr const char* kNoMgc = "192.192.192.192";

// The configured host address, "127.0.0.1" when empty or "0.0.0.0".
const char* hostOf(const velcor_config* config)
{
    const char* host = config->host_addr.ptr;
    if (host == nullptr || host[0] == '\0' || std::strcmp(host, "0.0.0.0") == 0) {
        return "127.0.0.1";
    }
    return host;
}

const char* mgcOf(const char* ip)
{
    return std::strcmp(ip, "0.0.0.0") == 0 ? kNoMgc : ip;
}

bool sameAddress(const ZnMegacoEntityAddress* a, const ZnMegacoEntityAddress* b)
{
    return std::strcmp(a->address, b->address) == 0 && a->port == b->port;
}

ZnMegacoTermMgr* stackManager()
{
    return znMdmTermMgrGetMegacoTermMgr(&g_tavgw_gateway.termMgr);
}

} // namespace

ZnSocket* tavgw_entity_open(ZnMegacoEntity* entity, const char* address, uint16_t port)
{
    ZnTransport* transport = &entity->stack->transport;
    for (int attempt = 0; attempt <= 5; ++attempt) {
        ZnSocket* socket = znTransportOpenUdp(transport, port, entity, address);
        if (socket == nullptr) {
            break;
        }
        if (znTransportGetUdpBindFailed() == 0 && *socket >= 0) {
            return socket;
        }
        VELCOR_LOG_DEBUG(" the socket bind is failure to next to bind");
        znTransportCloseSocket(transport, socket);
    }
    VELCOR_LOG_ERROR(" update socket error, id is %d ", -1);
    return nullptr;
}

int tavgw_entity_rebind(ZnMegacoEntity* entity, const char* address, uint16_t port)
{
    ZnSocket* socket = tavgw_entity_open(entity, address, port);
    if (socket == nullptr) {
        return 0;
    }
    // The entity closes its old socket once the new one is attached, so
    // it is never without one.
    znMegacoEntitySetSocket(entity, socket);
    return 1;
}

void MegacoGatewayDealWanAddrChg()
{
    const velcor_config_ref config = velcor_config_get_active();
    ZnMegacoEntity* entity = &g_tavgw_gateway.entity;
    const char* address = config->host_addr.ptr;
    if (!tavgw_text_is_host(address, 127)) {
        VELCOR_LOG_ERROR(" the WAN address is not an address; the gateway keeps its own");
        return;
    }
    if (entity->address.deviceIp != nullptr && std::strcmp(entity->address.deviceIp, address) == 0) {
        VELCOR_LOG_DEBUG(" not update wan addr while the same ip addr entity is %s & new addr is %s ",
                         entity->address.deviceIp, address);
        return;
    }
    ZnMegacoTermMgr* manager = stackManager();
    ZnMutexLock lock(&manager->mutex);
    // What waits for the controller leaves now, from the old address under
    // the old mId, before anything changes.
    if (manager->mgcEntity != nullptr) {
        znMegacoEntitySendNow(manager->mgcEntity);
    }
    // Listen there first: a failed bind leaves the gateway as it was.
    ZnSocket* socket = tavgw_entity_open(entity, address, config->mg_port);
    if (socket == nullptr) {
        return;
    }
    ZnMegacoEntityAddress moved;
    znMegacoEntityAddressConstructCopy(&moved, znMegacoEntityGetAddress(entity), &znDefaultAlloc);
    if (config->reg_mode == 0) {
        ZnMegacoEntityAddress mid;
        znMegacoEntityAddressConstruct(&mid, address, address, config->mg_port);
        znStringAssign(&moved.address, mid.address);
        moved.port = mid.port;
        moved.type = mid.type;
        znMegacoEntityAddressDestruct(&mid);
    }
    znStringAssign(&moved.deviceIp, address);
    // The socket and the mId change in one step: the send timer flushes on
    // its own thread, and no message may leave from the new address naming
    // the old one.
    znMegacoEntityMoveLocal(entity, socket, &moved);
    znMegacoEntityAddressDestruct(&moved);
    // The controller would go on sending to the old address: it learns the
    // new one before anything else leaves from there.
    znMegacoTermMgrAnnounceMove(manager);
}

void MegacoGatewayUpdateEntityConfig()
{
    const velcor_config_ref config = velcor_config_get_active();
    ZnMegacoTermMgr* manager = stackManager();
    ZnMegacoEntity* entity = &g_tavgw_gateway.entity;
    ZnMutexLock lock(&manager->mutex);
    bool changed = false;

    // Without a backup controller the primary alone is applied, and the
    // other settings are applied in any case.
    const char* mgcIp = config->mgc_ip.ptr;
    const char* bakIp = config->bak_mgc_ip.ptr;
    const bool hasMgc = tavgw_text_is_host(mgcIp, 127);
    const bool hasBak = tavgw_text_is_host(bakIp, 127);
    if (mgcIp != nullptr && mgcIp[0] != '\0' && !hasMgc) {
        VELCOR_LOG_ERROR(" the controller address is not an address; the controller list is kept");
    } else if (hasMgc && !(std::strcmp(mgcIp, "0.0.0.0") == 0 && hasBak && std::strcmp(bakIp, "0.0.0.0") == 0)) {
        ZnMegacoEntityAddress primary;
        ZnMegacoEntityAddress backup;
        znMegacoEntityAddressConstruct(&primary, mgcOf(mgcIp), "", config->mgc_port != 0 ? config->mgc_port : 2944);
        znMegacoEntityAddressConstruct(&backup, hasBak ? mgcOf(bakIp) : "", "",
                                       config->bak_mgc_port != 0 ? config->bak_mgc_port : 2944);
        auto* list = &manager->mgcList;
        auto* first = _ZnListZnMegacoEntityAddressBegin(list);
        auto* end = _ZnListZnMegacoEntityAddressEnd(list);
        bool differs = first == end || !sameAddress(&first->element, &primary);
        if (!differs && hasBak) {
            auto* second = first->next;
            differs = second == end || !sameAddress(&second->element, &backup);
        }
        if (differs) {
            znMdmTermMgrClearMgcAddresses(&g_tavgw_gateway.termMgr);
            znMdmTermMgrAddMgcAddress(&g_tavgw_gateway.termMgr, &primary);
            if (hasBak) {
                znMdmTermMgrAddMgcAddress(&g_tavgw_gateway.termMgr, &backup);
            }
            changed = true;
        }
        znMegacoEntityAddressDestruct(&primary);
        znMegacoEntityAddressDestruct(&backup);
    }

    if (manager->heartbeatTimer.sequenceId != 0) {
        znTimerReset(&manager->heartbeatTimer, static_cast<uint32_t>(config->heart_beat_cycle) * 1000);
    }
    znMegacoDigitMapSetDefaultShortTimer(static_cast<uint32_t>(config->digitmap_short_time));
    znMegacoDigitMapSetDefaultLongTimer(static_cast<uint32_t>(config->dial_between_long_time));
    VELCOR_LOG_DEBUG(" reset digitMap short timer to %d  long timer to %d", config->digitmap_short_time,
                     config->dial_between_long_time);
    iHeartBeatMode = static_cast<uint32_t>(config->heart_beat_type);
    iHeartBeatCycle = static_cast<uint32_t>(config->heart_beat_cycle);
    iHeartBeatCnt = static_cast<uint32_t>(config->heart_beat_count);
    VELCOR_LOG_DEBUG(" reset iHeartBeatMode to %d  iHeartBeatCycle to %d iHeartBeatCnt to %d",
                     config->heart_beat_type, config->heart_beat_cycle, config->heart_beat_count);

    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        const bool active = config->accounts[line].active != 0;
        const bool registered = g_tavgw_line_reg[line].registered != 0;
        if (active && !registered && manager->registerState == ZN_MEGACO_REG_REGISTERED) {
            tavgw_line_set_in_use(line, true);
            mgcMmpClientSendEvent(line, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
        } else if (active && !registered) {
            // The gateway registers again: its lines keep their calls, and
            // once it is registered it restores each line or sends it anew.
            // A line back in use waits for that, in use from now.
            tavgw_line_back_in_use(line);
        } else if (!active) {
            // Out of use before the unregistration can be handled: that
            // leaves a line out of use as it is. A line whose registration
            // is still unanswered is out of use too; the answer leaves it so.
            tavgw_line_set_in_use(line, false);
            if (registered) {
                mgcMmpClientSendEvent(line, ZN_MMP_CLIENT_CMD_UNREGISTER, nullptr);
                g_tavgw_line_reg[line].registered = 0;
                g_tavgw_port_service[line].service_state = TAVGW_SERVICE_UNREGISTERED;
                libslic_set_phone_led(line, 1);
            }
        }
    }

    // Toolkit log mask from the level: levels 6 and 7 share one bit.
    uint32_t mask = 0;
    const int32_t level = config->log_level < 0 ? 0 : (config->log_level > 16 ? 16 : config->log_level);
    for (int32_t i = 0; i < level; ++i) {
        mask |= (i == 5 || i == 6) ? 0x800u : (1u << i);
    }
    if (znLogDefault() != nullptr) {
        znLogSetMask(znLogDefault(), mask);
    }

    const char* host = hostOf(config.get());
    const char* mid = config->reg_mode == 0 ? host : config->mid.ptr;
    const bool midOk = config->reg_mode == 0 ? tavgw_text_is_host(mid, 127) : tavgw_text_is_name(mid, 63);
    if (!midOk) {
        VELCOR_LOG_ERROR(" the mId is not a name or address; the gateway keeps its own");
    } else {
        znMegacoEncoderSetMidAsName(config->reg_mode == 0 ? 0 : 1);
        const ZnMegacoEntityAddress* current = znMegacoEntityGetAddress(entity);
        if (std::strcmp(current->address, mid) != 0 || current->port != config->mg_port) {
            ZnMegacoEntityAddress next;
            znMegacoEntityAddressConstructCopy(&next, current, &znDefaultAlloc);
            znStringAssign(&next.address, mid);
            next.port = config->mg_port;
            znMegacoEntitySetLocalAddress(entity, &next);
            znMegacoEntityAddressDestruct(&next);
            changed = true;
        }
    }

    if (changed && manager->registerState == ZN_MEGACO_REG_REGISTERED) {
        VELCOR_LOG_INFO(" register ");
        auto* first = _ZnListZnMegacoEntityAddressBegin(&manager->mgcList);
        if (first != _ZnListZnMegacoEntityAddressEnd(&manager->mgcList)) {
            znMegacoTermMgrRestartRegistration(manager, &first->element);
        }
    }
}
