/*
 * Maps an unset configuration text field to an empty literal, never null.
 */
#include "media/voice/velcor_media_active.h"

const char* velcor_media_config_text(const velcor_config_str& field)
{
    return field.ptr != nullptr ? field.ptr : "";
}
