#ifndef ZN_CORE_ZNASSERT_H
#define ZN_CORE_ZNASSERT_H

// Toolkit preconditions: a failed one stops the process with the expression
// text, the operation's name and the source, whatever the build type.

[[noreturn]] void znAssertFail(const char* expression, const char* source, int line, const char* function);

// Checks cond and, when it fails, reports text (the expression as the toolkit
// documents it) under the given operation name.
#define ZN_ASSERT_TEXT(cond, text, function) \
    ((cond) ? static_cast<void>(0) : znAssertFail((text), __FILE__, __LINE__, (function)))

#define ZN_ASSERT(cond) ZN_ASSERT_TEXT(cond, #cond, __func__)

#endif
