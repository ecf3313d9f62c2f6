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
/// The sanitizers' runtime opens descriptors of its own, pipes among them, that a started program inherits.
#ifdef KV_SANITIZED
inline constexpr bool kOnlyTheLibraryOpensDescriptors = false;
#else
inline constexpr bool kOnlyTheLibraryOpensDescriptors = true;
#endif

#ifdef KV_THREAD_SANITIZER
inline constexpr bool kThreadsLeftBehindAtExitAreChecked = false;
#else
inline constexpr bool kThreadsLeftBehindAtExitAreChecked = true;
#endif

/// log4cxx is not built with ThreadSanitizer, which then misses how its threads hand objects over: an event that an
/// asynchronous appender's thread frees is reported as a race with the thread that logged it.
#ifdef KV_THREAD_SANITIZER
inline constexpr bool kLog4cxxThreadsAreChecked = false;
#else
inline constexpr bool kLog4cxxThreadsAreChecked = true;
#endif

/// log4cxx 1.0.0 destroys a rolling appender's FixedWindowRollingPolicy through a base of another size, which
/// AddressSanitizer reports when the exit shuts log4cxx down.
#if defined(KV_SANITIZED) && !defined(KV_THREAD_SANITIZER)
inline constexpr bool kRollingPoliciesAreChecked = false;
#else
inline constexpr bool kRollingPoliciesAreChecked = true;
#endif

} // namespace support
