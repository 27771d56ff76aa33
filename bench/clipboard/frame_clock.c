// frame_clock.c: preloaded into the host (LD_PRELOAD), it writes the moment of every
// SDL_GL_SwapWindow, CLOCK_MONOTONIC seconds as a double, to the file QB_FRAME_CLOCK
// names, so a benchmark can find the longest frame of a stretch it timed itself.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;

void SDL_GL_SwapWindow(SDL_Window *window)
{
    static void (*swap)(SDL_Window *);
    static int clock = -2;
    if (!swap)
        swap = (void (*)(SDL_Window *))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (clock == -2)
    {
        const char *path = getenv("QB_FRAME_CLOCK");
        clock = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    swap(window);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    double seconds = (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
    if (clock >= 0 && write(clock, &seconds, sizeof(seconds)) != sizeof(seconds))
        clock = -1;
}
