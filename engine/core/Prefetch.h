#pragma once
// Asking the memory ahead for what a walk over many objects will read, a few objects before it gets there.
namespace Korvane::Engine {

// Every cache line of the bytes [first, end): the first may begin anywhere in its line, so the last
// byte's line is asked for on its own.
inline void PrefetchBytes(const void* first, const void* end) {
    const char* const from = static_cast<const char*>(first);
    const char* const to = static_cast<const char*>(end);
    for (const char* line = from; line < to; line += 64) __builtin_prefetch(line);
    __builtin_prefetch(to - 1);
}

}  // namespace Korvane::Engine
