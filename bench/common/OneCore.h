#pragma once
// Keeps a frame benchmark on one core: the scheduler moving it between cores mid-run leaves its data in
// another core's caches and moves the figures by a tenth. A run already held to one core (taskset -c N)
// is left where it is.
#include <sched.h>

#include <cstdio>

namespace Korvane::Bench {

// Pins the calling thread, and the threads it starts later, to the core it runs on now; returns that core,
// or -1 when the system refused (the run goes on unpinned, and says so).
inline int PinToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) == 1)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) return cpu;
    const int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    if (cpu >= 0) CPU_SET(cpu, &one);
    if (cpu < 0 || sched_setaffinity(0, sizeof one, &one) != 0) {
        std::fprintf(stderr, "bench: could not pin to one core; the figures may wander\n");
        return -1;
    }
    return cpu;
}

}  // namespace Korvane::Bench
