#include "platform/video/ffmpeg_decoder.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace quillo::ffmpeg {

namespace {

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

}  // namespace

void decode(const std::string& path, std::shared_ptr<Shared> s) { Decoder(path, std::move(s)).run(); }

}  // namespace quillo::ffmpeg
