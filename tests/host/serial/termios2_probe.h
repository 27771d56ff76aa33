// termios2_probe.h: reads a tty's line settings the way the kernel holds them, for the tests.
//
// Kept apart from the serial layer's own termios2 code so the tests check the driver's
// state, not our reading of it. Called on a pty master, it reports the slave's settings.
#pragma once

#include "foundation/types.h"

struct ProbedLine
{
    u32 outputSpeed;   // c_ospeed
    u32 baudField;     // c_cflag & CBAUD
    u32 bother;        // the BOTHER constant, to compare baudField with
};

bool ProbeLine(int fd, ProbedLine *line);
