// Clang thread-safety annotations; they compile to nothing elsewhere.
#pragma once

#if defined(__clang__)
#define NV_TSA(x) __attribute__((x))
#else
#define NV_TSA(x)
#endif

#define GUARDED_BY(x) NV_TSA(guarded_by(x))
#define REQUIRES(...) NV_TSA(requires_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) NV_TSA(lock_returned(x))
