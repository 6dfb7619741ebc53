#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_CONFIG_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_CONFIG_H

// The media layer reads the gateway's configuration record; it is defined
// once, in the gateway base library below the media layer.
#include "unitstate/velcor_config.h"

#endif
