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

// Converts every complete 2-byte little-endian sample of datl.bin into one
// value line of dat.txt, after the header, and returns the exit status:
// - 0 when dat.txt was written and closed in full; console output failures
//   do not matter. An odd last byte is ignored with a warning on standard
//   error.
// - 1, with one line on standard error naming the file and the reason, when:
//   the memory of the run cannot be had (nothing is opened); datl.bin
//   cannot be opened or is a folder; standard output or error is dat.txt
//   or datl.bin itself (found through the run's own handle of each file
//   right after opening it; the line goes to standard output when standard
//   error is the file); dat.txt cannot be created; dat.txt
//   is datl.bin under another name (a link); another run holds dat.txt. In
//   all of these dat.txt is not truncated or written. Also when reading
//   datl.bin fails (the lines converted so far stay in dat.txt) or writing
//   or closing dat.txt fails (a full disk, a file-size limit: conversion
//   stops there, and dat.txt is cut back to its last whole line).
// A request to stop (interruption.hpp) ends the run with whole lines: the
// lines already made are written out to a file on disk (never to a pipe,
// where that could wait for good), a torn line is cut off, one line says
// what dat.txt holds, and the process ends as the request asks -- also when
// the request came while the files were being closed. A request that came
// before dat.txt was emptied leaves it as it was (or, if the run had just
// created it, empty). The last line is written once, and a stream that
// takes nothing holds it for a second at most.
// Memory use does not grow with the input.
// Every line it says is in `language`; with `arguments_given`, one of them
// says that arguments are ignored.
int run_conversion(Language language, bool arguments_given = false);
