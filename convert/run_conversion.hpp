// The conversion run: reads "datl.bin" from the working directory and writes
// "dat.txt" beside it, showing a start message and progress on standard
// output.
#pragma once

#include "platform/language.hpp"

#include <cstdint>

inline constexpr char INPUT_FILE_NAME[] = "datl.bin";
inline constexpr char OUTPUT_FILE_NAME[] = "dat.txt";

// dat.txt begins with these three lines.
inline constexpr int HEADER_VALUES[] = {50, 48, 500};

// A progress message follows every PROGRESS_INTERVAL samples, each worth
// PROGRESS_STEP percentage points; nothing caps the percentage.
inline constexpr std::int32_t PROGRESS_INTERVAL = 360000;
inline constexpr std::int32_t PROGRESS_STEP = 10;

// Converts every whole sample of datl.bin into a line of dat.txt and returns
// 0, or 1 after a line that says why; a stop ends the process as it asks
// (datl2txt(1) gives the whole contract, run_ending.hpp the ending).
int run_conversion(Language language, bool arguments_given = false);
