#ifndef ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOSYSTEM_H
#define ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOSYSTEM_H

#include "megaco/common/transport/znmegacostack.h"

// The process-wide list of stacks, changed only at start and end (no lock).

// Starts the toolkit and builds the list; 0 when the toolkit cannot start.
int znMegacoSystemInit();
// Stops every stack in the list, drops the list and ends the toolkit.
void znMegacoSystemEnd();
// Adds the stack and starts it.
void znMegacoSystemAddStack(ZnMegacoStack* stack);
// Erases and stops the stack when it is in the list.
void znMegacoSystemRemoveStack(ZnMegacoStack* stack);

#endif
