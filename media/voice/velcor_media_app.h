#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_APP_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_APP_H

#include "media/voice/velcor_media_config.h"

// What the media layer asks of the gateway application. The application
// defines these; the media layer only calls them.

// The active configuration record, or null before one is loaded.
const velcor_config* velcor_config_get_active();
// Non-zero while a hook flash is in progress on a line.
int tavgw_mg_get_flashhook_flag();
// The IP line of the call that the phone line takes part in; not above 0
// when there is none.
int velcor_call_get_ip_line_from_line_id(int line);
// The registered word of the line's registration record: non-zero while the
// line is registered with the controller.
int tavgw_media_line_registered(int line);

#endif
