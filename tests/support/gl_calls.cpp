/*
 * Counts GL calls through two routes that feed one array of counters indexed by Entry. GLEW's
 * function-pointer variables are replaced by Hook<Index>::Call trampolines, which count and then
 * forward to the saved pointer. The OpenGL 1.1 functions go through __wrap_gl functions that the
 * linker puts in place of the real ones. Both X-macro lists expand into the enum, the name table
 * and the hooks or wrappers, so a name added to a list gets all three. InstallGLCallCounter must
 * run after glewInit; ResetGLCallCounts installs the hooks again and zeroes the counters, and
 * ReadGLCallCounts copies the non-zero counters into a GLCallCounts.
 */
#include "gl_calls.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

// [SECTION] The entry points

// Every GLEW-loaded entry point the system calls (tests' own read-backs are left out).
#define QB_GLEW_ENTRIES(X)                                                                      \
    X(UseProgram) X(Uniform1i) X(Uniform2f) X(Uniform4f) X(UniformMatrix4fv) X(ActiveTexture)   \
    X(BindVertexArray) X(BindBuffer) X(VertexAttribPointer) X(EnableVertexAttribArray)          \
    X(BindFramebuffer) X(BindRenderbuffer) X(GenVertexArrays) X(GenBuffers) X(BufferData)       \
    X(GenerateMipmap) X(GenFramebuffers) X(GenRenderbuffers) X(RenderbufferStorage)             \
    X(FramebufferRenderbuffer) X(FramebufferTexture) X(DrawBuffers) X(CheckFramebufferStatus)  \
    X(CreateShader) X(ShaderSource) X(CompileShader) X(GetShaderiv) X(GetShaderInfoLog)         \
    X(CreateProgram) X(AttachShader) X(LinkProgram) X(GetProgramiv) X(GetProgramInfoLog)        \
    X(GetAttribLocation) X(GetUniformLocation)

// The OpenGL 1.1 functions the system calls: each needs -Wl,--wrap=gl<Name> in the link
// (tests/CMakeLists.txt); a name missing on either side fails the link.
#define QB_WRAPPED_ENTRIES(X)                                                                   \
    X(void, BindTexture, (GLenum a, GLuint b), (a, b))                                          \
    X(void, DrawArrays, (GLenum a, GLint b, GLsizei c), (a, b, c))                              \
    X(void, Viewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))                   \
    X(void, Clear, (GLbitfield a), (a))                                                         \
    X(void, ClearColor, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))             \
    X(void, Enable, (GLenum a), (a))                                                            \
    X(void, Disable, (GLenum a), (a))                                                           \
    X(void, BlendFunc, (GLenum a, GLenum b), (a, b))                                            \
    X(void, TexImage2D,                                                                         \
      (GLenum a, GLint b, GLint c, GLsizei d, GLsizei e, GLint f, GLenum g, GLenum h,           \
       const void *i),                                                                          \
      (a, b, c, d, e, f, g, h, i))                                                              \
    X(void, TexParameteri, (GLenum a, GLenum b, GLint c), (a, b, c))                            \
    X(void, GenTextures, (GLsizei a, GLuint *b), (a, b))

namespace {

// GLEW entries come first, then the FirstWrapped sentinel, then the wrapped entries, so one
// comparison with FirstWrapped tells the two routes apart.
enum Entry : u32
{
#define X(name) Glew##name,
    QB_GLEW_ENTRIES(X)
#undef X
    FirstWrapped,
#define X(result, name, parameters, arguments) Wrapped##name,
    QB_WRAPPED_ENTRIES(X)
#undef X
    EntryCount
};

// The empty name at the sentinel's slot keeps every name at the same index as its Entry.
const char *const EntryNames[EntryCount] = {
#define X(name) "gl" #name,
    QB_GLEW_ENTRIES(X)
#undef X
    "",
#define X(result, name, parameters, arguments) "gl" #name,
    QB_WRAPPED_ENTRIES(X)
#undef X
};

// Zero-initialised at namespace scope and shared by the hooks and the wrappers; the sentinel's
// slot is never incremented.
u64 Counts[EntryCount];

// [SECTION] GLEW's pointers

template <u32 Index, typename R, typename... A>
struct Hook
{
    // Each Index gets its own real pointer, so entry points with the same signature do not share
    // one forwarding target.
    static inline R (*real)(A...) = nullptr;
    static R Call(A... arguments)
    {
        Counts[Index]++;
        return real(arguments...);
    }
};

// glewInit writes the pointers again, so a hook is put back whenever it is missing; an
// entry point the driver lacks stays null.
template <u32 Index, typename R, typename... A>
void InstallHook(R (**slot)(A...))
{
    // A null slot is an entry point the driver lacks and stays null. A slot already holding Call
    // is skipped, because saving it as real would make Call forward to itself forever.
    if (!*slot || *slot == &Hook<Index, R, A...>::Call)
        return;
    Hook<Index, R, A...>::real = *slot;
    *slot = &Hook<Index, R, A...>::Call;
}

}  // namespace

// [SECTION] The wrapped OpenGL 1.1 functions

extern "C" {
// extern "C" keeps the names unmangled, which the linker's --wrap needs: calls to glName reach
// __wrap_glName, and __real_glName reaches the real glName.
#define X(result, name, parameters, arguments)                                                  \
    result __real_gl##name parameters;                                                          \
    result __wrap_gl##name parameters;                                                          \
    result __wrap_gl##name parameters                                                           \
    {                                                                                           \
        Counts[Wrapped##name]++;                                                                \
        return __real_gl##name arguments;                                                       \
    }
QB_WRAPPED_ENTRIES(X)
#undef X
}

// [SECTION] Counting

void InstallGLCallCounter()
{
// Passes the address of GLEW's pointer variable, so InstallHook can overwrite it; R and A are
// deduced from that variable's type.
#define X(name) InstallHook<Glew##name>(&__glew##name);
    QB_GLEW_ENTRIES(X)
#undef X
}

void ResetGLCallCounts()
{
    // Installing first puts back any hook that a later glewInit has overwritten, so the counts
    // that follow are complete.
    InstallGLCallCounter();
    std::fill(std::begin(Counts), std::end(Counts), 0);
}

GLCallCounts ReadGLCallCounts()
{
    GLCallCounts counts = {};
    for (u32 i = 0; i < EntryCount; i++)
    {
        // Zero counters are skipped, so perEntry holds only entry points that were called.
        if (!Counts[i])
            continue;
        counts.perEntry[EntryNames[i]] = Counts[i];
        counts.total += Counts[i];
        // Strictly greater, because the sentinel itself counts nothing and only the entries after
        // it are OpenGL 1.1 wrappers.
        if (i > FirstWrapped)
            counts.wrapped += Counts[i];
    }
    return counts;
}

std::string DescribeGLCallCounts(const GLCallCounts &counts)
{
    std::vector<std::pair<u64, std::string>> entries;
    for (const auto &entry : counts.perEntry)
        entries.push_back({entry.second, entry.first});
    // Higher counts come first, and equal counts sort by name: {glA 3, glB 5, glC 3} becomes "glB
    // 5, glA 3, glC 3".
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::string text;
    for (const auto &entry : entries)
        text += (text.empty() ? "" : ", ") + entry.second + " " + std::to_string(entry.first);
    return text;
}
