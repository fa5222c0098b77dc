// Sets up the process before the run, so that console trouble and the
// system's limits can never spoil the conversion or end it unannounced.
#pragma once

// - Standard output and error are put in binary mode where the C runtime
//   has a text mode (Windows): the program writes its own line breaks, so
//   CR LF reaches the console as CR LF and not CR CR LF.
// - A write to a pipe whose reader has gone fails with an error instead of
//   killing the process (POSIX: SIGPIPE is ignored).
// - A write past the file-size limit (ulimit -f, a service's or batch
//   system's limit) fails with EFBIG instead of killing the process, so that
//   it ends the run as a full disk does (POSIX: SIGXFSZ is ignored; a
//   disposition, not a handler).
// - Standard input, output and error descriptors that are closed are opened
//   on the null device, so that no file opened later takes their place and
//   receives console text (POSIX).
// - Requests to stop (Ctrl-C, a closed terminal or console, a logoff or a
//   shutdown) are recorded rather than ending the process at once
//   (interruption.hpp), so that the run can leave whole lines behind.
// Failures here are ignored: nothing can be done about them before the run.
void prepare_process();
