#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_ACTIVE_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_ACTIVE_H

#include "media/voice/velcor_media_config.h"

// The active configuration, or a cleared record while none is loaded, so
// that every setting reads as 0 and every text as empty.
const velcor_config& velcor_media_active_config();

// The text of a configuration text field; empty when never set.
const char* velcor_media_config_text(const velcor_config_str& field);

#endif
