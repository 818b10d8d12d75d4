#pragma once
// The recogniser's weights, measured on the test voices (tests/speech, bench/speech_bench.cpp).

namespace quillo::tuning {

// Cost of each recognised word: low, so the phone loop pays for every phone it takes and a
// whole word beats it when the word was said.
inline constexpr double kWordInsertion = 1e-3;
// Chance of taking the phone loop instead of one of the words, and of going round it again.
inline constexpr double kGarbageEntry = 1e-3;
inline constexpr double kGarbageLoop = 0.7;
// Stars by the word's mean acoustic log-likelihood per frame (natural log): about the best
// third of the test voices' right answers get three, the next third two.
inline constexpr double kThreeStars = -3.3;
inline constexpr double kTwoStars = -4.6;

}  // namespace quillo::tuning
