#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_SLIC_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_SLIC_H

#include "media/voice/velcor_media_config.h"

// The SLIC side of the media layer: starts the line library for the
// configured lines, remembers the lines that failed to start and runs the
// thread that waits on the line device and lets the library handle its
// events (the event callback of the configuration's SLIC block runs there).

int tavgw_media_slic_init(const velcor_config* config);
int tavgw_media_slic_shutdown();
int velcor_media_slic_init_event_thread();
void* tavgw_media_slic_event_thread_function(void* unused);
// n counts lines from 1: 1 when line n - 1 started, else 0.
int tavgw_media_slic_line_is_ok(int n);

#endif
