// Reading a whole audio file as mono samples at a chosen rate, for the speech
// recogniser's file requests. Any format and layout the sound file library
// reads (WAV, FLAC, Ogg, MP3, AIFF; any rate and channel count) is mixed down
// to one channel and resampled block by block, so a long file never sits in
// memory whole.
//
// Threads: `readAudioFile` may be called from any thread; it blocks while it
// reads and calls `consume` on the calling thread. It keeps nothing after it
// returns; the samples passed to `consume` are valid only during that call.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "platform/status.h"
#include "platform/system_reason.h"

namespace px {

// Mono samples in [-1, 1] at the rate asked for, in file order.
using AudioSampleConsumer = std::function<bool(std::span<const float> samples)>;

// Reads the file at `path` (relative to the current directory) and hands its
// audio to `consume`, mixed to mono and resampled to `sampleRate`. `consume`
// returns false to stop reading early; that is not an error. Returns ok, or
// an error whose message is a sentence naming the file and the reason, e.g.
// The audio file "x.wav" could not be read: it does not exist.
// A file that is found to be damaged part way through reports its error after
// the samples before the damage have been consumed.
Status readAudioFile(const std::string& path, int sampleRate, const AudioSampleConsumer& consume);

// The steps of reading, each testable alone. An opened sound file
// (sound_file.h) read to its end as above, errors naming `path`:
class SoundFile;
struct SoundFileRefusal;
Status readSoundFile(SoundFile& file, const std::string& path, int sampleRate,
                     const AudioSampleConsumer& consume);
// Why a file could not be opened, as the end of that sentence, from the
// library's refusal (the system's refusals: platform/system_reason.h).
std::string refusalReason(const SoundFileRefusal& refusal);

}  // namespace px
