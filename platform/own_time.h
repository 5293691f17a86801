// A piece of work's own time: the wall clock less the time the work waited
// for a core while it could have run. A budget kept in its own time is not
// spent by a busy machine alone: work at idle priority behind a build or a
// test run still gets as far as on a quiet one, only later, up to a bound
// on the wall clock that keeps it from holding anything up for long.
//
// Callable from any thread.
#pragma once

namespace px {

// How long the task `pid` (0: the calling thread) has waited for a core so
// far, in seconds; 0 where the system does not say.
double secondsWaitedForACore(int pid);

// Whether work with a budget of `seconds` of its own time is past it,
// `elapsed` seconds after it began, `waited` of them spent waiting for a
// core; past `atMost` seconds of the wall clock it is, however busy the
// machine.
bool pastItsTime(double elapsed, double waited, double seconds, double atMost);

}  // namespace px
