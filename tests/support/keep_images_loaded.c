/* keep_images_loaded.c: preloaded (after libasan) into the sanitizer build's tests.
 *
 * Mesa's driver is unloaded before LeakSanitizer looks, and its allocations then show as
 * leaks from an unknown module that no suppression can name. A dlclose that does nothing
 * keeps every image loaded until the process ends. */
int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
