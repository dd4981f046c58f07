// Whether this build runs under AddressSanitizer, which makes the program several times
// slower and larger: tests that measure time, memory or long runs allow for it.
#pragma once

namespace qm::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool Sanitized = true;
#else
inline constexpr bool Sanitized = false;
#endif
#else
inline constexpr bool Sanitized = false;
#endif

}  // namespace qm::testing
