#ifndef ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOLOGMASK_H
#define ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOLOGMASK_H

// Message texts go to the log with the values of the secret properties
// "auth/key" and "auth/random" replaced by '*', so the log never holds them.

// Masks the values in place (the text keeps its length); 1 when anything was
// masked.
int znMegacoLogMaskSecrets(char* text);

#endif
