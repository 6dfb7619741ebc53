#include "media/tests/voice_app_stand_in.h"

VoiceAppState& voiceApp()
{
    static VoiceAppState state;
    return state;
}

const velcor_config* velcor_config_get_active()
{
    return voiceApp().active;
}

int tavgw_mg_get_flashhook_flag()
{
    return voiceApp().flashHook;
}

int velcor_call_get_ip_line_from_line_id(int line)
{
    return line >= 0 && line < 2 ? voiceApp().ipLine[line] : -1;
}

int tavgw_media_line_registered(int line)
{
    return line >= 0 && line < 2 ? voiceApp().registered[line] : 0;
}
