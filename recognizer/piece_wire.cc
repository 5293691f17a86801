/*
 * Turns a piece's outcome into a tagged byte string and back, with the first byte choosing the
 * case in both directions. Input that fits no case, from no bytes at all to an unknown tag, comes
 * back as a failed outcome, so the caller has one type to handle.
 */
#include "recognizer/piece_wire.h"

namespace px {
namespace {

constexpr char kText = 't';
constexpr char kStopped = 's';
constexpr char kFailed = 'f';

SamplesOutcome failed(std::string why) { return SamplesOutcome::failed(Status::error(std::move(why))); }

}  // namespace

std::string encodePieceOutcome(const SamplesOutcome& outcome) {
  switch (outcome.kind) {
    case SamplesOutcome::Kind::kText:
      return kText + outcome.text;
    case SamplesOutcome::Kind::kStopped:
      return std::string(1, kStopped);
    case SamplesOutcome::Kind::kFailed:
      break;
  }
  return kFailed + outcome.failure.message();
}

SamplesOutcome decodePieceOutcome(std::string_view bytes) {
  const std::string unreadable = "A part of the file decoded in a copy of the process came back unreadable.";
  if (bytes.empty()) return failed(unreadable);
  const std::string_view rest = bytes.substr(1);
  switch (bytes[0]) {
    case kText:
      return {SamplesOutcome::Kind::kText, std::string(rest)};
    case kStopped:
      // A stopped outcome carries no payload, so extra bytes after 's' mean damaged input.
      if (!rest.empty()) return failed(unreadable);
      return {SamplesOutcome::Kind::kStopped, {}};
    case kFailed:
      // A failure with an empty message is encoded as 'f' alone; a general sentence then takes its
      // place.
      if (rest.empty()) return failed("A part of the file decoded in a copy of the process failed.");
      return failed(std::string(rest));
    default:
      return failed(unreadable);
  }
}

}  // namespace px
