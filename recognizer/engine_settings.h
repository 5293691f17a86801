// The speech engine's settings: the search settings it is started with, and
// the weights with which its two language models are interpolated. Plain
// data, chosen by measurement (bench/trials/HISTORY.md); the PocketSphinx backend
// hands them to the engine as they are.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "recognizer/model_files.h"

namespace px {

// One of the engine's command-line settings: a flag and its value.
struct EngineSetting {
  const char* flag;
  const char* value;
};

// The search settings, in the order they are given to the engine.
std::span<const EngineSetting> searchSettings();

// Everything the engine is started with for `model`: its acoustic model and
// the cut of its dictionary in the locale's `domain` files, then the search
// settings; flags and values alternate.
std::vector<std::string> engineArguments(const ModelFiles& model, const DomainModelFiles& domain);

// Linear interpolation weights of the engine's general language model and
// the program's domain model: enough weight on the domain model that end
// phrases, commands and the names programmers say win, enough on the general
// model that open dictation still works. With the broad domain corpus, 0.7
// on it hears coding requests and commands better than 0.5 and read speech
// as well (bench/trials/HISTORY.md). They add up to one.
struct LanguageModelWeights {
  float general;
  float domain;
};
inline constexpr LanguageModelWeights kLanguageModelWeights{0.3f, 0.7f};

// With a project's names (project_names.h), the names model's weight; the
// other two share the rest as above. 0.05 heard half as many of a small
// project's names. What kept a large project's few thousand from taking the
// place of ordinary words at 0.15 ("the timeout" as "addr to mock") was no
// lower weight but leaving out the names that do not stand apart from
// ordinary speech (`standsApart`), and a names model that gives its
// templates' other words no likelihood of their own (each model's score is
// raised to the language weight before they are summed, so a template's
// wording outweighed the ordinary models wherever it was the likelier):
// bench/trials/HISTORY.md.
inline constexpr float kNamesModelWeight = 0.15f;

}  // namespace px
