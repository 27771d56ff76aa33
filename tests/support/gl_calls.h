// gl_calls.h: counts the GL calls a program makes, exactly and per entry point.
//
// The entry points GLEW loads are counted by swapping GLEW's pointer variables
// (__glewUniform4f and the like) for counting ones, which reaches every caller of the
// shared libGLEW, a dlopen'ed Quillbarn.so included. The OpenGL 1.1 functions, which GLEW
// does not load, are counted through the linker's --wrap, which reaches only the code
// linked into the executable (the static system library, not a dlopen'ed copy). Linking
// qb_gl_calls brings the --wrap options along.
//
//     InstallGLCallCounter();          // after glewInit; once is enough
//     ResetGLCallCounts();
//     DrawFrame(...);
//     GLCallCounts counts = ReadGLCallCounts();
//     counts.total, counts.perEntry["glUniform4f"]
#pragma once

#include <map>
#include <string>

#include "foundation/types.h"

struct GLCallCounts
{
    u64 total;
    u64 wrapped;                          // of the total: the OpenGL 1.1 calls
    std::map<std::string, u64> perEntry;  // only the entry points called
};

void InstallGLCallCounter();
void ResetGLCallCounts();
GLCallCounts ReadGLCallCounts();

// "glUniform4f 120, glDrawArrays 40, ..." most called first: for failure messages.
std::string DescribeGLCallCounts(const GLCallCounts &counts);
