#pragma once

// Defined when the tests run under AddressSanitizer and its leak check.
#if defined(__SANITIZE_ADDRESS__)
#define ACIDBASE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ACIDBASE_LEAK_CHECKED 1
#endif
#endif
