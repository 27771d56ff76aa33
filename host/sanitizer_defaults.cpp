// sanitizer_defaults.cpp: the sanitizer options of the host and of every test executable.
//
// Built into each executable of a sanitizer build (the runtimes ask for these before main,
// from the executable itself), so the host and the tests run the same under plain ctest,
// under scripts/test and by hand; an *_OPTIONS variable in the environment still overrides
// them. SDL's D-Bus allocations are not ours, nor is Xlib's lock bookkeeping on a lost
// connection. ODR checks are off because the tests link
// the core library and also load Quillbarn.so, which holds the same globals. Without a
// sanitizer this file is empty.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:detect_odr_violation=0";
}

extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_options()
{
    return "print_suppressions=0";
}

extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libdbus\nleak:_dbus_\nleak:SDL_DBus\n";
}

extern "C" __attribute__((visibility("default"), used)) const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
#endif

#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"), used)) const char *__tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1";
}

// Xlib, on a lost connection whose exit handler returns (so the host can end its run
// itself), unlocks the display's mutex once more than it locked it, in the call that met
// the loss. Each of the host's connections is used by one thread only, so no other holder
// is released; the report is Xlib's bookkeeping, not a race of ours.
extern "C" __attribute__((visibility("default"), used)) const char *__tsan_default_suppressions()
{
    return "mutex:libX11.so\n";
}
#endif
