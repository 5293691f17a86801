// File decoding: a whole audio file through a decoder, as one final result
// or one error.
//
// The file is read block by block and decoded in utterances that end where
// the decoder hears speech end, as the engine's own command-line tool does;
// the result joins them with single spaces. The stream is independent: a file
// comes out the same whatever the decoder heard before it.
//
// Threads: the recogniser's worker only; `handler` is called on it, once.
// The decoder belongs to the caller.
#pragma once

#include <functional>

#include "platform/decoder.h"
#include "platform/speech.h"

namespace px {

// Decodes `request`'s file and delivers the outcome to `handler`. `stopped`
// is asked between blocks; once it says so, decoding stops and nothing is
// delivered.
void decodeFile(Decoder& decoder, const FileRequest& request, const std::function<bool()>& stopped,
                const ResultHandler& handler);

}  // namespace px
