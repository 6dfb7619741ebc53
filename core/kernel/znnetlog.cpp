#include "core/kernel/znnetlog.h"

#include <cstdarg>

void znNetLogf(uint32_t, const char*, ...) {}

void znNetLogInt(uint32_t, const char*, int32_t) {}

ZnTrace::ZnTrace(const char* text) : leave_(text) {}

ZnTrace::~ZnTrace() {}
