// What the media layer asks of the rest of the application, which these
// tests do not build: no hook flash, no calls, no registered lines.
int tavgw_mg_get_flashhook_flag() { return 0; }
int velcor_call_get_ip_line_from_line_id(int) { return -1; }
int tavgw_media_line_registered(int) { return 0; }
