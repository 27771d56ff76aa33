// host_app.h: the quillbarn host program: window, GL context, frame loop, reloads.
//
// HostMain is the whole program; main() only calls it. It parses the command line,
// loads Quillbarn.so from the executable's folder, opens an SDL2 window with an OpenGL
// 3.2 core context, fills PlatformServices and AppMemory, and drives the six exports in
// their calling order until the window closes, SIGINT or SIGTERM arrives, or --frames
// runs out. Returns the process exit status (0 after a clean close, 1 when it cannot
// start or cannot write the --screenshot asked for, 2 for a bad command line).
#pragma once

int HostMain(int argc, char **argv);
