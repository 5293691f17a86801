// What the recogniser expects to hear: the engine's general language model
// for the locale, interpolated with the program's domain model of what users
// say to a coding agent, and the extra pronunciations the domain model needs.
//
// Only the PocketSphinx backend includes this header. `useLanguageModels`
// runs on the recogniser's worker thread while it loads its decoder; the
// decoder owns the models afterwards.
#pragma once

#include <pocketsphinx.h>

#include <string>

#include "platform/status.h"
#include "recognizer/model_files.h"
#include "recognizer/project_names.h"

namespace px {

// Adds the extra words to `decoder`'s dictionary, reads `generalModel` and
// the domain model, and makes their interpolation the decoder's search; or
// says which file could not be read (there is no fallback to the general
// model alone). With names from `names` (asked for once the two models are
// read), each becomes a word of the dictionary and a member of the names
// model's class, and the names model joins them.
Status useLanguageModels(ps_decoder_t* decoder, cmd_ln_t* config, const std::string& generalModel,
                         const DomainModelFiles& domain, const ProjectNamesSource& names = {});

}  // namespace px
