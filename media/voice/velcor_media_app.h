#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_APP_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_APP_H

#include "unitstate/tavgw_line.h"
#include "media/voice/velcor_media_config.h"

// What the media layer asks of the gateway application above it. The
// per-line records and hook-flash flags come from the gateway base library
// below; this one the application defines and the media layer only calls.

// The IP line of the call that the phone line takes part in; 255 when there
// is none.
int velcor_call_get_ip_line_from_line_id(int line);

#endif
