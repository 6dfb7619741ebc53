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
