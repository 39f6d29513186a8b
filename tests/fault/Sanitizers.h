#pragma once
// Whether this build runs under AddressSanitizer: it reserves terabytes of
// address space (so no address-space limit can be tested) and makes every
// fork and every large copy slow (so the kill tests use smaller texts).

#if defined(__SANITIZE_ADDRESS__)
#define DIDE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DIDE_UNDER_ASAN 1
#endif
#endif

namespace dide::fault {

#ifdef DIDE_UNDER_ASAN
inline constexpr bool kUnderAsan = true;
#else
inline constexpr bool kUnderAsan = false;
#endif

}  // namespace dide::fault
