#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_ACTIVE_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_ACTIVE_H

#include "media/voice/velcor_media_config.h"

#include <memory>

// The record the thread reads: the one its hold holds
// (velcor_media_settings.h), else the one in force, a cleared record while
// none is loaded, so that every setting reads as 0 and every text as empty.
// Several settings read through one holder come from one configuration.
std::shared_ptr<const velcor_config> velcor_media_active_config();

// The text of a configuration text field; empty when never set.
const char* velcor_media_config_text(const velcor_config_str& field);

#endif
