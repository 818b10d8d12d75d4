// The recogniser: pocketsphinx decoding a small grammar made for each category. The child's
// utterance is matched against the card's word, the category's other words and a loop of
// free phones (the garbage model, which takes anything that is none of the words); the card's
// word must win. Decoding follows the microphone on its own thread, so once the voice stops
// only the end of the utterance is left to decide.

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/log/log.h"
#include "platform/speech/speech.h"
#include "platform/speech/tuning.h"

namespace quillo {

namespace {

// The model's phones, each also a "word" of the garbage loop.
constexpr const char* kPhones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH", "EH", "ER", "EY",
                                   "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M",  "N",  "NG", "OW", "OY",
                                   "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};
constexpr const char* kGarbagePrefix = "+g+";

// sphinxbase keeps its log file and some tables in globals: decoders are made and freed one
// at a time.
std::mutex& library_lock() {
  static std::mutex m;
  return m;
}

struct Job {
  enum Kind { begin, feed, finish, cancel } kind;
  uint64_t attempt = 0;
  SpeechTask task;
  std::vector<int16_t> pcm;
};

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

class PocketsphinxSpeech : public Speech {
 public:
  PocketsphinxSpeech(std::string model_dir, Log* log) : dir_(std::move(model_dir)), log_(log) {
    read_dictionary();
    worker_ = std::thread([this] { run(); });
  }
  ~PocketsphinxSpeech() override {
    {
      std::lock_guard<std::mutex> l(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
  }

  bool ready() const override { return ready_.load(); }

  bool knows(const std::string& text) const override {
    const auto words = speech_words(text);
    if (words.empty()) return false;
    return std::all_of(words.begin(), words.end(), [this](const std::string& w) { return words_.count(w) > 0; });
  }

  void begin(const SpeechTask& task) override {
    Job j{Job::begin, ++attempt_, task, {}};
    deciding_ = false;
    push(std::move(j));
  }
  void feed(const float* samples, size_t n) override {
    Job j{Job::feed, attempt_, {}, {}};
    j.pcm.resize(n);
    for (size_t k = 0; k < n; ++k) {
      const float v = std::isfinite(samples[k]) ? std::clamp(samples[k], -1.f, 1.f) : 0.f;
      j.pcm[k] = static_cast<int16_t>(v * 32767);
    }
    push(std::move(j));
  }
  void finish() override {
    deciding_ = true;
    push(Job{Job::finish, attempt_, {}, {}});
  }
  void cancel() override {
    deciding_ = false;
    push(Job{Job::cancel, attempt_, {}, {}});
    ++attempt_;
  }
  std::optional<SpeechResult> result() override {
    std::lock_guard<std::mutex> l(mu_);
    if (!result_ || result_attempt_ != attempt_) return std::nullopt;
    auto r = std::move(result_);
    result_.reset();
    deciding_ = false;
    return r;
  }
  bool deciding() const override { return deciding_; }

 private:
  void say(const std::string& line) {
    if (log_) log_->line("<quillo>speech: " + line);
  }

  // Only the words are read here (on the main thread, a few hundred lines); the decoder reads
  // the file again on its thread.
  void read_dictionary() {
    std::ifstream in(dir_ + "/words.dict");
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string w;
      if (!(ls >> w)) continue;
      if (const auto p = w.find('('); p != std::string::npos) w.resize(p);
      words_.insert(w);
    }
  }

  void push(Job j) {
    {
      std::lock_guard<std::mutex> l(mu_);
      jobs_.push_back(std::move(j));
    }
    cv_.notify_one();
  }

  bool load() {
    const std::string hmm = dir_ + "/en-us", dict = dir_ + "/words.dict";
    if (!std::filesystem::exists(hmm + "/mdef") || !std::filesystem::exists(dict)) {
      say("no model in " + dir_ + "; speaking practice is off");
      return false;
    }
    std::lock_guard<std::mutex> lock(library_lock());
    const std::string wip = std::to_string(tuning::kWordInsertion);
    // The front end's own silence removal is off: the voice detector finds the speech, and the
    // removal kept state from one attempt to the next and cut the onsets of some voices.
    // Wide beams: a voice unlike the model's speakers scores low on every path, and the default
    // beams pruned the right word away before its end.
    config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(), "-logfn", "/dev/null",
                          "-cmn", "live", "-wip", wip.c_str(), "-bestpath", "no", "-remove_silence", "no", "-beam",
                          tuning::kBeam, "-pbeam", tuning::kBeam, "-wbeam", tuning::kWordBeam, nullptr);
    if (!config_) {
      say("the model's settings were refused; speaking practice is off");
      return false;
    }
    ps_ = ps_init(config_);
    if (!ps_) {
      say("the model in " + dir_ + " did not load; speaking practice is off");
      return false;
    }
    for (const char* p : kPhones) ps_add_word(ps_, (std::string(kGarbagePrefix) + p).c_str(), p, FALSE);
    ps_add_word(ps_, (std::string(kGarbagePrefix) + "SIL").c_str(), "SIL", TRUE);
    return true;
  }

  // A search for these words: each word (a row of dictionary words) or, with `garbage`, the
  // phone loop, from the start to the end state.
  bool select_search(const std::vector<std::vector<std::string>>& choices, bool garbage = true) {
    std::string key = garbage ? "" : "-|";
    for (const auto& c : choices) key += joined(c) + "|";
    auto found = searches_.find(key);
    if (found != searches_.end()) return ps_set_search(ps_, found->second.c_str()) == 0;
    const std::string name = "s" + std::to_string(searches_.size());
    logmath_t* lm = ps_get_logmath(ps_);
    int states = 4;
    for (const auto& c : choices) states += static_cast<int>(c.size());
    fsg_model_t* fsg = fsg_model_init(name.c_str(), lm, cmd_ln_float32_r(config_, "-lw"), states);
    fsg->start_state = 0;
    fsg->final_state = 1;
    int next = 4;
    const int32 word_p = logmath_log(lm, 1.0 / static_cast<double>(std::max<size_t>(1, choices.size())));
    for (const auto& c : choices) {
      int from = 0;
      for (size_t k = 0; k < c.size(); ++k) {
        const int to = k + 1 == c.size() ? 1 : next++;
        fsg_model_trans_add(fsg, from, to, k == 0 ? word_p : 0, fsg_model_word_add(fsg, c[k].c_str()));
        from = to;
      }
    }
    if (garbage) {
      fsg_model_null_trans_add(fsg, 0, 2, logmath_log(lm, tuning::kGarbageEntry));
      const int32 phone_p = logmath_log(lm, 1.0 / static_cast<double>(std::size(kPhones)));
      for (const char* p : kPhones)
        fsg_model_trans_add(fsg, 2, 3, phone_p, fsg_model_word_add(fsg, (std::string(kGarbagePrefix) + p).c_str()));
      fsg_model_null_trans_add(fsg, 3, 2, logmath_log(lm, tuning::kGarbageLoop));
      fsg_model_null_trans_add(fsg, 3, 1, logmath_log(lm, 1 - tuning::kGarbageLoop));
    }
    const int ok = ps_set_fsg(ps_, name.c_str(), fsg);
    fsg_model_free(fsg);  // the search keeps its own reference
    if (ok < 0) return false;
    searches_[key] = name;
    return ps_set_search(ps_, name.c_str()) == 0;
  }

  void start(const SpeechTask& task) {
    open_ = false;
    utt_.clear();
    target_ = speech_words(task.word);
    std::vector<std::vector<std::string>> choices;
    std::set<std::string> seen;
    auto add = [&](const std::string& text) {
      auto w = speech_words(text);
      if (w.empty() || !knows(text) || !seen.insert(joined(w)).second) return;
      choices.push_back(std::move(w));
    };
    add(task.word);
    for (const auto& o : task.others) add(o);
    choices_ = choices;
    if (!ps_ || target_.empty() || seen.count(joined(target_)) == 0) return;
    if (!select_search(choices) || ps_start_utt(ps_) < 0) {
      say("could not start listening for \"" + joined(target_) + "\"");
      return;
    }
    open_ = true;
  }

  SpeechResult decide() {
    SpeechResult r;
    if (!open_) return r;
    open_ = false;
    ps_end_utt(ps_);
    int32 best = 0;
    const char* hyp = ps_get_hyp(ps_, &best);
    // The words of the hypothesis, a run of loop phones read as "?".
    std::vector<std::string> words;
    int32 word_ascr = 0;
    int word_frames = 0;
    for (ps_seg_t* seg = ps_seg_iter(ps_); seg; seg = ps_seg_next(seg)) {
      std::string w = ps_seg_word(seg);
      if (const auto v = w.find('('); v != std::string::npos && v > 0) w.resize(v);  // "one(2)": a second pronunciation
      if (w.empty() || w[0] == '<' || w[0] == '[' || w[0] == '(' || w.rfind(kGarbagePrefix, 0) == 0) {
        if (w.rfind(kGarbagePrefix, 0) == 0 && w != std::string(kGarbagePrefix) + "SIL" &&
            (words.empty() || words.back() != "?"))
          words.push_back("?");
        continue;
      }
      int sf = 0, ef = 0;
      ps_seg_frames(seg, &sf, &ef);
      int32 ascr = 0, lscr = 0, lback = 0;
      ps_seg_prob(seg, &ascr, &lscr, &lback);
      word_ascr += ascr;
      word_frames += ef - sf + 1;
      words.push_back(w);
    }
    r.heard = joined(words);
    last_best_ = best;
    last_frames_ = ps_get_n_frames(ps_);
    if (!hyp || words.empty()) {
      r.verdict = Heard::nothing;
      return r;
    }
    // Mean log-likelihood per frame of the word, natural log.
    // The decoder keeps acoustic scores shifted down by 10 bits.
    r.score = word_frames > 0 ? logmath_log_to_ln(ps_get_logmath(ps_), word_ascr) * 1024.0 / word_frames : 0;
    if (words == target_) {
      r.verdict = Heard::accepted;
      r.stars = r.score >= tuning::kThreeStars ? 3 : r.score >= tuning::kTwoStars ? 2 : 1;
    } else {
      r.verdict = Heard::refused;
    }
    return r;
  }

  // The phone loop won, or no path reached the end: decode the utterance again among the
  // category's words alone. A voice unlike the model's speakers fits free phones better than any
  // word, but not by much when it said the word; a wrong word still wins among the words. The
  // card's word is taken when it is the best of them, the loop beat it by little per frame and
  // it fits the sounds at all. The second decoding also starts from a cepstral mean that has
  // heard this utterance once (the live mean moves little within one short word).
  // When another word wins there, the search may still have pruned the card's word on the way:
  // the card's word alone is decoded from the same mean, and taken when it then fits clearly
  // better than the word that won.
  SpeechResult rescue(const SpeechResult& first) {
    const int32 loop_best = last_best_;
    const bool loop_won = first.verdict == Heard::refused;
    if (!ps_ || utt_.empty()) return first;
    cmn_t* cmn = ps_get_feat(ps_)->cmn_struct;
    std::vector<mfcc_t> mean(static_cast<size_t>(cmn->veclen));
    cmn_live_get(cmn, mean.data());
    SpeechResult r = decode_again(choices_);
    if (r.verdict == Heard::refused && !r.heard.empty() && last_frames_ > 0) {
      const int32 words_best = last_best_;
      cmn_live_set(cmn, mean.data());
      r = decode_again({target_});
      if (r.verdict != Heard::accepted || last_frames_ <= 0) return first;
      const double better = logmath_log_to_ln(ps_get_logmath(ps_), last_best_ - words_best) * 1024.0 / last_frames_;
      if (better < tuning::kPrunedWordGain) return first;
    }
    if (r.verdict != Heard::accepted || r.score < tuning::kRescueFloor) return first;
    if (loop_won) {
      if (last_frames_ <= 0) return first;
      const double margin = logmath_log_to_ln(ps_get_logmath(ps_), last_best_ - loop_best) * 1024.0 / last_frames_;
      if (margin < -tuning::kRescueMargin) return first;
    }
    return r;
  }

  // The kept utterance decoded again among `choices` alone, without the phone loop.
  SpeechResult decode_again(const std::vector<std::vector<std::string>>& choices) {
    if (utt_.empty() || !select_search(choices, false) || ps_start_utt(ps_) < 0) return {};
    open_ = true;
    if (ps_process_raw(ps_, utt_.data(), utt_.size(), FALSE, FALSE) < 0) {
      ps_end_utt(ps_);
      open_ = false;
      return {};
    }
    return decide();
  }

  void run() {
    const bool loaded = load();
    ready_ = true;
    for (;;) {
      Job j;
      {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait(l, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) break;
        j = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (j.kind == Job::begin) {
        attempt_open_ = j.attempt;
        if (loaded) start(j.task);
      } else if (j.attempt != attempt_open_) {
        continue;  // an attempt begun again or cancelled since
      } else if (j.kind == Job::feed) {
        if (open_ && utt_.size() < kMaxUtterance) utt_.insert(utt_.end(), j.pcm.begin(), j.pcm.end());
        if (open_ && ps_process_raw(ps_, j.pcm.data(), j.pcm.size(), FALSE, FALSE) < 0) {
          say("the decoder refused the samples");
          ps_end_utt(ps_);
          open_ = false;
        }
      } else if (j.kind == Job::finish) {
        const auto t0 = std::chrono::steady_clock::now();
        SpeechResult r = decide();
        if ((r.verdict == Heard::refused && r.heard == "?") || r.verdict == Heard::nothing) r = rescue(r);
        r.decide_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::lock_guard<std::mutex> l(mu_);
        result_ = std::move(r);
        result_attempt_ = j.attempt;
      } else if (j.kind == Job::cancel && open_) {
        ps_end_utt(ps_);
        open_ = false;
      }
    }
    std::lock_guard<std::mutex> lock(library_lock());
    if (open_) ps_end_utt(ps_);
    if (ps_) ps_free(ps_);
    if (config_) cmd_ln_free_r(config_);
  }

  const std::string dir_;
  Log* log_;
  std::set<std::string> words_;
  std::thread worker_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  bool stop_ = false;
  std::atomic<bool> ready_{false};
  std::atomic<bool> deciding_{false};
  uint64_t attempt_ = 0;  // main thread
  std::optional<SpeechResult> result_;
  uint64_t result_attempt_ = 0;

  // The worker's own.
  cmd_ln_t* config_ = nullptr;
  ps_decoder_t* ps_ = nullptr;
  std::map<std::string, std::string> searches_;
  std::vector<std::string> target_;
  std::vector<int16_t> utt_;  // the attempt's samples, for deciding again
  static constexpr size_t kMaxUtterance = 6 * kRate;
  std::vector<std::vector<std::string>> choices_;
  int32 last_best_ = 0;  // the last decoding's path score and length
  int last_frames_ = 0;
  uint64_t attempt_open_ = 0;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<Speech> make_pocketsphinx_speech(const std::string& model_dir, Log* log) {
  return std::make_unique<PocketsphinxSpeech>(model_dir, log);
}

}  // namespace quillo
