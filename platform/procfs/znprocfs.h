#ifndef ZN_PLATFORM_PROCFS_ZNPROCFS_H
#define ZN_PLATFORM_PROCFS_ZNPROCFS_H

#include <cstdio>

// Opens a kernel text such as "cpuinfo" for reading (close-on-exec), from
// "/proc" or from the folder a test has set; NULL when it cannot be opened.
FILE* znProcfsOpen(const char* name);

// Reads the kernel texts from another folder from now on (tests hand in
// fixture texts this way); NULL goes back to "/proc". Set it while no other
// thread reads.
void znProcfsSetRoot(const char* root);

#endif
