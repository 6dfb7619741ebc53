#include "gateway/config/velcor_config_active.h"
#include "gateway/log/velcor_log.h"
#include "media/voice/velcor_media_core.h"

void tavgw_config_do_reconfigure()
{
    VELCOR_LOG_INFO("Reconfiguring application");
    velcor_config_reread([](const velcor_config_ref& config) {
        velcor_log_set_level(config->log_level);
        velcor_media_reconfigure(config.get());
    });
}
