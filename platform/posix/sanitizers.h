// Which sanitizers the translation unit is built with: GCC names them with
// macros, clang with features (clang 14 defines no such macro), and clang's
// LeakSanitizer alone (-fsanitize=leak) with a feature of its own. Code that
// steers a sanitizer (poisoning, a range check, the leak check off around a
// library call) tests these instead of the compilers' own spellings.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUELL_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELL_HAS_ASAN 1
#endif
#endif

#if defined(QUELL_HAS_ASAN)
#define QUELL_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(leak_sanitizer)
#define QUELL_HAS_LSAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QUELL_HAS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUELL_HAS_TSAN 1
#endif
#endif
