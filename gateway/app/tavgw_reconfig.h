#ifndef ZN_GATEWAY_APP_TAVGW_RECONFIG_H
#define ZN_GATEWAY_APP_TAVGW_RECONFIG_H

#include <cstdint>

// The reread thread: what the RECONFIG and WAN change indications ask for
// (a reread of the configuration file, after its random pause, and what
// follows it) is done here, so an indication never holds the mipc endpoint
// for a reread of its own. What arrives while a reread waits in its pause
// is served by that reread's read, which reads the file as it is then; what
// arrives once the read has begun is folded into the one reread that
// follows it. A burst of indications so costs a reread or two, and a request
// after it, which waits for them, is answered within one pause and a read
// or two.

enum : uint32_t {
    TAVGW_RECONFIG_READ = 1,   // reread the file and put it in force
    TAVGW_RECONFIG_WAN = 2,    // follow the WAN address of the record in force
    TAVGW_RECONFIG_UPDATE = 4, // apply the record in force to the running stack
};

// Starts the thread (once; again after a stop).
void tavgw_reconfig_start();
// Ends a reread's pause at once, lets go of what is still owed and joins
// the thread; a request waiting for the rereads goes on only then.
void tavgw_reconfig_stop();
// Records work owed (the flags above); the thread does it in the order
// read, WAN, update. Without the thread the caller does it at once.
void tavgw_reconfig_owe(uint32_t work);
// Returns once nothing is owed or under way, so a request is answered, and a
// setter writes into the record in force, after every indication received
// before it has been carried out.
void tavgw_reconfig_wait_idle();

#endif
