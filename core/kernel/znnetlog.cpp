#include "core/kernel/znnetlog.h"

#include <cstdarg>

void znNetLogf(uint32_t, const char*, ...) {}

ZnTrace::ZnTrace(const char* text) : leave_(text) {}

ZnTrace::~ZnTrace() {}
