// The conversion run: "datl.bin" in the working directory into "dat.txt" beside it,
// with a start message and progress on standard output.
#pragma once

#include "platform/language.hpp"

#include <cstdint>

inline constexpr char INPUT_FILE_NAME[] = "datl.bin";
inline constexpr char OUTPUT_FILE_NAME[] = "dat.txt";

// dat.txt begins with these three lines.
inline constexpr int HEADER_VALUES[] = {50, 48, 500};

// A progress message every PROGRESS_INTERVAL samples, PROGRESS_STEP points each, uncapped.
inline constexpr std::int32_t PROGRESS_INTERVAL = 360000;
inline constexpr std::int32_t PROGRESS_STEP = 10;

// Converts every whole sample of datl.bin into a line of dat.txt and returns
// 0, or 1 after a line that says why; a stop ends the process as it asks
// (datl2txt(1) gives the whole contract, run_ending.hpp the ending).
int run_conversion(Language language, bool arguments_given = false);
