// A decoder that hears its audio through a noise suppressor: it wraps
// another decoder, cleans the samples it is fed frame by frame, and hands the
// cleaned samples on in order, each once.
//
// Samples that do not fill a frame wait for the next ones; an utterance's
// last few (less than a frame) are handed on as they are when it ends, so
// that the utterance gets all of its audio. An independent stream is cleaned
// by a suppressor of its own, and the one before it carries on afterwards.
//
// Threads: as the decoder it wraps. It owns the wrapped decoder and its
// suppressors.
#pragma once

#include <memory>

#include "platform/decoder.h"
#include "platform/noise_suppressor.h"
#include "platform/status.h"

namespace px {

// Which streams are cleaned: all, or only the independent ones (files), the
// live stream then reaching the decoder as it comes.
enum class CleanedStreams { kAll, kIndependentOnly };

// `decoder`, hearing through suppressors made by `makeSuppressor`; or the
// error of making the first one.
StatusOr<std::unique_ptr<Decoder>> withNoiseSuppression(
    std::unique_ptr<Decoder> decoder, NoiseSuppressorFactory makeSuppressor,
    CleanedStreams streams = CleanedStreams::kAll);

// The decoder the recogniser uses: the model's (`loadDecoder`), hearing files
// through the platform's suppressor (`makeNoiseSuppressor`). Live audio is
// not cleaned yet: behind the suppressor, loud steady noise alone was
// sometimes heard as a word at the start of listening.
StatusOr<std::unique_ptr<Decoder>> loadDenoisingDecoder(const ModelFiles& model);

}  // namespace px
