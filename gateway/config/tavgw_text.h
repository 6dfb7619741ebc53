#ifndef ZN_GATEWAY_CONFIG_TAVGW_TEXT_H
#define ZN_GATEWAY_CONFIG_TAVGW_TEXT_H

#include <cstddef>

// Checks of texts that end up inside H.248 messages or SDP (controller
// address, mId, termination names, media address): only their own syntax
// passes, so no line break, brace or quote ever reaches the controller.

// An IPv4 or IPv6 literal, or a host name (letters, digits, '-' and '.'
// labels of at most 63 characters); 1 to max characters.
bool tavgw_text_is_host(const char* text, size_t max);
// A dotted IPv4 address as inet_pton takes it ("999.999.999.999", a host
// name or an IPv6 literal do not pass).
bool tavgw_text_is_ipv4(const char* text);
// An H.248 name as the gateway uses them for mIds and terminations: a
// letter, then letters, digits and "/_$.@-"; 1 to max characters.
bool tavgw_text_is_name(const char* text, size_t max);
// A name a phone line's termination can carry: an H.248 name of at most
// TAVGW_TEXT_LINE_NAME_MAX characters that is not ROOT and holds no wildcard
// ("$", "*"), so a line's commands never address the gateway or many lines.
constexpr size_t TAVGW_TEXT_LINE_NAME_MAX = 31;
bool tavgw_text_is_line_name(const char* text);

// Copies text into out with every value of a "key" setting ("key=...",
// "key: ...", any case, also inside longer names such as "authkey") replaced
// by "****"; out holds size bytes and always ends in a terminator.
void tavgw_text_mask_keys(const char* text, char* out, size_t size);

#endif
