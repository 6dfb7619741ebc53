#ifndef ZN_GATEWAY_TESTS_CONFIG_IN_FORCE_H
#define ZN_GATEWAY_TESTS_CONFIG_IN_FORCE_H

#include "gateway/config/velcor_config_active.h"

// The record in force, for a test's set-up to write in place while no
// thread of the gateway reads it; valid until another record is put in force.
inline velcor_config* configInForce()
{
    return const_cast<velcor_config*>(velcor_config_get_active().get());
}

#endif
