#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_CONFIG_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_CONFIG_H

// The media layer reads the gateway's configuration record; it is defined
// once, with the application's configuration, as a header-only record.
#include "gateway/config/velcor_config.h"

#endif
