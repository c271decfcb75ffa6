// The entry point every fuzzer defines and cmake/fuzz_driver.cpp calls. Each
// fuzzer is compiled with this header included first (see qv_fuzzer).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
