/*
 * Answers the gateway application's per-line lookups from one static VoiceAppState that the tests
 * fill in. Each lookup first checks the line with tavgw_line_is_valid and otherwise gives
 * TAVGW_NO_LINE, -1 or null.
 */
#include "media/tests/voice_app_stand_in.h"

VoiceAppState& voiceApp()
{
    static VoiceAppState state;
    return state;
}

int velcor_call_get_ip_line_from_line_id(int line)
{
    return tavgw_line_is_valid(line) ? voiceApp().ipLine[line] : TAVGW_NO_LINE;
}

int velcor_call_get_vbd_params(int line, velcor_media_vbd_params* out)
{
    if (!tavgw_line_is_valid(line) || !voiceApp().vbd[line].has_value())
        return -1;
    *out = *voiceApp().vbd[line];
    return 0;
}

std::shared_ptr<const velcor_config> velcor_call_get_config(int line)
{
    return tavgw_line_is_valid(line) ? voiceApp().callConfig[line] : nullptr;
}
