// termios2_probe.cpp: TCGETS2 alone, since <asm/termbits.h> and <termios.h> clash.
#include "termios2_probe.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool ProbeLine(int fd, ProbedLine *line)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    line->outputSpeed = t.c_ospeed;
    line->baudField = t.c_cflag & CBAUD;
    line->bother = BOTHER;
    return true;
}
