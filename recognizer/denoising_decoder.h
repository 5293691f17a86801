// A decoder that hears its audio through a noise suppressor: it wraps
// another decoder, cleans the samples it is fed frame by frame, and hands the
// cleaned samples on in order, each once.
//
// Samples that do not fill a frame wait for the next ones; an utterance's
// last few (less than a frame) are handed on as they are when it ends, so
// that the utterance gets all of its audio. An independent stream is cleaned
// by a suppressor of its own, and the one before it carries on afterwards.
//
// A fresh suppressor knows nothing of the room yet. So that the opening of
// the live stream is not handed on half cleaned (its level and colour
// changing as the suppressor learns, which the decoder can take for a word),
// its first moments are held until the suppressor has heard them, and then
// cleaned from the start by what it learnt. The decoder hears them that much
// later; nothing after them waits. A file is cleaned as it comes: it often
// begins with its speech, and a suppressor that learns from speech turns
// speech down.
//
// Threads: as the decoder it wraps. It owns the wrapped decoder and its
// suppressors.
#pragma once

#include <memory>

#include "recognizer/decoder.h"
#include "recognizer/noise_suppressor.h"
#include "platform/status.h"

namespace px {

struct Suppression {
  // How much of the live stream's opening its suppressor hears before it
  // cleans it: none, or more than the suppressor takes to settle.
  double learnLiveOpeningSeconds = 0;
};

// For the platform's suppressor: a second. A suppressor's first estimate of
// the noise is rough; over steady noise that starts a moment after the
// stream (a fade-in, the last of an earlier sound) its settling was heard as
// a word in up to half the streams. With the decoder's own care for the
// opening (its noise floor), learning for 0.6 s left one stream in a
// hundred with a word, a second none of 340; the speexdsp suppressor, with
// a second, none of 72 (bench/trials/HISTORY.md).
inline constexpr double kSuppressorLearnSeconds = 1.0;

// `decoder`, hearing through suppressors made by `makeSuppressor`; or the
// error of making the first one.
StatusOr<std::unique_ptr<Decoder>> withNoiseSuppression(std::unique_ptr<Decoder> decoder,
                                                        NoiseSuppressorFactory makeSuppressor,
                                                        Suppression suppression = {});

// The decoder the recogniser uses: the model's (`loadDecoder`, with the
// project's `names`), hearing all
// its streams through the platform's suppressor (`makeNoiseSuppressor`), the
// live stream's opening first heard for `kSuppressorLearnSeconds`.
StatusOr<std::unique_ptr<Decoder>> loadDenoisingDecoder(const ModelFiles& model,
                                                        ProjectNamesSource names = {});

}  // namespace px
