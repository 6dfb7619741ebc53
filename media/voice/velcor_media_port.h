#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_PORT_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_PORT_H

#include "media/mmp/mmp_cmd.h"
#include "media/voice/velcor_media_config.h"

#include <cstdint>

// A port is the media layer's view of one analogue phone line (0 or 1) in
// the media processor: whether the line is open there, whether a tone this
// layer started plays, and the digits collected. A tone start opens the port
// first when needed; a tone stop on a closed port has nothing to stop and
// leaves it closed; the caller-ID record goes only to an open port. Every
// phone line open and close goes through the port, so a close finds open
// what was opened. The timer thread, the event threads, the command workers
// and the display's thread all reach a port: its record is read and written
// only under the line's port lock (in velcor_media_port.cpp, with its place
// in the lock order), each function one step against the others; what lies
// outside this file reads it through the functions below, never through the
// record (velcor_media_port_get serves the tests of a quiet line).

constexpr int VELCOR_MEDIA_PORTS = 2;
constexpr uint32_t VELCOR_MEDIA_DIAL_DIGITS = 32;

struct velcor_media_port {
    char dial_sequence[VELCOR_MEDIA_DIAL_DIGITS + 1];
    uint32_t digit_count;
    uint8_t reserved;
    uint8_t tone_playing;
    uint8_t open;
    uint8_t deaf;  // 1 while open without the digit detection the media processor refused: the next open sets it up
    uint32_t line;
};

velcor_media_port* velcor_media_port_get(int line);
int velcor_media_port_init(const velcor_config* config);
void velcor_media_port_shutdown();
velcor_media_port* velcor_media_port_initialize(int line);
// The line closed (kept open through a hook flash): 0, or -1 for no such
// line or a close the media processor refused, the port then still open.
int velcor_media_port_deinitialize(int line);
// 0 once the line is open, -1 when it cannot be opened; *opened (when
// given) tells whether this call opened it, in the same step as the open,
// so a caller closes again only what it opened.
int velcor_media_port_open_line(int line, uint8_t* opened = nullptr);
// As velcor_media_port_deinitialize.
int velcor_media_port_close_line(int line);
int32_t velcor_media_port_tone_start(int line, uint32_t profile, uint32_t tone);
int32_t velcor_media_port_tone_stop(int line);
// How many tones the port started, counted on across its closes: read
// before and after a tone start, it tells whether that start played a tone.
uint32_t velcor_media_port_tone_starts(int line);
// Sends the record to the line while it is open, in one step against its
// close; a closed line gets nothing (-1) and stays closed.
int32_t velcor_media_port_caller_id_start(int line, uint32_t type, const mmp_caller_id_data* record);
int32_t velcor_media_port_set_lec_status(int line, uint8_t status, uint8_t nlp, uint8_t cng, uint8_t nlc);
int velcor_media_port_lec_enable(int line, uint8_t enable);
uint32_t velcor_media_port_get_ipline_mode(int ip_line);
// A switch to voice-band data runs the settings of the call that holds the
// phone line (velcor_call_get_vbd_params), -1 and nothing sent when none does.
int32_t velcor_media_port_change_mode(int line, int ip_line, uint32_t mode, uint8_t lec_status, uint8_t nlp,
                                      uint8_t cng, uint8_t nlc, uint32_t value);
int velcor_media_port_set_ntjit(int line, const char* ntjit);
int velcor_media_port_get_line_stats(int line, mmp_line_stats* stats);
int velcor_media_port_set_line_polrev(int line);
void velcor_media_type_change_event(int line, uint32_t type);
int velcor_media_digit_to_char(uint32_t digit);
int velcor_media_port_add_dial_digit(int line, uint32_t digit);
void velcor_media_port_dial_sequence_reset(int line);
int velcor_media_port_dial_sequence_get(int line, char* buffer, uint32_t size);
void velcor_media_port_dial_sequence_dump(int line);

#endif
