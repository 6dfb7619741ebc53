#include "media/tests/voice_app_stand_in.h"

VoiceAppState& voiceApp()
{
    static VoiceAppState state;
    return state;
}

std::shared_ptr<const velcor_config> velcor_config_get_active()
{
    // The tests' record, which they own: held by nobody.
    return std::shared_ptr<const velcor_config>(std::shared_ptr<const velcor_config>(), voiceApp().active);
}

int velcor_call_get_ip_line_from_line_id(int line)
{
    return tavgw_line_is_valid(line) ? voiceApp().ipLine[line] : TAVGW_NO_LINE;
}
