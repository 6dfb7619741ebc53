#ifndef ZN_GATEWAY_CALL_VELCOR_CALL_LOCK_H
#define ZN_GATEWAY_CALL_VELCOR_CALL_LOCK_H

#include <mutex>

// Held while a phone line is put into a call's or the pair's media or taken
// out of them, while a call record is allocated or freed, and by the on-hook
// confirmation while it looks for a holder of the line and closes a line
// that has none: the confirmation runs on the timer thread, the rest in the
// H.248 command. Nothing that waits for another thread is done under it.
std::mutex& velcor_call_line_mutex();

#endif
