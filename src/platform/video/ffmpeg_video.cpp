#include "platform/video/ffmpeg_video.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/picture/live_picture.h"

namespace quillo {

namespace {

constexpr int kAudioRate = 48000;
constexpr size_t kVideoQueue = 6;    // frames decoded ahead
// Memory the frames decoded ahead may take together; one frame always fits, however big.
constexpr size_t kVideoQueueBytes = 64u << 20;
constexpr double kAudioAhead = 2.0;  // seconds of sound decoded ahead at most
constexpr double kAudioLead = 0.1;   // sound handed to the output this far ahead of the picture
constexpr auto kDeterministicWait = std::chrono::seconds(5);

std::string av_error(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Packaged files are read through SDL_RWops, which also reads inside an Android package.
int rw_read(void* opaque, uint8_t* buf, int size) {
  auto* rw = static_cast<SDL_RWops*>(opaque);
  const size_t got = SDL_RWread(rw, buf, 1, static_cast<size_t>(size));
  return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t rw_seek(void* opaque, int64_t offset, int whence) {
  auto* rw = static_cast<SDL_RWops*>(opaque);
  if (whence & AVSEEK_SIZE) return SDL_RWsize(rw);
  int w = RW_SEEK_SET;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_CUR: w = RW_SEEK_CUR; break;
    case SEEK_END: w = RW_SEEK_END; break;
    default: break;
  }
  return SDL_RWseek(rw, offset, w);
}

struct VideoFrame {
  double t;  // seconds on the player's running clock (each loop adds the clip's length)
  std::shared_ptr<Picture> picture;
};

// Frames let go, kept to be decoded into again: room for all a full queue hands back, so none
// is freed only to be made again (at most a queue, the one shown and the live picture's few are
// ever in use).
constexpr size_t kSparePictures = 10;

struct AudioChunk {
  double t;
  std::vector<int16_t> samples;  // interleaved stereo
};

// What the decoder thread shares with the main thread, under one lock.
struct Shared {
  std::mutex m;
  std::condition_variable cv;
  std::deque<VideoFrame> video;
  size_t video_bytes = 0;     // what the queued frames' pixels take
  bool waiting_room = false;  // the decoder waits for the main thread to take a frame
  std::deque<AudioChunk> audio;
  double audio_end = 0;  // end time of the last chunk queued
  bool opened = false;
  bool failed = false;
  bool eof = false;
  bool stop = false;
  bool looping = false;
  double length = 0;
  std::string error;
  std::vector<std::shared_ptr<Picture>> spare;  // pictures no one shows any more
  uint64_t pictures_made = 0;
};

class Decoder {
 public:
  Decoder(std::string path, std::shared_ptr<Shared> s) : path_(std::move(path)), s_(std::move(s)) {}
  ~Decoder() { close(); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void run() {
    if (open()) decode_loop();
  }

 private:
  bool fail(const std::string& why) {
    std::lock_guard lk(s_->m);
    s_->failed = true;
    s_->error = why;
    s_->cv.notify_all();
    return false;
  }

  bool open() {
    rw_ = SDL_RWFromFile(path_.c_str(), "rb");
    if (!rw_) return fail("cannot open " + path_ + ": " + SDL_GetError());
    constexpr int kBuf = 64 * 1024;
    auto* buf = static_cast<uint8_t*>(av_malloc(kBuf));
    avio_ = buf ? avio_alloc_context(buf, kBuf, 0, rw_, rw_read, nullptr, rw_seek) : nullptr;
    if (!avio_) {
      av_free(buf);
      return fail("out of memory");
    }
    fmt_ = avformat_alloc_context();
    if (!fmt_) return fail("out of memory");
    fmt_->pb = avio_;
    if (int r = avformat_open_input(&fmt_, nullptr, nullptr, nullptr); r < 0) {
      fmt_ = nullptr;  // avformat_open_input frees it on failure
      return fail(path_ + ": " + av_error(r));
    }
    // Reading the streams' facts decodes a first frame: it is held to the picture cap too.
    std::vector<AVDictionary*> probe(fmt_->nb_streams, nullptr);
    for (AVDictionary*& d : probe) av_dict_set_int(&d, "max_pixels", kMaxPicturePixels, 0);
    const int found = avformat_find_stream_info(fmt_, probe.empty() ? nullptr : probe.data());
    for (AVDictionary*& d : probe) av_dict_free(&d);
    if (found < 0) return fail(path_ + ": " + av_error(found));
    vstream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vstream_ < 0) return fail(path_ + ": no video stream");
    // Frames are held to the same size as pictures, before any is decoded.
    if (const AVCodecParameters* par = fmt_->streams[vstream_]->codecpar; par->width > 0 && par->height > 0) {
      std::string why;
      if (!picture_size_allowed(par->width, par->height, &why)) return fail(path_ + ": video frames: " + why);
    }
    if (!open_codec(vstream_, &vctx_)) return false;
    // Audio track 0 is the first sound stream of the file; a clip without one plays silent.
    for (unsigned k = 0; k < fmt_->nb_streams; ++k)
      if (fmt_->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        astream_ = static_cast<int>(k);
        break;
      }
    if (astream_ >= 0) open_audio();
    double length = fmt_->duration > 0 ? static_cast<double>(fmt_->duration) / AV_TIME_BASE : 0;
    if (length <= 0) {
      const AVStream* vs = fmt_->streams[vstream_];
      if (vs->duration > 0) length = static_cast<double>(vs->duration) * av_q2d(vs->time_base);
    }
    frame_ = av_frame_alloc();
    pkt_ = av_packet_alloc();
    if (!frame_ || !pkt_) return fail("out of memory");
    std::lock_guard lk(s_->m);
    s_->length = length;
    return true;
  }

  bool open_codec(int stream, AVCodecContext** out) {
    const AVCodecParameters* par = fmt_->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return fail(path_ + ": no decoder for " + avcodec_get_name(par->codec_id));
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c || avcodec_parameters_to_context(c, par) < 0) {
      avcodec_free_context(&c);
      return fail("out of memory");
    }
    c->thread_count = 2;
    c->max_pixels = kMaxPicturePixels;  // a frame that grows past it mid-stream is refused by the decoder
    if (int r = avcodec_open2(c, codec, nullptr); r < 0) {
      avcodec_free_context(&c);
      return fail(path_ + ": " + av_error(r));
    }
    *out = c;
    return true;
  }

  void open_audio() {
    const AVCodecParameters* par = fmt_->streams[astream_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (c && avcodec_parameters_to_context(c, par) >= 0 && avcodec_open2(c, codec, nullptr) >= 0 &&
        swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &c->ch_layout, c->sample_fmt,
                            c->sample_rate, 0, nullptr) >= 0 &&
        swr_init(swr_) >= 0) {
      actx_ = c;
      return;
    }
    swr_free(&swr_);
    avcodec_free_context(&c);
    astream_ = -1;
  }

  bool stopping() {
    std::lock_guard lk(s_->m);
    return s_->stop;
  }

  void decode_loop() {
    while (!stopping() && !broken_) {
      if (av_read_frame(fmt_, pkt_) < 0) {
        drain(vctx_);
        if (actx_) drain(actx_);
        bool loop;
        double length;
        {
          std::lock_guard lk(s_->m);
          loop = s_->looping;
          length = s_->length;
        }
        // A file that came to its end without a picture (a header only, damaged frames) has none.
        if (frames_ == 0) {
          fail(path_ + ": no picture could be decoded");
          return;
        }
        if (!loop || length <= 0 || av_seek_frame(fmt_, -1, 0, AVSEEK_FLAG_BACKWARD) < 0) {
          std::lock_guard lk(s_->m);
          s_->eof = true;
          s_->opened = true;
          s_->cv.notify_all();
          return;
        }
        avcodec_flush_buffers(vctx_);
        if (actx_) avcodec_flush_buffers(actx_);
        offset_ += length;
        continue;
      }
      if (pkt_->stream_index == vstream_) send(vctx_);
      else if (actx_ && pkt_->stream_index == astream_) send(actx_);
      av_packet_unref(pkt_);
    }
  }

  // A decoder that is full takes the packet once its frames are out: dropping the packet instead
  // would leave later frames without their reference and break the picture.
  void send(AVCodecContext* c) {
    int r = avcodec_send_packet(c, pkt_);
    while (r == AVERROR(EAGAIN) && !stopping()) {
      receive(c);
      r = avcodec_send_packet(c, pkt_);
    }
    if (r >= 0) receive(c);
  }

  void drain(AVCodecContext* c) {
    avcodec_send_packet(c, nullptr);
    receive(c);
  }

  void receive(AVCodecContext* c) {
    while (avcodec_receive_frame(c, frame_) >= 0) {
      if (c == vctx_) on_video();
      else on_audio();
      av_frame_unref(frame_);
      if (stopping()) return;
    }
  }

  double seconds_of(const AVFrame* f, int stream) const {
    const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (pts == AV_NOPTS_VALUE) return -1;
    double t = static_cast<double>(pts) * av_q2d(fmt_->streams[stream]->time_base);
    if (fmt_->start_time != AV_NOPTS_VALUE) t -= static_cast<double>(fmt_->start_time) / AV_TIME_BASE;
    return std::max(0.0, t);
  }

  void on_video() {
    const int w = frame_->width, h = frame_->height;
    if (std::string why; !picture_size_allowed(w, h, &why)) {
      broken_ = true;
      fail(path_ + ": video frames: " + why);
      return;
    }
    sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(frame_->format), w, h, AV_PIX_FMT_RGBA,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return;
    auto pic = picture_for(w, h);
    // Our pictures keep the bottom row first: write the rows upwards.
    uint8_t* dst[4] = {pic->rgba.data() + static_cast<size_t>(h - 1) * w * 4, nullptr, nullptr, nullptr};
    int stride[4] = {-w * 4, 0, 0, 0};
    sws_scale(sws_, frame_->data, frame_->linesize, 0, h, dst, stride);
    double t = seconds_of(frame_, vstream_);
    if (t < 0) t = last_video_t_ + 1.0 / 30;
    last_video_t_ = t;
    ++frames_;
    const size_t bytes = pic->rgba.size();
    std::unique_lock lk(s_->m);
    const auto room = [&] {
      return s_->video.empty() || (s_->video.size() < kVideoQueue && s_->video_bytes + bytes <= kVideoQueueBytes);
    };
    // The main thread clears the flag when it takes a frame; it is raised again while the room
    // is still short, so a deterministic main thread never waits for a decoder that waits for it.
    s_->cv.wait(lk, [&] {
      if (s_->stop || room()) return true;
      if (!s_->waiting_room) {
        s_->waiting_room = true;
        s_->cv.notify_all();
      }
      return false;
    });
    s_->waiting_room = false;
    if (s_->stop) return;
    s_->video_bytes += bytes;
    s_->video.push_back({offset_ + t, std::move(pic)});
    s_->opened = true;
    s_->cv.notify_all();
  }

  // A picture to decode into: one shown and let go when there is one, so a playing clip
  // allocates nothing per frame (nor clears memory it is about to fill).
  std::shared_ptr<Picture> picture_for(int w, int h) {
    std::shared_ptr<Picture> pic;
    {
      std::lock_guard lk(s_->m);
      if (!s_->spare.empty()) {
        pic = std::move(s_->spare.back());
        s_->spare.pop_back();
      }
      if (!pic || pic->rgba.capacity() < static_cast<size_t>(w) * h * 4) ++s_->pictures_made;
    }
    if (!pic) pic = std::make_shared<Picture>();
    pic->width = w;
    pic->height = h;
    pic->rgba.resize(static_cast<size_t>(w) * h * 4);
    return pic;
  }

  void on_audio() {
    const int out_max = swr_get_out_samples(swr_, frame_->nb_samples);
    if (out_max <= 0) return;
    std::vector<int16_t> out(static_cast<size_t>(out_max) * 2);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int got =
        swr_convert(swr_, dst, out_max, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
    if (got <= 0) return;
    out.resize(static_cast<size_t>(got) * 2);
    const double t = seconds_of(frame_, astream_);
    std::unique_lock lk(s_->m);
    const double at = t < 0 ? s_->audio_end : offset_ + t;
    s_->cv.wait(lk, [&] { return s_->stop || s_->audio.empty() || s_->audio_end - s_->audio.front().t < kAudioAhead; });
    if (s_->stop) return;
    s_->audio_end = at + static_cast<double>(got) / kAudioRate;
    s_->audio.push_back({at, std::move(out)});
  }

  void close() {
    sws_freeContext(sws_);
    swr_free(&swr_);
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&vctx_);
    avcodec_free_context(&actx_);
    if (fmt_) avformat_close_input(&fmt_);
    if (avio_) {
      av_freep(&avio_->buffer);
      avio_context_free(&avio_);
    }
    if (rw_) SDL_RWclose(rw_);
  }

  std::string path_;
  std::shared_ptr<Shared> s_;
  SDL_RWops* rw_ = nullptr;
  AVIOContext* avio_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* vctx_ = nullptr;
  AVCodecContext* actx_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* pkt_ = nullptr;
  int vstream_ = -1, astream_ = -1;
  double offset_ = 0;
  double last_video_t_ = 0;
  uint64_t frames_ = 0;   // pictures decoded since the file was opened
  bool broken_ = false;   // the stream cannot go on (a frame too big)
};

class FfmpegPlayer : public VideoPlayer {
 public:
  explicit FfmpegPlayer(const FfmpegVideoOptions& o) : opt_(o) {}
  ~FfmpegPlayer() override { stop_thread(); }

  void prepare(const std::string& clip) override {
    stop_thread();
    s_ = std::make_shared<Shared>();
    s_->looping = looping_;
    clock_ = length_ = 0;
    playing_ = prepared_ = false;
    sound_pos_.reset();
    current_.reset();
    have_frame_ = false;
    ++version_;
    error_.clear();
    const std::string path = find(clip);
    if (path.empty()) {
      s_->failed = true;
      error_ = "no clip named \"" + clip + "\"";
      if (opt_.log) opt_.log("video: " + error_);
      return;
    }
    thread_ = std::thread([path, shared = s_] { Decoder(path, shared).run(); });
  }

  bool prepared() const override { return prepared_; }
  bool failed() const override {
    if (!s_) return false;
    std::lock_guard lk(s_->m);
    return s_->failed;
  }
  const std::string& error() const override { return error_; }

  void play() override {
    if (s_ && !failed()) playing_ = true;
  }
  void pause() override { playing_ = false; }
  bool playing() const override { return playing_; }
  void set_looping(bool on) override {
    looping_ = on;
    if (s_) {
      std::lock_guard lk(s_->m);
      s_->looping = on;
    }
  }
  void set_audio_output(AudioOutput* out) override { out_ = dynamic_cast<SdlAudioOutput*>(out); }

  double time() const override {
    if (length_ <= 0) return clock_;
    return looping_ ? std::fmod(clock_, length_) : std::min(clock_, length_);
  }
  double length() const override { return prepared_ ? length_ : 0; }

  void update(double dt) override {
    if (!s_) return;
    std::unique_lock lk(s_->m);
    // Headless: a clip is ready (or known to be broken) in the frame after it was asked for.
    if (opt_.deterministic && !prepared_)
      s_->cv.wait_for(lk, kDeterministicWait, [&] { return s_->opened || s_->failed; });
    if (s_->failed) {
      playing_ = false;
      if (error_.empty()) {
        error_ = s_->error;
        if (opt_.log) opt_.log("video: " + error_);
      }
    }
    if (!prepared_ && s_->opened && !s_->failed) {
      prepared_ = true;
      length_ = s_->length;
    }
    if (!prepared_) return;
    if (playing_ && dt > 0) {
      clock_ += dt;
      if (!looping_ && length_ > 0 && clock_ >= length_) {
        clock_ = length_;
        playing_ = false;
      }
    }
    // Headless: wait until the decoder has reached the clock, so every run shows the same frames.
    if (opt_.deterministic)
      s_->cv.wait_for(lk, kDeterministicWait, [&] {
        return s_->eof || s_->failed || s_->stop || s_->waiting_room ||
               (!s_->video.empty() && s_->video.back().t > clock_);
      });
    bool changed = false;
    if (!have_frame_ && !s_->video.empty()) {
      show_next();
      changed = true;
    }
    while (!s_->video.empty() && s_->video.front().t <= clock_ + 1e-6) {
      show_next();
      changed = true;
    }
    // Sound for the time that passed, a little ahead of the picture; dropped while paused.
    bool took_audio = false;
    while (!s_->audio.empty() && s_->audio.front().t <= clock_ + kAudioLead) {
      AudioChunk c = std::move(s_->audio.front());
      s_->audio.pop_front();
      took_audio = true;
      give_sound(c);
    }
    if (changed) ++version_;
    if (changed || took_audio) s_->cv.notify_all();
  }

  std::shared_ptr<const Picture> frame() const override { return current_; }
  uint64_t frame_version() const override { return version_; }
  double audio_drift() const override { return drift_; }

  // The frame's buffer goes to the live picture, and the live picture's spare comes back to be
  // decoded into: nothing is copied or allocated once both have buffers of the clip's size.
  bool show_in(std::shared_ptr<LivePicture>& live, uint64_t& shown) override {
    if (version_ == shown) return false;
    if (!current_ || current_.use_count() > 1) return VideoPlayer::show_in(live, shown);  // someone else holds it
    shown = version_;
    if (!current_->valid() || current_->empty()) return false;
    if (!live || live->width() != current_->width || live->height() != current_->height)
      live = std::make_shared<LivePicture>(current_->width, current_->height);
    if (!live->post(std::move(current_->rgba))) return false;
    current_->rgba = live->recycle();
    std::lock_guard lk(s_->m);
    let_go(std::move(current_));
    return true;
  }
  uint64_t frame_buffers_made() const override {
    if (!s_) return 0;
    std::lock_guard lk(s_->m);
    return s_->pictures_made;
  }

 private:
  // Under the shared lock: the next decoded frame becomes the one shown.
  void show_next() {
    let_go(std::move(current_));
    current_ = std::move(s_->video.front().picture);
    s_->video_bytes -= current_ ? current_->rgba.size() : 0;
    s_->video.pop_front();
    s_->waiting_room = false;
    have_frame_ = true;
  }

  // A frame no one else holds goes back to the decoder to be filled again. The caller holds
  // the shared lock.
  void let_go(std::shared_ptr<Picture> pic) {
    if (pic && pic.use_count() == 1 && s_->spare.size() < kSparePictures) s_->spare.push_back(std::move(pic));
  }

  // Keeps the sound on the picture's timeline: a gap (a loop's seam, a lost packet) becomes
  // silence, an overlap is cut, so the drift never adds up over a long run.
  void give_sound(AudioChunk& c) {
    if (!out_ || !playing_ || !out_->playing()) {
      sound_pos_.reset();
      return;
    }
    const size_t frames = c.samples.size() / 2;
    if (!sound_pos_) sound_pos_ = c.t;
    const double gap = c.t - *sound_pos_;
    size_t skip = 0;
    if (gap > 0.5 || gap < -0.5) {
      sound_pos_ = c.t;  // too far off to mend: start again from here
    } else if (gap > 1.0 / kAudioRate) {
      const std::vector<int16_t> silence(static_cast<size_t>(gap * kAudioRate) * 2, 0);
      out_->push(silence.data(), silence.size() / 2, kAudioRate);
      *sound_pos_ += static_cast<double>(silence.size() / 2) / kAudioRate;
    } else if (gap < -1.0 / kAudioRate) {
      skip = std::min(frames, static_cast<size_t>(-gap * kAudioRate));
      *sound_pos_ += static_cast<double>(skip) / kAudioRate;
    }
    out_->push(c.samples.data() + skip * 2, frames - skip, kAudioRate);
    *sound_pos_ += static_cast<double>(frames - skip) / kAudioRate;
    drift_ = *sound_pos_ - (c.t + static_cast<double>(frames) / kAudioRate);
  }

  std::string find(const std::string& clip) const {
    if (clip.empty() || clip.find("..") != std::string::npos || clip.front() == '/') return {};
    for (const auto& folder : opt_.folders)
      for (const auto& ext : opt_.extensions) {
        const std::string p = folder + "/" + clip + ext;
        if (SDL_RWops* rw = SDL_RWFromFile(p.c_str(), "rb")) {
          SDL_RWclose(rw);
          return p;
        }
      }
    return {};
  }

  void stop_thread() {
    if (s_) {
      std::lock_guard lk(s_->m);
      s_->stop = true;
      s_->cv.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  FfmpegVideoOptions opt_;
  std::shared_ptr<Shared> s_;
  std::thread thread_;
  SdlAudioOutput* out_ = nullptr;
  std::shared_ptr<Picture> current_;
  bool have_frame_ = false;  // one was shown since the clip was prepared
  uint64_t version_ = 0;
  std::string error_;
  double clock_ = 0;
  double length_ = 0;
  std::optional<double> sound_pos_;  // the clock time the output's next sample belongs to
  double drift_ = 0;
  bool playing_ = false;
  bool prepared_ = false;
  bool looping_ = false;
};

class FfmpegVideo : public Video {
 public:
  explicit FfmpegVideo(FfmpegVideoOptions o) : opt_(std::move(o)) {}
  std::unique_ptr<VideoPlayer> make_player() override { return std::make_unique<FfmpegPlayer>(opt_); }
  std::unique_ptr<AudioOutput> make_audio_output() override {
    return std::make_unique<SdlAudioOutput>(opt_.audio_device, opt_.log);
  }

 private:
  FfmpegVideoOptions opt_;
};

}  // namespace

std::unique_ptr<Video> make_ffmpeg_video(FfmpegVideoOptions options) {
  av_log_set_level(AV_LOG_ERROR);
  return std::make_unique<FfmpegVideo>(std::move(options));
}

SdlAudioOutput::SdlAudioOutput(bool use_device, std::function<void(const std::string&)> log)
    : use_device_(use_device), log_(std::move(log)) {}

SdlAudioOutput::~SdlAudioOutput() {
  if (device_) SDL_CloseAudioDevice(device_);
}

void SdlAudioOutput::play() {
  playing_ = true;
  if (device_) SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioOutput::pause() {
  playing_ = false;
  if (device_) {
    SDL_PauseAudioDevice(device_, 1);
    SDL_ClearQueuedAudio(device_);
  }
}

bool SdlAudioOutput::open_device(int rate) {
  if (device_) return true;
  if (device_failed_ || !use_device_) return false;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    device_failed_ = true;
    if (log_) log_(std::string("video: no sound: ") + SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!device_) {
    device_failed_ = true;
    if (log_) log_(std::string("video: no sound: ") + SDL_GetError());
    return false;
  }
  SDL_PauseAudioDevice(device_, playing_ ? 0 : 1);
  return true;
}

void SdlAudioOutput::push(const int16_t* samples, size_t frames, int rate) {
  if (!playing_ || frames == 0) return;
  rate_ = rate;
  given_ += frames;
  if (open_device(rate)) SDL_QueueAudio(device_, samples, static_cast<Uint32>(frames * 2 * sizeof(int16_t)));
}

}  // namespace quillo
