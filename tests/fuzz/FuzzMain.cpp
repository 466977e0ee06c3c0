// A libFuzzer target; KORVANE_FUZZ_TARGET names the entry point of FuzzTargets.h it runs.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Korvane::Fuzz::KORVANE_FUZZ_TARGET(data, size);
    return 0;
}
