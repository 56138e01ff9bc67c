/*
 * Plays sample data through OpenAL and hides its objects behind plain voice numbers. open() must
 * succeed before a voice can be made; a voice is then an OpenAL source whose attached buffer is
 * found again through the source itself, so no list of voices is kept. Most operations clear
 * OpenAL's error state, make their calls and let check() turn the result into a bool, storing a
 * failure for last_error(). With the loopback device, sound moves on only as render() pulls
 * frames.
 */
#include "hwl/sound/aud_output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>

namespace zv {

// Amplitude takes 20 per decibel and the input is in hundredths, hence 2000. So 0 gives 1.0, -2000
// gives 0.1 and -10000 gives 0.00001.
float aud_gain_of_hundredths_db(int hundredths_db) {
  return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

// Any device already open is closed first, which ends its voices. device_ and context_ are stored
// only once the context is current, so is_open() is never true for a half-made device.
bool aud_output::open(const aud_output_options& options) {
  close();
  if (options.kind == aud_output_options::device_kind::none) return false;
  ALCdevice* device = nullptr;
  channels_ = 2;
  if (options.kind == aud_output_options::device_kind::loopback) {
    // Loopback is an OpenAL extension, so its entry point has to be looked up at run time and may
    // be absent.
    auto open_loopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (open_loopback == nullptr) return false;
    device = open_loopback(nullptr);
    channels_ = options.loopback_channels == 1 ? 1 : 2;
    frequency_ = options.loopback_frequency > 0 ? options.loopback_frequency : 44100;
    loopback_ = true;
  } else {
    device = alcOpenDevice(nullptr);
    frequency_ = 44100;
    loopback_ = false;
  }
  if (device == nullptr) return false;
  // A loopback context must be told its sample layout, because no hardware supplies one. HRTF is
  // off in both lists, which keeps that filter out of the samples.
  const ALCint attributes[] = {
      ALC_FREQUENCY, frequency_,
      ALC_FORMAT_CHANNELS_SOFT, channels_ == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
      ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
      ALC_HRTF_SOFT, ALC_FALSE,
      0};
  const ALCint system_attributes[] = {ALC_FREQUENCY, 44100, ALC_HRTF_SOFT, ALC_FALSE, 0};
  ALCcontext* context = alcCreateContext(device, loopback_ ? attributes : system_attributes);
  if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
  }
  device_ = device;
  context_ = context;
  alDistanceModel(AL_NONE);
  // Drops any error left by the set-up so the first voice call does not report it.
  alGetError();
  return true;
}

// The context is released as current before it is destroyed, and destroyed before its device
// closes. A second call does nothing.
void aud_output::close() {
  if (device_ == nullptr) return;
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
  device_ = nullptr;
  context_ = nullptr;
}

// alGetError() also clears the error, so callers empty it beforehand or they would be blamed for
// an older one. A success leaves last_error_ as it was.
bool aud_output::check(const char* what) {
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return true;
  last_error_ = error;
  return false;
}

uint32_t aud_output::make_voice(const aud_pcm_format& format, const void* data, uint32_t bytes) {
  if (device_ == nullptr) return 0;
  ALenum al_format;
  if (format.channels == 1 && format.bits == 8) al_format = AL_FORMAT_MONO8;
  else if (format.channels == 1 && format.bits == 16) al_format = AL_FORMAT_MONO16;
  else if (format.channels == 2 && format.bits == 8) al_format = AL_FORMAT_STEREO8;
  else if (format.channels == 2 && format.bits == 16) al_format = AL_FORMAT_STEREO16;
  else {
    last_error_ = AL_INVALID_VALUE;
    return 0;
  }
  if (format.samples_per_second <= 0) {
    last_error_ = AL_INVALID_VALUE;
    return 0;
  }
  // Whole frames only: OpenAL refuses a size that is not a multiple of the frame size.
  const uint32_t frame = static_cast<uint32_t>(format.channels * format.bits / 8);
  // For 16-bit stereo a frame is 4 bytes, so 4103 bytes become 4100.
  bytes -= bytes % frame;
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (!check("alGenBuffers")) return 0;
  alBufferData(buffer, al_format, data, static_cast<ALsizei>(bytes), format.samples_per_second);
  // From here on each failure releases what was made before it, so a return of 0 leaves no source
  // or buffer behind.
  if (!check("alBufferData")) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  ALuint source = 0;
  alGenSources(1, &source);
  if (!check("alGenSources")) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  if (!check("alSourcei")) {
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  return source;
}

// The buffer's name is read before the source goes, as nothing else records it. The source is
// deleted first because OpenAL refuses to delete a buffer still attached to one.
void aud_output::destroy_voice(uint32_t voice) {
  if (voice == 0 || device_ == nullptr) return;
  ALint buffer = 0;
  alGetSourcei(voice, AL_BUFFER, &buffer);
  alSourceStop(voice);
  alDeleteSources(1, &voice);
  const ALuint b = static_cast<ALuint>(buffer);
  if (b != 0) alDeleteBuffers(1, &b);
  alGetError();
}

// The loop flag is updated even on a voice already playing. The state test matters because
// alSourcePlay would send a playing source back to its start.
bool aud_output::play(uint32_t voice, bool loop) {
  alGetError();
  alSourcei(voice, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  ALint state = 0;
  alGetSourcei(voice, AL_SOURCE_STATE, &state);
  // Play on a playing voice goes on where it is, as a started buffer would.
  if (state != AL_PLAYING) alSourcePlay(voice);
  return check("alSourcePlay");
}

bool aud_output::stop(uint32_t voice) {
  alGetError();
  alSourceStop(voice);
  return check("alSourceStop");
}

bool aud_output::pause(uint32_t voice) {
  alGetError();
  alSourcePause(voice);
  return check("alSourcePause");
}

// Without the state test, a stopped or never started voice would begin from its first sample.
bool aud_output::resume(uint32_t voice) {
  alGetError();
  ALint state = 0;
  alGetSourcei(voice, AL_SOURCE_STATE, &state);
  if (state == AL_PAUSED) alSourcePlay(voice);
  return check("alSourcePlay");
}

// A paused voice answers false, so callers that pause must remember it themselves.
bool aud_output::is_playing(uint32_t voice) const {
  ALint state = 0;
  alGetSourcei(voice, AL_SOURCE_STATE, &state);
  alGetError();
  return state == AL_PLAYING;
}

bool aud_output::set_volume(uint32_t voice, int hundredths_db) {
  alGetError();
  alSourcef(voice, AL_GAIN, aud_gain_of_hundredths_db(hundredths_db));
  return check("alSourcef");
}

// The rate is set as a pitch ratio: 22050 Hz on a 44100 Hz source gives 0.5, half speed and an
// octave down. An unknown source rate leaves the voice unchanged and counts as success.
bool aud_output::set_frequency(uint32_t voice, int hz, int source_rate) {
  alGetError();
  if (source_rate <= 0) return true;
  alSourcef(voice, AL_PITCH, static_cast<float>(hz) / static_cast<float>(source_rate));
  return check("alSourcef");
}

// out must have room for frames x channels() floats. On an early return it is not written at all.
void aud_output::render(float* out, int frames) {
  if (device_ == nullptr || !loopback_ || frames <= 0) return;
  static auto render_samples =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (render_samples != nullptr) render_samples(static_cast<ALCdevice*>(device_), out, frames);
}

}  // namespace zv
