/*
 * Draws 1 to n as rand() % n + 1, so 5000 yields 1 to 5000.
 */
#include <cstdlib>

#include "gateway/config/velcor_config_file.h"

int velcor_random(int n)
{
    if (n <= 0)
        return std::rand();
    return std::rand() % n + 1;
}
