// Wall-clock time as plain data.
//
// An `Instant` is seconds since the Unix epoch; the difference of two
// instants is a duration in seconds. Rules that depend on time take the
// current instant as an argument, so that tests can pass any time they like.
// `wallClockNow` may be called from any thread.
#pragma once

namespace px {

using Instant = double;

Instant wallClockNow();

}  // namespace px
