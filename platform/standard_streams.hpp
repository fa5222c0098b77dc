// Sets up the process's standard streams before the run, so that console
// trouble can never spoil the conversion.
#pragma once

// - Standard output is put in binary mode where the C runtime has a text mode
//   (Windows), so CR LF reaches the console as CR LF and not CR CR LF.
// - A write to a pipe whose reader has gone fails with an error instead of
//   killing the process (POSIX: SIGPIPE is ignored).
// - Standard input, output and error descriptors that are closed are opened
//   on the null device, so that no file opened later takes their place and
//   receives console text (POSIX).
// Failures here are ignored: they can only affect console output.
void prepare_standard_streams();
