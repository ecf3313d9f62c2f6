#pragma once

namespace support {

/// The sanitizers lose track of a process that forks while it has threads: ThreadSanitizer will not start a thread
/// in the child, and the leak check of an exiting child waits for threads that only the parent has.
#ifdef KV_SANITIZED
inline constexpr bool kForkWithThreadsIsChecked = false;
#else
inline constexpr bool kForkWithThreadsIsChecked = true;
#endif

/// ThreadSanitizer sees an exit that leaves a thread stuck in a write close the file under it.
#ifdef KV_THREAD_SANITIZER
inline constexpr bool kThreadsLeftBehindAtExitAreChecked = false;
#else
inline constexpr bool kThreadsLeftBehindAtExitAreChecked = true;
#endif

} // namespace support
