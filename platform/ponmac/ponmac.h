#ifndef ZN_PLATFORM_PONMAC_PONMAC_H
#define ZN_PLATFORM_PONMAC_PONMAC_H

#include <cstdint>
#include <string>

// The PON interface's MAC address as the PON driver reports it. The
// simulated unit keeps it in the state folder's "pon_mac" file as text,
// "aa:bb:cc:dd:ee:ff".

// Fills mac (6 bytes); 0, or -1 with mac all zero when no address is set.
int HbExtOamGetMac(uint8_t* mac);

// The file's path, and a setter for tests and tools (the file is 0600).
std::string ponMacPath();
int ponMacSet(const uint8_t* mac);

#endif
