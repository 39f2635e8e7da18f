// The exit statuses a process of this platform ends with, as the launcher
// (launcher.h) hands them back to the host. Every status the platform
// gives of its own has its name here, and the launcher, the platform, the
// BREAK handler and the tests name it from here.
//
//   status  name                             when
//   0                                        completion code 0 (normal) of
//                                            STOP or PROCESS_STOP_, or the
//                                            main procedure returned;
//                                            --help or --version answered
//   1                                        completion code 1 (warnings: a
//                                            file was in error)
//   2                                        completion code 2 (fatal: the
//                                            run could not go on)
//   2       kUsageExitStatus                 a first word of two dashes that
//                                            is not --help or --version:
//                                            refused with the usage on
//                                            standard error, nothing opened
//   3-255                                    any other completion code, as
//                                            given
//   1       kOutputLostExitStatus            --help or --version could not
//                                            be written to standard output;
//                                            or the report's last lines
//                                            could not leave as the process
//                                            ended (said on standard error)
//   4       kNeverStartedExitStatus          the process never started: bad
//                                            command line or environment,
//                                            no node or a damaged one (one
//                                            line on standard error says why)
//   5       kAbendExitStatus                 ABEND, whatever its completion
//                                            code ("KEYMEND: process
//                                            abended" on standard error)
//   130     kBreakExitStatus                 stopped after a BREAK, unless by
//                                            ABEND ("keymend: stopped by
//                                            BREAK" on standard error), or
//                                            ended at once by a second
//                                            Ctrl-C: 128 + SIGINT, as a
//                                            shell reports it
//   255     kCompletionOutOfRangeExitStatus  a completion code outside 0 to
//                                            255, so that it never reads as
//                                            success
//
// The completion codes are the program's (sys/numbers.h: 0, 1 and 2); it
// gives no other, so 4, 5 and 130 always mean what this table says. The
// usage (driver/unix_usage.cc) and docs/man/keymend.1 say the same for
// people; a status that changes here changes there too.
#ifndef KEYMEND_NSK_PROCESS_EXIT_STATUS_H_
#define KEYMEND_NSK_PROCESS_EXIT_STATUS_H_

namespace nsk {

constexpr int kOutputLostExitStatus = 1;
constexpr int kUsageExitStatus = 2;
constexpr int kNeverStartedExitStatus = 4;
constexpr int kAbendExitStatus = 5;
constexpr int kBreakExitStatus = 130;
constexpr int kCompletionOutOfRangeExitStatus = 255;

}  // namespace nsk

#endif  // KEYMEND_NSK_PROCESS_EXIT_STATUS_H_
