#include "media/voice/velcor_media_active.h"

#include "media/voice/velcor_media_app.h"

std::shared_ptr<const velcor_config> velcor_media_active_config()
{
    static const auto cleared = std::make_shared<const velcor_config>();
    std::shared_ptr<const velcor_config> active = velcor_config_get_active();
    return active != nullptr ? active : cleared;
}

const char* velcor_media_config_text(const velcor_config_str& field)
{
    return field.ptr != nullptr ? field.ptr : "";
}
