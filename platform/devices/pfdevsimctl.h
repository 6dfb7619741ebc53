#ifndef ZN_PLATFORM_DEVICES_PFDEVSIMCTL_H
#define ZN_PLATFORM_DEVICES_PFDEVSIMCTL_H

#include <string>

// The device simulator's control channel, so that a test or a person can
// work the simulated phone lines of a running program from outside it: a
// Unix stream socket that takes one command line per connection and answers
// with text ("ok" or "error <reason>" first, then any lines of data).
//
//   hook LINE off|on     the line's hook changes and the driver reports it
//   digits LINE KEYS     the media processor detects each key (0-9 * # A-D)
//   mmp-event HEX        one raw media-processor event
//   slic-calls           the line chip requests so far, one per line
//   mmp-commands         the media-processor commands so far, one per line
//   clear                forgets both records
//   state                what the media processor holds: its bridges with
//                        their lines, the open lines (an IP line with its
//                        addresses, mode and codec), the refused commands
//   reset                the media processor as just powered on
//
// The socket is made 0600 in a private folder and serves only this user
// and root.

// Installs the simulator as the device backend and serves the control
// channel on PLATFORM_DEVSIM_SOCKET when that setting names a socket; does
// nothing when it is unset (the real devices stay). PLATFORM_DEVSIM_OFF_HOOK,
// a comma-separated list of line numbers, puts those lines' phones off hook
// from the start, with no hook change reported. 0, or -1 when the channel
// cannot be served.
int pfDevSimFromEnvironment();

// Serves the control channel at path on a thread of its own; the simulator
// must be installed. 0, or -1.
int pfDevSimControlStart(const std::string& path);
void pfDevSimControlStop();

// One command as the channel answers it (the socket's work without the socket).
std::string pfDevSimControlRun(const std::string& command);

// The media processor's tone id of a key (0-9 * # A-D), or -1.
int pfDevSimKeyToneId(char key);

#endif
