#ifndef ZN_MEDIA_TESTS_VOICE_APP_STAND_IN_H
#define ZN_MEDIA_TESTS_VOICE_APP_STAND_IN_H

#include "media/voice/velcor_media_app.h"

// The gateway application's side of the media layer, as the tests set it:
// the active configuration, the hook-flash flag, the IP line of each phone
// line's call and the registered word of each line.
struct VoiceAppState {
    const velcor_config* active = nullptr;
    int flashHook = 0;
    int ipLine[2] = {0, 0};
    int registered[2] = {0, 0};
};

VoiceAppState& voiceApp();

#endif
