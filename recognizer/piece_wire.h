// The bytes in which a piece of a file decoded in a copy of the process
// (file_decoding.h) hands its outcome back: one byte of kind, then the
// transcript ('t') or why it failed ('f'); a stopped piece is 's' alone.
// Bytes that are none of these (a copy cut short, say) are a failure that
// says so.
//
// Plain functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "recognizer/file_decoding.h"

namespace px {

std::string encodePieceOutcome(const SamplesOutcome& outcome);

SamplesOutcome decodePieceOutcome(std::string_view bytes);

}  // namespace px
