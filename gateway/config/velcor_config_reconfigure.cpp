#include "gateway/config/velcor_config_active.h"
#include "gateway/log/velcor_log.h"

void tavgw_config_do_reconfigure()
{
    VELCOR_LOG_INFO("Reconfiguring application");
    // The media settings went in force with the record.
    const velcor_config_ref config =
        velcor_config_reread([](const velcor_config_ref& next) { velcor_log_set_level(next->log_level); });
    if (config == nullptr)
        VELCOR_LOG_ERROR("unable to reconfigure");
}
