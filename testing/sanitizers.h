#ifndef ZN_TESTING_SANITIZERS_H
#define ZN_TESTING_SANITIZERS_H

// Which sanitizer a test program was built with, for the few tests whose
// limits only hold without it.

namespace zntest {

#if defined(__SANITIZE_THREAD__)
constexpr bool UNDER_THREAD_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool UNDER_THREAD_SANITIZER = true;
#else
constexpr bool UNDER_THREAD_SANITIZER = false;
#endif
#else
constexpr bool UNDER_THREAD_SANITIZER = false;
#endif

}  // namespace zntest

#endif
