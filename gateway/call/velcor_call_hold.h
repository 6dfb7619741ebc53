#ifndef ZN_GATEWAY_CALL_VELCOR_CALL_HOLD_H
#define ZN_GATEWAY_CALL_VELCOR_CALL_HOLD_H

// A phone line that the controller put in a call, or with the other line,
// belongs to that call's media until the call lets it go, whatever its hook
// does meanwhile: a subscriber who hangs up and is called again within the
// flash window is in the new call when the hang-up is confirmed.

// Closes the line in the media layer (velcor_media_port_close_line) unless
// a call or the pair of lines holds it, in one step against the join and
// the leave of the line.
void velcor_call_close_line_unless_held(int line);

#endif
