#ifndef ZN_GATEWAY_LINE_TAVGW_MG_MMP_H
#define ZN_GATEWAY_LINE_TAVGW_MG_MMP_H

#include "core/kernel/zntimer.h"
#include "unitstate/tavgw_line.h"

#include <atomic>
#include <cstdint>

// Media processor event handling: digits become queued line digits, modem
// and fax tones become line events and switch the call's IP line between
// voice (VOIP), voice-band data (VBD) and fax relay (FOIP); fax relay states,
// connection, codec, payload-type and media-type changes switch it too. The
// handlers run on the media processor's event thread; ANS and ANSAM on the
// timer thread. What they send leaves with the line's call count (see
// tavgw_mg_line_call); ANS and ANSAM with the count of the tone that armed
// them.

// The fax-tone profile of a tone detection event.
constexpr uint32_t TAVGW_MFTD_PROFILE = 100;
// Status bit of a tone detection event that carries a dialled digit.
constexpr uint32_t TAVGW_UTD_DIGIT = 0x1000;

extern ZnTimer g_AnsTimer[TAVGW_LINE_COUNT];
extern ZnTimer g_AnsamTimer[TAVGW_LINE_COUNT];
// Tone id and IP-line mode of the last modem or fax tone event that found its
// IP line; used on the media processor's event thread only.
extern int32_t g_MftdLastTone[TAVGW_LINE_COUNT];
extern int32_t g_MftdLastMode[TAVGW_LINE_COUNT];

// The dispatcher registered with the media layer: the payload is the
// 240-byte mmp_event; the length is not used.
int tavgw_mg_mmp_event_handler(const uint8_t* event, int length);

void tavgw_mg_handle_mmp_utd_event(int line, uint32_t profile, uint32_t tone, uint32_t status, uint32_t path);
void tavgw_ua_handle_mmp_mftd_event(int line, int32_t tone, uint32_t path);
void tavgw_ua_handle_fax_event(int ip_line, uint32_t state);
void tavgw_ua_handle_connection_event(int ip_line, uint32_t event);
void tavgw_ua_handle_codec_change_event(int ip_line, int32_t old_codec, uint8_t old_byte, int32_t new_codec,
                                        uint8_t new_byte);
void tavgw_ua_handle_pt_change_event(int ip_line, uint8_t old_pt, uint8_t new_pt);
void tavgw_ua_handle_media_type_change_event(int ip_line, int32_t old_type, int32_t new_type);
void tavgw_ua_handle_voice_quality_event(int line, int32_t r, int32_t mos, uint8_t local, uint8_t status);

void tavgw_mg_ans_timer_proc(ZnTimer* timer, void* datum);
void tavgw_mg_ansam_timer_proc(ZnTimer* timer, void* datum);
// Stops the line's ANS and ANSAM timers: an expiry already on its way reports
// nothing.
void tavgw_mg_answer_timers_stop(int line);

#endif
