// The decoder over the speech engine: utterances as the engine decodes them,
// with the live stream's opening held until the engine's noise floor has
// started from it (opening_hold.h, noise_floor.h), a stream's first speech
// heard with the speaker's own cepstral mean (cepstral_mean.h), independent
// streams that start as a fresh engine would, and skimming. It holds the
// order in which those rules call the engine; the engine does the rest.
//
// Threads: as `Decoder`. It owns its engine.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "recognizer/decoder.h"
#include "recognizer/decoding_engine.h"
#include "recognizer/model_files.h"
#include "recognizer/project_names.h"

namespace px {

// A decoder over `engine`, which has its language models.
std::unique_ptr<Decoder> decoderOver(std::unique_ptr<DecodingEngine> engine);

// What loading a decoder calls on: the engine, the program's data folder,
// and the project's names, if any (asked for as late as the engine allows,
// so that they are learnt while it loads). The defaults are the program's
// own (`startEngine`, `programDataDirectory`) and no names.
struct DecoderLoading {
  std::function<StatusOr<std::unique_ptr<DecodingEngine>>(const std::vector<std::string>& arguments)>
      startEngine;
  std::function<std::optional<std::string>()> dataDirectory;
  ProjectNamesSource names;
};

// `loadDecoder` (decoder.h) with `loading` in place of the program's own.
StatusOr<std::unique_ptr<Decoder>> loadDecoder(const ModelFiles& model, const DecoderLoading& loading);

}  // namespace px
