#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_PLAYBACK_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_PLAYBACK_H

#include <cstdint>

// Playback lines: a file played into the media processor in a loop and what
// the line delivers recorded into a file. The media processor asks for data
// and hands recorded data over through its events; the application's event
// handling then calls the play and record steps with the event's byte count.

constexpr int VELCOR_MEDIA_PLAYBACKS = 32;
constexpr uint32_t VELCOR_MEDIA_PLAYBACK_NAME = 128;
constexpr uint32_t VELCOR_MEDIA_RECORD_CHUNK = 2048;

enum : uint32_t {
    VELCOR_MEDIA_PLAYBACK_RECORD = 0,
    VELCOR_MEDIA_PLAYBACK_PLAY = 1,
    VELCOR_MEDIA_PLAYBACK_PLAY_RECORD = 2,
};

struct velcor_media_playback {
    int32_t line;
    uint32_t mode;
    char input_name[VELCOR_MEDIA_PLAYBACK_NAME];
    char output_name[VELCOR_MEDIA_PLAYBACK_NAME];
    int32_t input_fd;
    uint32_t input_size;
    const uint8_t* input_data;
    uint32_t play_position;
    int32_t output_fd;
    uint8_t reserved;
    uint8_t in_use;
};

void velcor_media_playback_init();
void velcor_media_playback_shutdown();
// Names of 128 characters or more are refused.
int32_t velcor_media_playback_create(const char* input, const char* output);
// -1 for no such playback, or one whose line the media processor keeps.
int velcor_media_playback_destroy(int32_t line);
velcor_media_playback* velcor_media_playback_alloc(int32_t line);
// The playback line closed and the record let go of: 0, or -1 when the
// media processor keeps the line open, the record then kept.
int velcor_media_playback_free(velcor_media_playback* playback);
velcor_media_playback* velcor_media_playback_find(int32_t line);
void velcor_media_playback_initialize(velcor_media_playback* playback, uint32_t mode, const char* input,
                                      const char* output);
int velcor_media_playback_play_data(int32_t line, uint32_t count);
int velcor_media_playback_record_data(int32_t line, uint32_t count);
bool velcor_media_playback_mode_plays(uint32_t mode);
bool velcor_media_playback_mode_records(uint32_t mode);

#endif
