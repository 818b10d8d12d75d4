#pragma once
// The recogniser's weights, measured on the test voices (tests/speech, bench/speech_bench.cpp).

namespace quillo::tuning {

// Cost of each recognised word: low, so the phone loop pays for every phone it takes and a
// whole word beats it when the word was said.
inline constexpr double kWordInsertion = 1e-3;
// Chance of taking the phone loop instead of one of the words, and of going round it again.
inline constexpr double kGarbageEntry = 1e-3;
inline constexpr double kGarbageLoop = 0.7;
// The decoder's beams, much wider than its defaults (1e-48, 7e-29), which lost the right word on
// voices unlike the model's speakers. Still decodes at a small fraction of real time.
inline constexpr const char* kBeam = "1e-80";
inline constexpr const char* kWordBeam = "1e-60";
// When the phone loop won, the card's word is still taken if it is the best of the category's
// words and the loop beat it by at most this much log-likelihood per frame (natural log)...
inline constexpr double kRescueMargin = 2.0;
// ...and the word's own mean acoustic log-likelihood per frame is at least this (the right
// answers of the test voices sit between about -2.5 and -6).
inline constexpr double kRescueFloor = -7.0;
// When another word won among the words, the card's word decoded alone must beat that word by
// at least this much log-likelihood per frame (natural log) to be taken: a clear gain there says
// the search lost it on the way rather than it was not said. Chosen on the tuned voices alone
// (0.2, 0.3 and 0.4 tried): it takes about a third of the right words otherwise missed and lets
// under 2 % more of the wrong ones through (the wrong words' goal allows 5 %); 0.2 takes more
// of both.
inline constexpr double kPrunedWordGain = 0.3;
// Stars by the word's mean acoustic log-likelihood per frame (natural log): about the best
// third of the test voices' right answers get three, the next third two.
inline constexpr double kThreeStars = -3.3;
inline constexpr double kTwoStars = -4.6;

}  // namespace quillo::tuning
