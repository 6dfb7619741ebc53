#ifndef ZN_MEDIA_TESTS_VOICE_APP_STAND_IN_H
#define ZN_MEDIA_TESTS_VOICE_APP_STAND_IN_H

#include "media/voice/velcor_media_app.h"

// The gateway application's side of the media layer, as the tests set it:
// the IP line of each phone line's call (the per-line records and
// hook-flash flags are the gateway base library's).
struct VoiceAppState {
    int ipLine[2] = {TAVGW_NO_LINE, TAVGW_NO_LINE};
};

VoiceAppState& voiceApp();

#endif
