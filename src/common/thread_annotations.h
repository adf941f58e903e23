// Clang thread-safety annotations; they compile to nothing elsewhere.
// `make check-thread-safety` builds the core with clang and -Wthread-safety,
// so a guarded member touched without its lock fails that build.
#pragma once

#if defined(__clang__)
#define NV_TSA(x) __attribute__((x))
#else
#define NV_TSA(x)
#endif

#define CAPABILITY(x) NV_TSA(capability(x))
#define SCOPED_CAPABILITY NV_TSA(scoped_lockable)
#define GUARDED_BY(x) NV_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) NV_TSA(pt_guarded_by(x))
#define REQUIRES(...) NV_TSA(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) NV_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) NV_TSA(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) NV_TSA(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) NV_TSA(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) NV_TSA(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS NV_TSA(no_thread_safety_analysis)
