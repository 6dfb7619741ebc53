#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_file.h"
#include "gateway/log/velcor_log.h"
#include "media/voice/velcor_media_active.h"
#include "media/voice/velcor_media_settings.h"

namespace {

char storedName[256];
// Serialises the writers: a change copies the record in force, so two
// changes at once would lose one.
std::recursive_mutex writerMutex;

// The record goes in force with the media layer's settings built from it,
// in one step: a reader holding any of them holds the others of the same
// configuration. A record in force is never written.
void putInForce(velcor_config_ref next)
{
    velcor_media_reconfigure(std::move(next));
}

void rebase(velcor_config_str* to, const velcor_config_str& from)
{
    if (from.ptr >= from.text && from.ptr < from.text + sizeof from.text)
        to->ptr = to->text + (from.ptr - from.text);
}

}  // namespace

velcor_config_ref velcor_config_get_active()
{
    return velcor_media_active_config();
}

void velcor_config_copy(velcor_config* to, const velcor_config& from)
{
    *to = from;
    rebase(&to->prefix_name, from.prefix_name);
    for (int i = 0; i < VELCOR_CONFIG_CODECS; ++i)
        rebase(&to->codecs[i].name, from.codecs[i].name);
    rebase(&to->device_to_bind, from.device_to_bind);
    for (int i = 0; i < VELCOR_CONFIG_LINES; ++i) {
        rebase(&to->accounts[i].user_tid_name, from.accounts[i].user_tid_name);
        rebase(&to->accounts[i].spare_name, from.accounts[i].spare_name);
    }
    rebase(&to->host_addr, from.host_addr);
    rebase(&to->host_name, from.host_name);
    rebase(&to->host_media_addr, from.host_media_addr);
    rebase(&to->mgc_ip, from.mgc_ip);
    rebase(&to->bak_mgc_ip, from.bak_mgc_ip);
    rebase(&to->mid, from.mid);
}

velcor_config_ref velcor_config_change(const std::function<void(velcor_config&)>& change,
                                       const velcor_config_apply& apply)
{
    std::lock_guard<std::recursive_mutex> lock(writerMutex);
    // The record in force, not one the thread may hold.
    std::shared_ptr<velcor_config> next = velcor_config_copy_in_force();
    change(*next);
    putInForce(next);
    if (apply)
        apply(next);
    return next;
}

std::unique_ptr<velcor_config> velcor_config_copy_in_force()
{
    auto copy = std::make_unique<velcor_config>();
    velcor_config_copy(copy.get(), *velcor_media_config_in_force());
    return copy;
}

void velcor_config_writers_hold()
{
    writerMutex.lock();
}

void velcor_config_writers_release()
{
    writerMutex.unlock();
}

void tavgw_config_print() {}

void tavgw_config_shutdown() {}

int tavgw_config_init(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(writerMutex);
    putInForce(std::make_shared<const velcor_config>());
    if (name == nullptr) {
        VELCOR_LOG_ERROR("no configuration file provided");
        return -1;
    }
    std::snprintf(storedName, sizeof storedName, "%s", name);
    velcor_config_reread();
    tavgw_config_print();
    return 0;
}

velcor_config_ref velcor_config_reread(const velcor_config_apply& apply)
{
    // Read without the writers' lock: the reader's pause keeps no setter
    // waiting.
    auto next = std::make_shared<velcor_config>();
    // A read given up (the reads stopped) left a cleared record: the one in
    // force stays.
    if (velcor_config_init_configuration(storedName, next.get()) < 0)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(writerMutex);
    putInForce(next);
    if (apply)
        apply(next);
    return next;
}

void tavgw_config_do_reconfig_file()
{
    VELCOR_LOG_INFO("Reconfiguring application");
    if (velcor_config_reread() == nullptr) {
        VELCOR_LOG_ERROR("unable to reconfigure");
        return;
    }
    tavgw_config_print();
}
