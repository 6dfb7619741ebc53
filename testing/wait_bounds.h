#ifndef ZN_TESTING_WAIT_BOUNDS_H
#define ZN_TESTING_WAIT_BOUNDS_H

namespace zntest {

// The bounds of the waits for what is sure to come, on a machine that runs
// six sanitized test programs at once on two cores: there the sanitizers slow
// the gateway three to ten times, and an Erlang controller takes seconds to
// start. Such a bound only ends a test that has already failed, so it costs a
// passing run nothing. A wait whose end is what the test asserts (nothing
// comes within it) takes a short bound of its own instead.

// An answer that crosses a controller, another process or another thread of
// the gateway: a reply to a request, the report of an event.
constexpr int kAnswerMs = 30000;

// A program or a controller started and ready, or a gateway registered with
// its controller, which a walk over the controller list may take more than
// one try at.
constexpr int kStartMs = 60000;

} // namespace zntest

#endif
