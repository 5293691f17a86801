# The lanes each GoogleTest suite of px_tests runs in, as ctest labels: the
# one table that says so. tests/suites.cmake reads it when ctest starts and
# labels the tests it adds; scripts/test.sh picks its lanes by label
# (ctest -L / -LE), never by name.
#
# Every suite is named here, by its exact name, in exactly one of the three
# lists. A suite that is in none (a new one, or one renamed) does not run
# quietly in some default lane: ctest adds a failing test that names it, as
# it does for an entry here that names no suite. No default is right for
# every label: running an unlisted suite under ThreadSanitizer would still
# run a new timed suite beside other tests, where it is late, and a long one
# in every pass, so whoever adds a suite decides its lanes.
#
# Labels:
#   timed     measures real time: runs alone (RUN_SERIAL), one test per case,
#             in the timed lane of each pass. Every timed suite is live, on
#             threads of its own, so it is also "threaded".
#   threaded  runs threads (its own, the program's or the recogniser's): run
#             under ThreadSanitizer as well as in the plain and ASan passes.
#   long      a case that waits more than about 30 s of real time (a long
#             dictation): runs in the plain pass only. The sanitizer passes
#             run every other case of its suite, so each live code path
#             still runs under them.
#   engine    (the plain build only) a suite's words and engine cases,
#             below: run by `scripts/test.sh --quick`; the full command
#             leaves them to its sanitizer passes.
#
# Lists of cases below say which cases the ThreadSanitizer pass leaves out;
# the tests of that build are added without them.

# Suites that measure real time.
set(PX_TIMED_SUITES
  AudioEnginePulseStartTest
  AudioEnginePulseTest
  AudioServer/LiveDictationTest
  AudioServers/LiveE2ETest
  LiveE2ENoServerTest
  LiveNoiseTest
  LiveSpeechOverNoiseTest
  MainLoopAsioTest
)

# Untimed suites that run threads.
set(PX_THREADED_SUITES
  EndPhraseFileRecognition
  FailureReasons
  Failures
  FileDecodingEngineTest
  FileDecodingScriptedTest
  FileEndToEnd
  FileTranscription
  LineReader
  LiveDecoding
  LiveListening
  ModelLoadFailure
  ModelLoadReason
  OutputPosix
  PermissionFlow
  ProcessCopyPosixTest
  SilenceTimer
  SpeechPocketSphinxLoadTest
  SpeechPocketSphinxLocaleTest
  SpeechPocketSphinxTest
  TaskChaining
)

# Untimed suites on the test's thread alone.
set(PX_SINGLE_THREADED_SUITES
  AudioFileReading
  AudioFileTest
  CepstralMean
  CodingLexicon
  CorpusGenerator
  DenoisingDecoder
  DenoisingDecoderEngine
  DictionaryFile
  DomainModelBuild
  DomainModelLoad
  EndPhraseTest
  EngineDecoder
  EngineMessage
  EngineSettings
  EnginePhones
  EventLanguageModel
  EventStream
  FlitePronouncer
  HeardEndPhrase
  InstallTest
  Json
  Lexicon
  ManPageTest
  ModelFiles
  NamesModelBuild
  NoiseFloor
  NoiseSuppressorSpeexDsp
  OpeningHold
  OwnTime
  Options
  PackageTest
  PieceWire
  ProgramDataDirectory
  ProjectNames
  PropertyList
  Punctuation
  PunctuationModelBuild
  QuietRoomGate
  Resampler
  SoundFileLog
  SourceNames
  SpokenForms
  SpokenNumber
  StartUp
  StopCommand
  TextIcu
  TextIcuRegex
  TranscriptFormat
  VocabularyWire
  WordFit
  WorkspaceFolder
  WorkspaceNames
  WorkspaceScan
  WorkspaceVocabulary
)

# Cases whose check is what the real recogniser hears, as Suite.Case: the
# words of recordings, of a file decoded in pieces, of end phrases, of speech
# over noise. The words are the engine's, the same in every build, and they
# need the engine's whole search, so the full command checks them once, in
# the ASan pass, where they also run under the sanitizers: its plain pass
# leaves them out (they are a test of their own there, "Suite.engine",
# labelled "engine"), and the ThreadSanitizer pass leaves them out too, their
# threads being those of the other cases of their suites. `scripts/test.sh
# --quick`, whose plain build is all it has, runs them.
set(PX_WORDS_CASES
  DenoisingDecoderEngine.AFilesCommandOverSteadyNoiseKeepsItsFirstWords
  DenoisingDecoderEngine.AStreamsFirstSpeechIsHeardWithTheSpeakersOwnMean
  EndPhraseFileRecognition.ThePhraseComesOutAtTheEndAndOnlyWhenSaid
  FileDecodingEngineTest.PiecesGiveTheWordsOfOneDecoder
  SpeechPocketSphinxTest.AFileComesOutTheSameWhateverWasDecodedBefore
  SpeechPocketSphinxTest.RecordingsGiveOneFinalResultWithTheirWords
)

# More cases whose check is the real recogniser's own doing, not the
# build's, as Suite.Case: its model loads and what a failed one says, and
# its tasks over the engine (their order, their threads, live audio across
# pauses, a file's utterances). Nearly all their time is the engine's,
# which is the same library in every build, so the full command's plain
# pass leaves them to the sanitizer passes, as it does the words cases
# (and with them, "Suite.engine"); unlike those, the ThreadSanitizer pass
# runs the threaded ones. The plain build of the program still meets the
# real recogniser in the built program's own runs (FileEndToEnd, the live
# suites), and `scripts/test.sh --quick` runs these too.
set(PX_ENGINE_CASES
  CodingLexicon.TheDecoderTakesEveryGeneratedPronunciation
  DenoisingDecoderEngine.SteadyNoiseLedByAQuieterMomentIsNoWord
  DomainModelLoad.AModelThatCannotBeReadFailsTheLoad
  ModelLoadFailure.EndsTheRunWithOneErrorNamingTheModel
  ModelLoadReason.ADamagedDomainModelIsNamedWithWhatIsWrongWithIt
  ModelLoadReason.TheRecognisersErrorSaysWhichModelFileFailedAndWhy
  SpeechPocketSphinxLoadTest.StartedTasksKeepTheirRecognizerUntilTheyEnd
  SpeechPocketSphinxLoadTest.WritesNothingToStandardError
  SpeechPocketSphinxLocaleTest.FindsTheInstalledModelByLanguageAndRegion
  SpeechPocketSphinxTest.ABadFileGivesExactlyOneErrorNamingItAndWhy
  SpeechPocketSphinxTest.AFileOfSeveralUtterancesGivesThemAllInOrderInOneResult
  SpeechPocketSphinxTest.AFileWithoutSpeechGivesAnEmptyFinalResult
  SpeechPocketSphinxTest.ALiveRequestThatAsksForPunctuationIsPunctuated
  SpeechPocketSphinxTest.ALiveTaskRunsAcrossPausesUntilItsAudioEnds
  SpeechPocketSphinxTest.EndingTheAudioGivesAFinalResult
  SpeechPocketSphinxTest.HearsFilesOfOtherRatesChannelsAndLossyFormats
  SpeechPocketSphinxTest.ResultsComeOnTheServiceThreadNeverInsideStartTask
  SpeechPocketSphinxTest.TasksRunInTheOrderTheyWereStarted
)

# More cases of threaded suites that the ThreadSanitizer pass leaves out, as
# Suite.Case (a parameterised case with its /Parameter): the plain and ASan
# passes run them. Their threads are the same as those of cases that
# ThreadSanitizer runs: the other cases of their suite, and the scripted
# decoder's (FileDecodingScriptedTest, LiveDecoding, TaskChaining). What
# they check besides is how the real recogniser's words are written, or
# where they come from (speech over noise, formatting, files of other rates
# and formats, a model found by locale, the bytes of arguments, a live
# request's punctuation); under ThreadSanitizer they would only load the
# model and decode again.
#
# The PipeWire runs of the live cases are here too, but for two: the
# program's side of either server is the same client library and the same
# threads, which the PulseAudio runs check; PipeWire's own ways, its buffers
# for speech and a server that dies mid-turn, keep a case each.
set(PX_NOT_UNDER_TSAN_CASES
  AudioServers/LiveE2ETest.PauseEndsTheTurnAfterTheRequiredPausePlusGrace/PipeWire
  AudioServers/LiveE2ETest.SilenceAloneEndsTheTurnAfter15SecondsWithAnEmptyFinal/PipeWire
  AudioServers/LiveE2ETest.StopLineEndsTheTurnAfterGrace/PipeWire
  AudioServers/LiveE2ETest.StopWorksOnEveryKindOfStandardInput/PipeWire
  FileEndToEnd.ArgumentBytesAlwaysGiveOneLine
  FileEndToEnd.FileNamesComeJoined
  FileEndToEnd.TranscriptsComeFormatted
  LiveSpeechOverNoiseTest.AShortCommandIsNotEndedByAGuessedEndPhrase
  LiveSpeechOverNoiseTest.TwentyDecibelsOverTheNoise
  SpeechPocketSphinxLocaleTest.FindsTheInstalledModelByLanguageAndRegion
  SpeechPocketSphinxTest.ALiveRequestThatAsksForPunctuationIsPunctuated
  SpeechPocketSphinxTest.HearsFilesOfOtherRatesChannelsAndLossyFormats
)

# Cases of timed suites, as Suite.Case (a parameterised case without its
# /Parameter: every parameter), that are long.
set(PX_LONG_CASES
  AudioServer/LiveDictationTest.ADictationWithManyPausesIsOneTurn
  LiveNoiseTest.NoiseAloneEndsEmptyAtTheNoSpeechLimit
)

# Untimed suites that take longest (each loads the real model and decodes
# recordings with it): ctest starts them first, so that a pass does not end
# on one of them running alone while the other core waits. Only the order
# depends on this list; a suite left off it still runs, just later.
set(PX_SLOW_SUITES
  DenoisingDecoderEngine
  DomainModelLoad
  EndPhraseFileRecognition
  FileDecodingEngineTest
  FileEndToEnd
  PackageTest
  SpeechPocketSphinxLoadTest
  SpeechPocketSphinxLocaleTest
  SpeechPocketSphinxTest
)
