#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_APP_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_APP_H

#include "unitstate/tavgw_line.h"
#include "media/voice/velcor_media_codec.h"
#include "media/voice/velcor_media_config.h"

#include <memory>

// What the media layer asks of the gateway application above it. The
// per-line records and hook-flash flags come from the gateway base library
// below; these the application defines and the media layer only calls.

// The IP line of the call that the phone line takes part in; 255 when there
// is none.
int velcor_call_get_ip_line_from_line_id(int line);
// The voice-band data settings (PCMA's codec type, payload number and packet
// time) of the codec table of the call that the phone line takes part in, as
// the call agreed them: 0, or -1 when no call holds the line. Any thread may
// ask, none that holds a lock of the call records.
int velcor_call_get_vbd_params(int line, velcor_media_vbd_params* out);
// The configuration record of the call that the phone line takes part in,
// the one it was made with; null when no call holds the line. Asked as the
// one above.
std::shared_ptr<const velcor_config> velcor_call_get_config(int line);

#endif
