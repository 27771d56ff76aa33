#include "host/host_app.h"

#include <GL/glew.h>
#include <SDL.h>
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "app/app_interface.h"
#include "host/host_files.h"
#include "host/host_input.h"
#include "host/host_library.h"
#include "host/host_log.h"
#include "host/host_options.h"
#include "host/host_platform.h"
#include "host/host_x11.h"
#include "host/screenshot.h"
#include "host/serial.h"
#include "host/x11_clipboard.h"

// [SECTION] Signals

static volatile sig_atomic_t QuitSignal;
static volatile sig_atomic_t ScreenshotSignal;

// The run ends at the next frame; the frame in progress reads no more of what waits.
static void OnQuitSignal(int signal)
{
    QuitSignal = signal;
    SerialEndReading();
}

static void OnScreenshotSignal(int)
{
    ScreenshotSignal = 1;
}

// SIGHUP (the shell closing) ends the run as SIGTERM and SIGINT do, through App_Closing
// and the ports' settings put back. SIGUSR1 asks for a screenshot of the next frame
// (with --screenshot; ignored without), so that a test can look at the window at a moment
// it chooses.
static void InstallSignals(void)
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, 0);
    sigaction(SIGTERM, &action, 0);
    sigaction(SIGHUP, &action, 0);
    action.sa_handler = OnScreenshotSignal;
    sigaction(SIGUSR1, &action, 0);
}

// [SECTION] Window and GL

struct HostWindow
{
    SDL_Window *window;
    SDL_GLContext context;
    SDL_Cursor *arrowCursor;
    SDL_Cursor *textCursor;
    b32 textCursorShown;
    char title[64];
    i32 drawableWidth;
    i32 drawableHeight;
};

static b32 OpenHostWindow(HostWindow *host)
{
    memset(host, 0, sizeof(*host));
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    host->window = SDL_CreateWindow("Quillbarn", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    1280, 720,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE |
                                        SDL_WINDOW_ALLOW_HIGHDPI);
    if (!host->window)
    {
        HostWarn("quillbarn: cannot open a window: %s", SDL_GetError());
        return 0;
    }
    host->context = SDL_GL_CreateContext(host->window);
    if (!host->context)
    {
        HostWarn("quillbarn: this display offers no OpenGL 3.2 core context: %s", SDL_GetError());
        return 0;
    }
    SDL_GL_MakeCurrent(host->window, host->context);

    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    // GLEW built for GLX answers "no GLX display" under EGL with every entry point loaded.
    if (result != GLEW_OK && !glCreateShader)
    {
        HostWarn("quillbarn: cannot load the OpenGL entry points: %s",
                   (const char *)glewGetErrorString(result));
        return 0;
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetError();  // glewInit may leave GL_INVALID_ENUM behind on core contexts
    if (major < 3 || (major == 3 && minor < 2))
    {
        HostWarn("quillbarn: OpenGL %d.%d is too old; Quillbarn needs 3.2 core", major, minor);
        return 0;
    }
    HostPrintf("quillbarn: OpenGL %s (%s)", (const char *)glGetString(GL_VERSION),
               (const char *)glGetString(GL_RENDERER));

    host->arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    host->textCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
    SDL_GL_GetDrawableSize(host->window, &host->drawableWidth, &host->drawableHeight);
    return 1;
}

static void CloseHostWindow(HostWindow *host)
{
    if (host->textCursor)
        SDL_FreeCursor(host->textCursor);
    if (host->arrowCursor)
        SDL_FreeCursor(host->arrowCursor);
    if (host->context)
        SDL_GL_DeleteContext(host->context);
    if (host->window)
        SDL_DestroyWindow(host->window);
    memset(host, 0, sizeof(*host));
}

static void ApplyOutput(HostWindow *host, const AppOutput *output)
{
    char title[sizeof(host->title)];
    size_t length = strnlen(output->title, sizeof(output->title));
    if (length >= sizeof(title))
        length = sizeof(title) - 1;
    memcpy(title, output->title, length);
    title[length] = 0;
    // An empty title keeps the one shown.
    if (length && strcmp(title, host->title) != 0)
    {
        memcpy(host->title, title, length + 1);
        SDL_SetWindowTitle(host->window, host->title);
        HostPrintf("quillbarn: window title \"%s\"", host->title);
    }
    b32 wantText = output->showTextCursor == 1;
    if (wantText != host->textCursorShown)
    {
        SDL_Cursor *cursor = wantText ? host->textCursor : host->arrowCursor;
        if (cursor)
            SDL_SetCursor(cursor);
        host->textCursorShown = wantText;
    }
}

// [SECTION] Frame pacing

// Vsync where the driver has it. Every frame is also held to a shortest period: 1/60 s
// without vsync, and a little under the display's refresh period with it, so that a
// driver that claims vsync without waiting (software GL, hidden windows) cannot make the
// loop spin a core, while a real vsync wait never meets the limiter.
struct FramePacer
{
    f64 period;
    f64 nextDeadline;
};

static void InitFramePacer(FramePacer *pacer, SDL_Window *window)
{
    memset(pacer, 0, sizeof(*pacer));
    b32 vsync = SDL_GL_SetSwapInterval(1) == 0;
    SDL_DisplayMode mode;
    i32 refresh = 0;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0)
        refresh = mode.refresh_rate;
    if (refresh < 30)
        refresh = 60;
    pacer->period = vsync ? 1.0 / ((f64)refresh * 1.25) : 1.0 / 60.0;
    pacer->nextDeadline = HostSecondsSinceStart();
}

static void PaceFrame(FramePacer *pacer)
{
    f64 now = HostSecondsSinceStart();
    pacer->nextDeadline += pacer->period;
    // Behind (vsync waited longer, or a slow frame): start the schedule again from now.
    if (pacer->nextDeadline < now)
    {
        pacer->nextDeadline = now;
        return;
    }
    f64 wait = pacer->nextDeadline - now;
    struct timespec sleep;
    sleep.tv_sec = (time_t)wait;
    sleep.tv_nsec = (long)((wait - (f64)sleep.tv_sec) * 1e9);
    while (nanosleep(&sleep, &sleep) != 0 && errno == EINTR && !QuitSignal)
    {
    }
}

// [SECTION] Display

// The display the environment names; empty texts count as unset.
struct HostDisplay
{
    const char *asked;    // SDL_VIDEODRIVER
    const char *x;        // DISPLAY
    const char *wayland;  // WAYLAND_DISPLAY
};

static const char *EnvironmentValue(const char *name)
{
    const char *value = getenv(name);
    return value && *value ? value : 0;
}

// Decided before SDL looks. With no display named the terminal's line is the only one
// (SDL's Wayland probe would first write one of its own about XDG_RUNTIME_DIR); with one
// kind named, only that kind is tried, so the display that did not answer can be named.
// Wayland finds a display given by name, not path, in XDG_RUNTIME_DIR, and says so itself
// when that is unset: such a display is not tried.
static b32 ChooseDisplay(HostDisplay *display)
{
    display->asked = EnvironmentValue("SDL_VIDEODRIVER");
    display->x = EnvironmentValue("DISPLAY");
    display->wayland = EnvironmentValue("WAYLAND_DISPLAY");
    if (display->asked)
        return 1;
    if (display->wayland && display->wayland[0] != '/' && !EnvironmentValue("XDG_RUNTIME_DIR"))
    {
        if (!display->x)
        {
            HostWarn("quillbarn: no display to open a window on: the Wayland display \"%s\" "
                     "(WAYLAND_DISPLAY) cannot be reached, since XDG_RUNTIME_DIR, the folder of "
                     "its socket, is not set", display->wayland);
            return 0;
        }
        display->wayland = 0;
    }
    if (!display->x && !display->wayland)
    {
        HostWarn("quillbarn: no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY "
                 "is set (on a machine without a screen, xvfb-run gives it one)");
        return 0;
    }
    if (!display->wayland)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    else if (!display->x)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    return 1;
}

static void SayNoDisplayAnswered(const HostDisplay *display, const char *why)
{
    if (display->asked)
        HostWarn("quillbarn: cannot open a window with the video driver \"%s\" (SDL_VIDEODRIVER): %s",
                 display->asked, why);
    else if (display->x && display->wayland)
        HostWarn("quillbarn: no display to open a window on: neither the X display \"%s\" (DISPLAY) "
                 "nor the Wayland display \"%s\" (WAYLAND_DISPLAY) answered (%s)",
                 display->x, display->wayland, why);
    else if (display->x)
        HostWarn("quillbarn: no display to open a window on: the X display \"%s\" (DISPLAY) did not "
                 "answer; is an X server running there? (%s)", display->x, why);
    else
        HostWarn("quillbarn: no display to open a window on: the Wayland display \"%s\" "
                 "(WAYLAND_DISPLAY) did not answer; is a compositor running there? (%s)",
                 display->wayland, why);
}

// [SECTION] Events

// Moves what SDL has into the host's queue, in order, while it has room; the rest stays
// with SDL for a later frame.
static void TakeSdlEvents(InputQueue *queue)
{
    SDL_PumpEvents();
    SDL_Event event;
    while (InputQueueHasRoom(queue) &&
           SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
    {
        u32 keycode = 0;
        b32 pressed = 0;
        unsigned long destroyed = 0;
        // Read at once: SDL keeps the message only until the next call.
        if (X11KeyEventOf(&event, &keycode, &pressed))
            InputQueueNoteXKey(queue, keycode, pressed);
        else if (X11DestroyedWindowOf(&event, &destroyed))
            X11NoteWindowDestroyed(destroyed);
        else if (event.type != SDL_SYSWMEVENT)
            InputQueuePush(queue, &event);
    }
}

// [SECTION] Program

// The X server lost or the terminal's window gone: the run ends after this frame.
static b32 XEnded(void)
{
    const char *display = 0, *why = 0;
    return X11ServerLost(&display, &why) || X11TerminalWindowGone();
}

// The sound request the host passes; it asks for nothing, since no audio device is open.
struct HostSoundRequest
{
    u32 samplesPerSecond;
    u32 sampleCount;
    i16 *samples;
};

static b32 ExecutableFolder(char *out, size_t size)
{
    ssize_t length = readlink("/proc/self/exe", out, size - 1);
    if (length <= 0 || (size_t)length >= size - 1)
        return 0;
    out[length] = 0;
    char *slash = strrchr(out, '/');
    if (!slash)
        return 0;
    if (slash == out)
        out[1] = 0;
    else
        *slash = 0;
    return 1;
}

static void TryReload(AppLibrary *library, LibraryWatch *watch, PlatformServices *platform,
                      AppMemory *memory)
{
    AppLibrary fresh;
    char error[1024];
    if (!LoadRebuiltAppLibrary(&fresh, watch->path, library, error, sizeof(error)))
    {
        // A build writes the file in stages; only one that has stopped changing is refused.
        if (LibraryWatchFailed(watch, platform->SecondsSinceStart))
            HostWarn("quillbarn: refusing the rebuilt %s: %s; the running library stays", watch->path,
                     error);
        else
            HostPrintf("quillbarn: the rebuilt %s is not ready yet: %s; waiting until it stops changing",
                       watch->path, error);
        return;
    }
    LibraryWatchAccept(watch);
    HostPrintf("quillbarn: reloaded %s (version %u.%u.%u)", watch->path, fresh.version.major,
               fresh.version.minor, fresh.version.patch);
    // The new code takes over before the old image goes away.
    AppLibrary old = *library;
    *library = fresh;
    library->Reloaded(platform, memory);
    UnloadAppLibrary(&old);
}

// Everything a run acquires, released in reverse by ReleaseHostRun whatever got made.
struct HostRun
{
    b32 watching;
    LibraryWatch watch;
    b32 libraryLoaded;
    AppLibrary library;
    AppMemory memory;
    b32 sdlStarted;
    HostWindow window;
    b32 clipboardStarted;
    b32 serialStarted;
    FramePixels frame;
};

// `xServerLost`: SDL's X connections are dead, and SDL_Quit would close one of its own
// that Xlib ends the process for; the process ends soon after anyway.
static void ReleaseHostRun(HostRun *run, b32 xServerLost)
{
    FreeFramePixels(&run->frame);
    if (run->serialStarted)
        SerialShutdown();
    if (run->watching)
        LibraryWatchClose(&run->watch);
    if (run->libraryLoaded)
        UnloadAppLibrary(&run->library);
    LibraryCleanup();
    if (run->clipboardStarted)
        X11ClipboardStop();
    CloseHostWindow(&run->window);
    if (run->sdlStarted && !xServerLost)
        SDL_Quit();
    HostReleaseStorage(run->memory.permanentStorage, run->memory.permanentStorageSize);
}

static b32 StartHostRun(HostRun *run, const HostOptions *options)
{
    char error[1024];
    char folder[PATH_MAX];
    if (!ExecutableFolder(folder, sizeof(folder)))
    {
        HostWarn("quillbarn: cannot find the folder of this program");
        return 0;
    }
    if (!HostFilesInit(options->resourceRoot ? options->resourceRoot : folder,
                       options->saveDir ? options->saveDir : ".", options->saveDir != 0))
        return 0;

    char resources[PATH_MAX + 32];
    snprintf(resources, sizeof(resources), "%s/Resources", HostResourceRoot());
    if (access(resources, R_OK | X_OK) != 0)
        HostWarn("quillbarn: %s is missing; the terminal starts with its defaults (see --resources)",
                   resources);

    char libraryPath[PATH_MAX + 32];
    snprintf(libraryPath, sizeof(libraryPath), "%s/Quillbarn.so", folder);
    // Watch before the first load, so a rebuild that lands during start-up is seen.
    if (!options->noReload)
    {
        LibraryWatchInit(&run->watch, libraryPath, HostSecondsSinceStart());
        run->watching = 1;
    }
    if (!LoadAppLibrary(&run->library, libraryPath, error, sizeof(error)))
    {
        HostWarn("quillbarn: cannot start with %s: %s", libraryPath, error);
        return 0;
    }
    run->libraryLoaded = 1;
    HostPrintf("quillbarn: loaded %s (version %u.%u.%u)", libraryPath, run->library.version.major,
               run->library.version.minor, run->library.version.patch);

    run->memory.permanentStorageSize = options->storageMiB * 1024u * 1024u;
    run->memory.permanentStorage = HostReserveStorage(run->memory.permanentStorageSize);
    if (!run->memory.permanentStorage)
        return 0;

    // Our own handlers, so Ctrl+C and SIGTERM end the run through App_Closing.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    InstallSignals();
    HostDisplay display;
    if (!ChooseDisplay(&display))
        return 0;
    // Before SDL opens its connection: Xlib's own handlers end the process on any error.
    X11InstallErrorHandlers();
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        SayNoDisplayAnswered(&display, SDL_GetError());
        return 0;
    }
    run->sdlStarted = 1;
    // Without a display SDL falls back to drivers that show nothing; only a user who
    // asks for one by SDL_VIDEODRIVER gets it.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy")) &&
        !(display.asked && !strcmp(display.asked, driver)))
    {
        SayNoDisplayAnswered(&display, "SDL has only drivers that show nothing left");
        return 0;
    }
    if (!OpenHostWindow(&run->window))
        return 0;
    // On X the host serves the clipboard itself: SDL's cannot carry large or binary copies.
    void *xConnection = 0;
    const char *xDisplay = 0;
    unsigned long xWindow = 0;
    if (driver && !strcmp(driver, "x11") &&
        X11WindowOf(run->window.window, &xConnection, &xDisplay, &xWindow))
    {
        X11NoteTerminalWindow(xConnection, xWindow);
        run->clipboardStarted = X11ClipboardStart(xDisplay, X11ClipboardStallSeconds);
    }

    if (!SerialInit(options->ports, options->portCount))
        HostWarn("quillbarn: some --port paths were left out (see above); the others are listed");
    run->serialStarted = 1;
    return 1;
}

static int RunHost(const HostOptions *options)
{
    HostClockInit();
    static HostRun run;  // holds the watch's paths and buffers; one per process
    memset(&run, 0, sizeof(run));
    if (!StartHostRun(&run, options))
    {
        ReleaseHostRun(&run, 0);
        return 1;
    }
    HostWindow *window = &run.window;
    AppMemory *memory = &run.memory;
    FramePacer pacer;
    InitFramePacer(&pacer, window->window);

    PlatformServices platform;
    memset(&platform, 0, sizeof(platform));
    platform.LineEndStyle = 1;
    platform.WindowWidth = window->drawableWidth;
    platform.WindowHeight = window->drawableHeight;
    platform.FreeFileMemory = LinuxFreeFileMemory;
    platform.ReadEntireFile = LinuxReadEntireFile;
    platform.WriteEntireFile = LinuxWriteEntireFile;
    platform.DebugPrint = LinuxDebugPrint;
    platform.DebugPrintf = LinuxDebugPrintf;
    platform.GetComPortList = SerialGetComPortList;
    platform.HostOpenComPort = SerialOpenComPort;
    platform.CloseComPort = SerialCloseComPort;
    platform.ReadComPort = SerialReadComPort;
    platform.WriteComPort = SerialWriteComPort;
    platform.CopyToClipboard = LinuxCopyToClipboard;
    platform.SecondsSinceStart = HostSecondsSinceStart();
    platform.CurrentTime = HostCurrentTime();

    run.library.Initialize(&platform, memory);

    static InputTracker tracker;  // large (the typed-text ring); one per run
    InputTrackerInit(&tracker);
    static InputQueue queue;      // large as well
    InputQueueInit(&queue);
    AppOutput output;
    memset(&output, 0, sizeof(output));
    HostSoundRequest sound;
    memset(&sound, 0, sizeof(sound));
    SDL_StartTextInput();
    // The X server's key events tell a quick second press from the keyboard's repeat.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);

    u32 frames = 0;
    for (;;)
    {
        i32 windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(window->window, &windowWidth, &windowHeight);
        i32 drawableWidth = 0, drawableHeight = 0;
        SDL_GL_GetDrawableSize(window->window, &drawableWidth, &drawableHeight);
        tracker.pixelScaleX = windowWidth > 0 ? (f32)drawableWidth / (f32)windowWidth : 1.0f;
        tracker.pixelScaleY = windowHeight > 0 ? (f32)drawableHeight / (f32)windowHeight : 1.0f;

        // Asked before this frame's input is read: the picture shows that input's effect.
        b32 screenshotAsked = ScreenshotSignal != 0;
        ScreenshotSignal = 0;
        TakeSdlEvents(&queue);
        if (InputTakeFrame(&tracker, &queue, SDL_GetTicks()) || QuitSignal || XEnded())
            break;
        if (tracker.typedDropped)
        {
            HostWarn("quillbarn: %u typed bytes did not fit the input queue and were lost",
                       tracker.typedDropped);
            tracker.typedDropped = 0;
        }

        SDL_GL_GetDrawableSize(window->window, &drawableWidth, &drawableHeight);
        platform.WindowResized =
            drawableWidth != window->drawableWidth || drawableHeight != window->drawableHeight;
        window->drawableWidth = drawableWidth;
        window->drawableHeight = drawableHeight;
        platform.WindowWidth = drawableWidth;
        platform.WindowHeight = drawableHeight;
        platform.SecondsSinceStart = HostSecondsSinceStart();
        platform.CurrentTime = HostCurrentTime();

        if (run.watching && LibraryWatchPoll(&run.watch, platform.SecondsSinceStart))
            TryReload(&run.library, &run.watch, &platform, memory);

        SerialBeginFrame();
        run.library.Update(&platform, memory, &tracker.input, &output);
        run.library.GetSoundSamples(&platform, memory, &sound);
        ApplyOutput(window, &output);

        ++frames;
        if (options->screenshotPath)
        {
            b32 read = ReadFramePixels(&run.frame, drawableWidth, drawableHeight);
            if (screenshotAsked)
            {
                char why[256] = "no frame could be read from the window";
                if (read && WriteFramePng(&run.frame, options->screenshotPath, why, sizeof(why)))
                    HostPrintf("quillbarn: wrote frame %u to %s", frames, options->screenshotPath);
                else
                    HostWarn("quillbarn: cannot write the screenshot %s: %s", options->screenshotPath,
                             why);
            }
        }
        SDL_GL_SwapWindow(window->window);
        if (options->frameLimit && frames >= options->frameLimit)
            break;
        PaceFrame(&pacer);
    }

    // The X server or the window gone ends the run as a window close does, after the
    // frame that met it (a save in it has finished); a lost server fails the run.
    int status = 0;
    const char *lostDisplay = 0, *lostWhy = 0;
    b32 xServerLost = X11ServerLost(&lostDisplay, &lostWhy);
    if (xServerLost)
    {
        HostWarn("quillbarn: lost the connection to the X server \"%s\" (%s); the terminal ends",
                 lostDisplay, lostWhy);
        status = 1;
    }
    else if (X11TerminalWindowGone())
        HostWarn("quillbarn: the terminal's window was destroyed by another program; the "
                 "terminal ends");
    run.library.Closing(&platform, memory);
    // A screenshot asked for and not written fails the run: scripts rely on the file.
    if (options->screenshotPath)
    {
        char why[256];
        if (WriteFramePng(&run.frame, options->screenshotPath, why, sizeof(why)))
            HostPrintf("quillbarn: wrote the last frame to %s", options->screenshotPath);
        else
        {
            HostWarn("quillbarn: cannot write the screenshot %s: %s", options->screenshotPath, why);
            status = 1;
        }
    }
    if (!xServerLost)
        SDL_StopTextInput();
    ReleaseHostRun(&run, xServerLost);
    return status;
}

int HostMain(int argc, char **argv)
{
    // A closed standard error or output (quillbarn 2>&1 | head -1) fails the write with
    // EPIPE instead of ending the terminal and what it received.
    signal(SIGPIPE, SIG_IGN);
    HostOptions options;
    char error[1024];
    if (!ParseHostOptions(&options, argc, argv, error, sizeof(error)))
    {
        fprintf(stderr, "quillbarn: %s\n", error);
        return 2;
    }
    if (options.showHelp)
    {
        PrintHostUsage(stdout);
        return 0;
    }
    if (options.showVersion)
    {
        printf("quillbarn %u.%u.%u (runs Quillbarn.so of major version %u)\n",
               (u32)AppVersionMajor, (u32)AppVersionMinor, (u32)AppVersionPatch,
               (u32)AppVersionMajor);
        return 0;
    }
    if (options.listPorts)
    {
        SerialInit(options.ports, options.portCount);
        SerialPrintPortMap(stdout);
        SerialShutdown();
        return 0;
    }

    HostLogEnableDebug(options.debug);
    int status = RunHost(&options);
    // Everything the run took is given back; only the process's exit follows.
    HostPrintf("quillbarn: the run has ended (exit status %d)", status);
    HostLogFlush();
    return status;
}
