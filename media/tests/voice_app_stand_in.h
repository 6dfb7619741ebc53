#ifndef ZN_MEDIA_TESTS_VOICE_APP_STAND_IN_H
#define ZN_MEDIA_TESTS_VOICE_APP_STAND_IN_H

#include "media/voice/velcor_media_app.h"

#include <memory>
#include <optional>

// The gateway application's side of the media layer, as the tests set it:
// the IP line of each phone line's call and the voice-band data settings of
// that call, none for a line no call holds (the per-line records and
// hook-flash flags are the gateway base library's).
struct VoiceAppState {
    int ipLine[2] = {TAVGW_NO_LINE, TAVGW_NO_LINE};
    std::optional<velcor_media_vbd_params> vbd[2];
    std::shared_ptr<const velcor_config> callConfig[2];  // the configuration of that call, null for none
};

VoiceAppState& voiceApp();

#endif
