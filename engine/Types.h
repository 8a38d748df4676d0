// Fixed-width integer names used throughout the engine.
#pragma once

#include <cstdint>

using u64 = std::uint64_t;
using u32 = std::uint32_t;
using u16 = std::uint16_t;
using u8 = std::uint8_t;
using i64 = std::int64_t;
using i32 = std::int32_t;
using i16 = std::int16_t;

// KESTROVA_EXT is set by the build: 0 for kestrova, 1 for kestrova-ext.
#ifndef KESTROVA_EXT
#define KESTROVA_EXT 0
#endif
