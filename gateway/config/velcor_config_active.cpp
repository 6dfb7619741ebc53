#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_file.h"
#include "gateway/log/velcor_log.h"

namespace {

velcor_config records[2];
// Readers on every thread load it without a lock.
std::atomic<uint32_t> activeIndex{0};
char storedName[256];
// Serialises reads into the spare record.
std::recursive_mutex configMutex;

}  // namespace

velcor_config* velcor_config_get_active_record()
{
    return &records[activeIndex.load(std::memory_order_acquire)];
}

const velcor_config* velcor_config_get_active()
{
    return velcor_config_get_active_record();
}

velcor_config* velcor_config_get_spare()
{
    return &records[1 - activeIndex.load(std::memory_order_acquire)];
}

int velcor_config_activate(velcor_config* config)
{
    // Compared as addresses: a pointer from elsewhere has no defined
    // distance from the records.
    uintptr_t at = reinterpret_cast<uintptr_t>(config);
    uintptr_t first = reinterpret_cast<uintptr_t>(&records[0]);
    long index = static_cast<long>((at - first) / sizeof(velcor_config));
    if (at < first || (at - first) % sizeof(velcor_config) != 0 || index > 1) {
        VELCOR_LOG_FATAL("illegal index %d", static_cast<int>(at < first ? -1 : index));
        std::exit(1);
    }
    activeIndex.store(static_cast<uint32_t>(index), std::memory_order_release);
    return 0;
}

void tavgw_config_print() {}

void tavgw_config_shutdown() {}

int tavgw_config_init(const char* name)
{
    velcor_config* active = velcor_config_get_active_record();
    std::memset(records, 0, sizeof records);
    if (name == nullptr) {
        VELCOR_LOG_ERROR("no configuration file provided");
        return -1;
    }
    std::snprintf(storedName, sizeof storedName, "%s", name);
    velcor_config_init_configuration(storedName, active);
    tavgw_config_print();
    return 0;
}

velcor_config* velcor_config_read_spare()
{
    std::lock_guard<std::recursive_mutex> lock(configMutex);
    velcor_config* spare = velcor_config_get_spare();
    if (velcor_config_init_configuration(storedName, spare) < 0)
        return nullptr;
    return spare;
}

void tavgw_config_do_reconfig_file()
{
    VELCOR_LOG_INFO("Reconfiguring application");
    velcor_config* config = velcor_config_read_spare();
    if (config == nullptr) {
        VELCOR_LOG_ERROR("unable to reconfigure");
        return;
    }
    velcor_config_activate(config);
    tavgw_config_print();
}
