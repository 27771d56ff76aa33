// leak_scope.h: what tests need of LeakSanitizer, in one place.
//
// A reload drops the compiled expressions of the old image without destroying them (their
// destructors may live in that image's code), so their inner heap is left behind on
// purpose. Whatever is allocated while a DroppableCompiles lives is not reported.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

struct DroppableCompiles
{
#if defined(__SANITIZE_ADDRESS__)
    DroppableCompiles() { __lsan_disable(); }
    ~DroppableCompiles() { __lsan_enable(); }
#else
    DroppableCompiles() {}
    ~DroppableCompiles() {}
#endif
};

// True in the sanitizer build, whose do-nothing dlclose keeps every image loaded.
inline bool SanitizerKeepsImagesLoaded()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}
