/*
 * Plays movie and sound files, decoding them with FFmpeg, keeping the latest picture in memory and
 * sending the sound to an OpenAL source. A caller opens a handle, then for each frame waits until
 * bink_wait answers 0, decodes with bink_do_frame, copies the picture out and steps on with
 * bink_next_frame, which starts over after the last frame. Pacing comes from a steady clock less
 * the time spent paused, not from the sound. Sound needs bink_set_sound_system with a non-null
 * device, and a current OpenAL context, before the file is opened. The handle's state has no lock,
 * so calls on one handle must not overlap.
 */
#include "hwl/sound/bink.h"

#include <AL/al.h>
#include <AL/alc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/files/host_path.h"

namespace zv {

namespace {

using clock = std::chrono::steady_clock;

// Tested for null only, as the switch that lets bink_open make a voice. It is atomic because
// movies may be opened on other threads than the one that sets it.
std::atomic<void*> sound_system{nullptr};

// Frames of a file without video.
constexpr double audio_only_fps = 30.0;
// A file claiming more frames counts this many (a day at 24000 fps; no movie is that long).
constexpr uint32_t max_frames = 0x7FFFFFFF;
// 268,435,456 bytes. FFmpeg applies the limit to each single allocation, not to their sum, and for
// the whole process.
constexpr size_t max_block_bytes = size_t{256} << 20;
// Queued sound buffers kept before the oldest played ones are taken back.
constexpr int max_queued_buffers = 64;

}  // namespace

// Owns every FFmpeg and OpenAL object of one open file. All members start out empty, so deleting a
// state that was only half opened releases just what was made.
struct bink_state {
  AVFormatContext* format = nullptr;
  int video_index = -1;
  int audio_index = -1;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;        // scratch for decoding
  AVFrame* shown = nullptr;        // the last decoded video frame
  bool have_shown = false;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVChannelLayout resampled_layout{};  // what the resampler takes: layout, format and rate
  int resampled_format = -1;
  int resampled_rate = 0;
  int audio_rate = 0;
  double fps = audio_only_fps;
  // Moves on even when the sound is off or there is no voice, since it is what paces a file
  // without video.
  double audio_until = 0;          // seconds of sound decoded since the last wrap
  bool input_done = false;

  clock::time_point start;
  clock::duration paused_total{0};
  clock::time_point paused_at;
  bool paused = false;
  bool video_on = true;
  bool sound_on = true;

  ALuint voice = 0;                // 0: no sound output
  float gain = 1.0f;
  std::vector<int16_t> samples;

  ~bink_state() {
    if (voice != 0) {
      // A stopped voice has played every queued buffer; they go with it, not to the device's end.
      alSourceStop(voice);
      ALint queued = 0;
      alGetSourcei(voice, AL_BUFFERS_QUEUED, &queued);
      while (queued-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(voice, 1, &buffer);
        // Leaves the loop when a buffer cannot be taken back, so that no invalid name is deleted.
        if (alGetError() != AL_NO_ERROR) break;
        alDeleteBuffers(1, &buffer);
      }
      // Detaches whatever buffer is still set before the source goes.
      alSourcei(voice, AL_BUFFER, 0);
      alDeleteSources(1, &voice);
      alGetError();
    }
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_channel_layout_uninit(&resampled_layout);
    av_frame_free(&frame);
    av_frame_free(&shown);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
  }

  // Seconds of play time. While paused it stands still at paused_at; afterwards the pause is taken
  // off: started at 0, paused from 2 to 5, the clock reads 7 at second 10.
  double elapsed() const {
    const clock::time_point now = paused ? paused_at : clock::now();
    return std::chrono::duration<double>(now - start - paused_total).count();
  }

  // Takes back the buffers the voice has played.
  void reclaim() {
    // Played buffers stay on the voice until they are unqueued, so this has to run regularly or
    // they pile up towards max_queued_buffers.
    if (voice == 0) return;
    ALint processed = 0;
    alGetSourcei(voice, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(voice, 1, &buffer);
      alDeleteBuffers(1, &buffer);
    }
    alGetError();
  }

  // A resampler that takes this frame's sound into the voice's stereo: a decoder may change the
  // layout, format or rate from one frame to the next (a damaged file does), and a resampler set
  // for other channels would read planes the frame has not got. False drops the frame.
  bool resampler_for(const AVFrame* decoded) {
    const AVChannelLayout& layout = decoded->ch_layout;
    if (layout.nb_channels < 1 || layout.nb_channels > 8 || decoded->sample_rate < 1 ||
        decoded->sample_rate > 384000 || decoded->nb_samples <= 0 || decoded->extended_data == nullptr)
      return false;
    // The usual case: the frame matches the last one and the resampler is kept, along with the
    // samples it still holds.
    if (resampler != nullptr && decoded->format == resampled_format && decoded->sample_rate == resampled_rate &&
        av_channel_layout_compare(&layout, &resampled_layout) == 0)
      return true;
    swr_free(&resampler);
    av_channel_layout_uninit(&resampled_layout);
    // Forgets the old format first, so a failed rebuild cannot pass for a match later. The output
    // rate stays audio_rate, so the timing in queue_sound holds whatever rate the frame has.
    resampled_format = -1;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (av_channel_layout_copy(&resampled_layout, &layout) < 0 ||
        swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, audio_rate, &resampled_layout,
                            static_cast<AVSampleFormat>(decoded->format), decoded->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
      swr_free(&resampler);
      av_channel_layout_uninit(&resampled_layout);
      return false;
    }
    resampled_format = decoded->format;
    resampled_rate = decoded->sample_rate;
    return true;
  }

  void queue_sound(const AVFrame* decoded) {
    // Without a resampler, because opening or a rebuild failed, sound is dropped from then on and
    // the picture goes on alone.
    if (resampler == nullptr || !resampler_for(decoded)) return;
    // An upper bound that includes samples held back from earlier frames; swr_convert may give
    // fewer, so got is used from there on. The buffer holds two values per sample, left and right.
    const int out_count = swr_get_out_samples(resampler, decoded->nb_samples);
    if (out_count <= 0) return;
    samples.resize(static_cast<size_t>(out_count) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
    const int got = swr_convert(resampler, out, out_count,
                                const_cast<const uint8_t**>(decoded->extended_data), decoded->nb_samples);
    if (got <= 0) return;
    // Counted before the checks for voice and sound, so time moves on in silence too: 4800 samples
    // at 48000 Hz add 0.1 s.
    audio_until += static_cast<double>(got) / audio_rate;
    if (voice == 0 || !sound_on) return;
    reclaim();
    ALint queued = 0;
    alGetSourcei(voice, AL_BUFFERS_QUEUED, &queued);
    // With 64 buffers still waiting, this frame's sound is dropped rather than queued.
    if (queued >= max_queued_buffers) return;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // Four bytes per sample, two channels of 16 bits: 1024 samples make 4096 bytes. OpenAL copies
    // them, so the vector can be reused at once.
    alBufferData(buffer, AL_FORMAT_STEREO16, samples.data(), got * 4, audio_rate);
    alSourceQueueBuffers(voice, 1, &buffer);
    ALint state = 0;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    // A source stops by itself when its queue runs dry, so it is started again with the next
    // buffer, unless the movie is paused.
    if (state != AL_PLAYING && !paused) alSourcePlay(voice);
    alGetError();
  }

  // Feeds one packet to its decoder and drains what comes out; true when a video frame came out.
  bool decode(AVCodecContext* codec, const AVPacket* pkt) {
    // A null packet tells the decoder that the input has ended; whatever it returns, the frames it
    // still holds are drained below.
    if (avcodec_send_packet(codec, pkt) < 0 && pkt != nullptr) return false;
    bool got_video = false;
    while (avcodec_receive_frame(codec, frame) == 0) {
      if (codec == video) {
        // The old picture must be released before the move, which overwrites shown without freeing
        // it. If one packet gives several frames, the last one stays.
        av_frame_unref(shown);
        av_frame_move_ref(shown, frame);
        have_shown = true;
        got_video = true;
      } else {
        queue_sound(frame);
        av_frame_unref(frame);
      }
    }
    return got_video;
  }

  // Reads packets until the next video frame (or, without video, the sound up to `until` s).
  bool advance(double until) {
    // Sound packets met on the way to the next picture are decoded and queued, so the sound keeps
    // up without calls of its own. Packets of other streams are skipped.
    while (!input_done) {
      if (video == nullptr && audio_until >= until) return true;
      const int read = av_read_frame(format, packet);
      if (read < 0) {
        // End of file and a read error are treated alike: both decoders are drained, and nothing
        // more is read until rewind.
        input_done = true;
        bool got = false;
        if (video != nullptr) got = decode(video, nullptr);
        if (audio != nullptr) decode(audio, nullptr);
        return got || video == nullptr;
      }
      bool got = false;
      if (packet->stream_index == video_index && video != nullptr) got = decode(video, packet);
      else if (packet->stream_index == audio_index && audio != nullptr) decode(audio, packet);
      av_packet_unref(packet);
      if (got) return true;
    }
    return video == nullptr;
  }

  // Goes back to the start and restarts the clock. The decoders must be flushed, since a drained
  // one takes no more packets before that. The last picture stays in shown until a new one is
  // decoded.
  void rewind() {
    av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD);
    if (video != nullptr) avcodec_flush_buffers(video);
    if (audio != nullptr) avcodec_flush_buffers(audio);
    input_done = false;
    audio_until = 0;
    start = clock::now();
    paused_total = clock::duration{0};
    // A paused movie stays paused, with its clock at 0.
    if (paused) paused_at = start;
  }
};

namespace {

// Returns an opened decoder that the caller owns, or null when the codec is unknown or will not
// open.
AVCodecContext* open_decoder(AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return nullptr;
  if (avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
      avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

}  // namespace

void bink_set_sound_system(void* device) { sound_system.store(device); }

// Null comes back for an empty path, a file that cannot be read, or one with neither a picture nor
// a sound stream to decode. If only one of the two can be decoded, the file plays with that one.
bink* bink_open(const char* path, uint32_t flags) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  av_log_set_level(AV_LOG_QUIET);
  // No single block of a movie comes near this; a file whose sizes claim more is refused by the
  // decoders instead of taking the memory.
  av_max_alloc(max_block_bytes);
  const std::string file(host_path(path).c_str());
  auto* state = new bink_state;
  // On failure avformat_open_input frees the context and sets the pointer to null, so the delete
  // below finds nothing to close twice.
  if (avformat_open_input(&state->format, file.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(state->format, nullptr) < 0) {
    delete state;
    return nullptr;
  }
  state->video_index = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  state->audio_index = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (state->video_index >= 0) state->video = open_decoder(state->format->streams[state->video_index]);
  if (state->audio_index >= 0) {
    // Sound beyond 8 channels or outside 1..384000 Hz is no sound this library plays.
    const AVCodecParameters* p = state->format->streams[state->audio_index]->codecpar;
    if (p->ch_layout.nb_channels >= 1 && p->ch_layout.nb_channels <= 8 && p->sample_rate >= 1 &&
        p->sample_rate <= 384000)
      state->audio = open_decoder(state->format->streams[state->audio_index]);
  }
  if (state->video == nullptr && state->audio == nullptr) {
    delete state;
    return nullptr;
  }
  state->packet = av_packet_alloc();
  state->frame = av_frame_alloc();
  state->shown = av_frame_alloc();

  auto* handle = new bink;
  handle->state = state;
  // The container's duration is in millionths of a second: 2,500,000 gives 2.5.
  double seconds = state->format->duration > 0
                       ? static_cast<double>(state->format->duration) / AV_TIME_BASE : 0.0;
  if (state->video != nullptr) {
    AVStream* stream = state->format->streams[state->video_index];
    // The average rate is preferred, the stream's base rate is the fallback, and with neither the
    // default of 30 stays. A rate of 30000/1001 gives about 29.97.
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) state->fps = av_q2d(rate);
    handle->width = static_cast<uint32_t>(state->video->width);
    handle->height = static_cast<uint32_t>(state->video->height);
    if (stream->nb_frames > 0) handle->frames = static_cast<uint32_t>(std::min<int64_t>(stream->nb_frames, max_frames));
    if (stream->duration > 0 && handle->frames == 0)
      seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  }
  // With no frame count in the file it is worked out from the length: 2.5 s at 30 fps is 75.5 with
  // the rounding half, so 75. It is at least 1, even when no duration is known.
  if (handle->frames == 0) {
    const double counted = seconds * state->fps + 0.5;
    handle->frames = counted >= max_frames ? max_frames : static_cast<uint32_t>(std::max(1.0, counted));
  }

  if (state->audio != nullptr) {
    state->audio_rate = state->audio->sample_rate > 0 ? state->audio->sample_rate : 44100;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // Made here from the stream's stated format; frames that differ get a new one in
    // resampler_for. A failure costs only the sound, not the movie.
    if (swr_alloc_set_opts2(&state->resampler, &stereo, AV_SAMPLE_FMT_S16, state->audio_rate,
                            &state->audio->ch_layout, state->audio->sample_fmt,
                            state->audio->sample_rate, 0, nullptr) < 0 ||
        swr_init(state->resampler) < 0 ||
        av_channel_layout_copy(&state->resampled_layout, &state->audio->ch_layout) < 0) {
      swr_free(&state->resampler);
    } else {
      state->resampled_format = state->audio->sample_fmt;
      state->resampled_rate = state->audio->sample_rate;
    }
    if (sound_system.load() != nullptr && alcGetCurrentContext() != nullptr) {
      // Clears an older error, so the check below speaks of alGenSources alone. Without a voice
      // the file is decoded in silence.
      alGetError();
      alGenSources(1, &state->voice);
      if (alGetError() != AL_NO_ERROR) {
        state->voice = 0;
      } else {
        // Fixed to the listener at distance 0 and without falloff, so the listener's movement does
        // not change how the movie sounds.
        alSourcei(state->voice, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(state->voice, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(state->voice, AL_ROLLOFF_FACTOR, 0.0f);
        alGetError();
      }
    }
  }
  // Set last, so the time spent probing the file does not count as play time.
  state->start = clock::now();
  return handle;
}

void bink_close(bink* handle) {
  if (handle == nullptr) return;
  delete handle->state;
  delete handle;
}

// Stopping marks every queued buffer as played, so the next reclaim takes them back. Once the
// sound is on again, the next decoded frame restarts the voice.
void bink_set_sound_on_off(bink* handle, int on) {
  if (handle == nullptr) return;
  handle->state->sound_on = on != 0;
  if (!on && handle->state->voice != 0) alSourceStop(handle->state->voice);
}

void bink_set_video_on_off(bink* handle, int on) {
  if (handle != nullptr) handle->state->video_on = on != 0;
}

// 32768 is full gain: 16384 gives 0.5 and 40000 is held to 1.0. The handle keeps the value as it
// was asked for, before clamping.
void bink_set_volume(bink* handle, uint32_t track, int32_t volume) {
  if (handle == nullptr) return;
  ++handle->volume_calls;
  handle->last_volume = volume;
  bink_state& s = *handle->state;
  s.gain = static_cast<float>(std::clamp(volume, 0, 32768)) / 32768.0f;
  if (s.voice != 0) {
    alSourcef(s.voice, AL_GAIN, s.gain);
    alGetError();
  }
}

// Pauses do not nest: a second pause returns early, which keeps paused_at at the first one, and a
// single unpause ends it. The call counters go up either way.
void bink_pause(bink* handle, int pause) {
  if (handle == nullptr) return;
  bink_state& s = *handle->state;
  if (pause) {
    ++handle->pause_on_calls;
    if (s.paused) return;
    s.paused = true;
    s.paused_at = clock::now();
    if (s.voice != 0) alSourcePause(s.voice);
  } else {
    ++handle->pause_off_calls;
    if (!s.paused) return;
    s.paused_total += clock::now() - s.paused_at;
    s.paused = false;
    if (s.voice != 0) {
      ALint queued = 0;
      alGetSourcei(s.voice, AL_BUFFERS_QUEUED, &queued);
      // With nothing queued there is nothing to play; queue_sound starts the voice with the next
      // buffer.
      if (queued > 0) alSourcePlay(s.voice);
    }
  }
  alGetError();
}

// Answers 0 when the current frame is due and 1 when the caller should wait, as it does while
// paused. Frame n is due at (n - 1) / fps: frame 31 at 30 fps comes at 1.0 s.
int bink_wait(bink* handle) {
  if (handle == nullptr) return 1;
  const bink_state& s = *handle->state;
  if (s.paused) return 1;
  return s.elapsed() >= (handle->frame_num - 1) / s.fps ? 0 : 1;
}

// Decodes the next picture, or for a file without video the sound up to the end of this frame:
// frame 3 at 30 fps asks for 0.1 s. It does not check the clock itself. At the end of the input it
// still answers 0 and the last picture stays.
int bink_do_frame(bink* handle) {
  if (handle == nullptr) return -1;
  bink_state& s = *handle->state;
  s.reclaim();
  s.advance(handle->frame_num / s.fps);
  ++handle->frames_decoded;
  return 0;
}

// After the last frame the number returns to 1 and the file is rewound, so a movie loops until the
// caller stops it: with 75 frames, 75 is followed by 1.
void bink_next_frame(bink* handle) {
  if (handle == nullptr) return;
  if (handle->frame_num >= handle->frames) {
    handle->frame_num = 1;
    handle->state->rewind();
  } else {
    ++handle->frame_num;
  }
}

// Writes the latest picture with its top left corner at x, y and cuts off what falls outside; y
// may be negative. When there is no picture yet, or video is off, the destination is left
// untouched.
void bink_copy_to_buffer(bink* handle, void* dest, int pitch, uint32_t height, uint32_t x,
                         int32_t y, uint32_t format) {
  if (handle == nullptr || dest == nullptr || pitch <= 0) return;
  bink_state& s = *handle->state;
  if (!s.have_shown || !s.video_on) return;
  AVFrame* f = s.shown;
  AVPixelFormat out_format;
  int bytes_per_pixel;
  switch (format) {
    case BINK_COPY_24: out_format = AV_PIX_FMT_BGR24; bytes_per_pixel = 3; break;
    case BINK_COPY_32: out_format = AV_PIX_FMT_BGR0; bytes_per_pixel = 4; break;
    case BINK_COPY_32_ALPHA: out_format = AV_PIX_FMT_BGRA; bytes_per_pixel = 4; break;
    case BINK_COPY_5551:
    case BINK_COPY_555: out_format = AV_PIX_FMT_RGB555LE; bytes_per_pixel = 2; break;
    default: out_format = AV_PIX_FMT_RGB565LE; bytes_per_pixel = 2; break;
  }
  // The image width comes from the pitch alone: 2560 bytes at 4 per pixel are 640 columns, padding
  // included.
  const int image_width = pitch / bytes_per_pixel;
  // The frame's rows that land inside the image.
  const int64_t first_row = std::max<int64_t>(0, -static_cast<int64_t>(y));
  const int64_t last_row = std::min<int64_t>(f->height, static_cast<int64_t>(height) - y);
  // An x at or past the right edge gives no columns; the 64-bit arithmetic keeps the difference
  // from wrapping, as x is unsigned.
  const int columns = std::min<int64_t>(f->width, static_cast<int64_t>(image_width) - x) > 0
                          ? static_cast<int>(std::min<int64_t>(f->width, image_width - static_cast<int64_t>(x)))
                          : 0;
  if (last_row <= first_row || columns <= 0) return;
  // Whole-frame conversion into a scratch image, then the visible part row by row.
  s.scaler = sws_getCachedContext(s.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                  f->width, f->height, out_format, SWS_POINT, nullptr, nullptr, nullptr);
  if (s.scaler == nullptr) return;
  const int row_bytes = f->width * bytes_per_pixel;
  std::vector<uint8_t> scratch(static_cast<size_t>(row_bytes) * f->height + 64);
  uint8_t* planes[4] = {scratch.data(), nullptr, nullptr, nullptr};
  int strides[4] = {row_bytes, 0, 0, 0};
  sws_scale(s.scaler, f->data, f->linesize, 0, f->height, planes, strides);
  auto* out = static_cast<uint8_t*>(dest);
  for (int64_t row = first_row; row < last_row; ++row) {
    // row + y cannot be negative, because first_row is at least -y.
    uint8_t* to = out + (row + y) * pitch + static_cast<int64_t>(x) * bytes_per_pixel;
    const uint8_t* from = scratch.data() + row * row_bytes;
    std::memcpy(to, from, static_cast<size_t>(columns) * bytes_per_pixel);
    if (format == BINK_COPY_5551) {
      // The 555 format leaves the top bit of each pixel unused; it sits in the second byte, as the
      // pixels are little-endian. Setting it makes every pixel opaque in 5551.
      for (int c = 0; c < columns; ++c) to[2 * c + 1] |= 0x80;
    }
  }
}

// Lets a caller give back played buffers between frames without decoding anything.
void bink_service(bink* handle) {
  if (handle != nullptr) handle->state->reclaim();
}

}  // namespace zv
