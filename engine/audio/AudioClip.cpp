/*
 * Builds clips of 16-bit samples at one shared rate, either by evaluating a function of time or by
 * converting a WAV file. Tone and NoiseBurst only supply the function; Synthesize samples, clamps
 * and scales it. Load hands back a clip even when reading or converting fails, so callers get a
 * flagged silent clip instead of null.
 */
#include "engine/audio/AudioClip.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/math/Mathf.h"

namespace Korvane::Engine {

// Any channel count other than 2 is treated as mono.
AudioClip::AudioClip(std::string name, int channels, std::vector<std::int16_t> samples)
    : name_(std::move(name)), channels_(channels == 2 ? 2 : 1), samples_(std::move(samples)) {
    // Drops a trailing half frame so that stereo samples stay in pairs: 7 samples become 6.
    samples_.resize(samples_.size() - samples_.size() % static_cast<std::size_t>(channels_));
}

std::shared_ptr<AudioClip> AudioClip::Synthesize(std::string name, float seconds,
                                                 const std::function<float(float t)>& generator) {
    // A negative length gives an empty clip, and a fraction of a frame is cut off; 0.5 s gives
    // 22050 frames.
    const int frames = static_cast<int>(std::max(seconds, 0.f) * kFrequency);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const float v = std::clamp(generator(static_cast<float>(i) / kFrequency), -1.f, 1.f);
        // Scaling by 32767 keeps +1 within 16 bits, so -1 maps to -32767 and the lowest value,
        // -32768, is not produced.
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(v * 32767.f));
    }
    return std::make_shared<AudioClip>(std::move(name), 1, std::move(samples));
}

std::shared_ptr<AudioClip> AudioClip::Tone(std::string name, float hertz, float seconds, float loudness) {
    // The floor keeps the fade below from dividing by zero; the clip itself still uses the
    // unchanged length.
    const float length = std::max(seconds, 1e-3f);
    return Synthesize(std::move(name), seconds, [=](float t) {
        return loudness * (1.f - t / length) * std::sin(2.f * Mathf::PI * hertz * t);
    });
}

std::shared_ptr<AudioClip> AudioClip::NoiseBurst(std::string name, float seconds, float decay, float loudness,
                                                 std::uint32_t seed) {
    // Zero would stay zero through every xorshift step, so it is replaced by 1. The lambda keeps
    // its own copy of the state, which makes equal seeds give equal noise.
    std::uint32_t state = seed ? seed : 1;
    return Synthesize(std::move(name), seconds, [=](float t) mutable {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits divided by 2^23 lie in [0, 2), so subtracting 1 gives [-1, 1).
        const float white = static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.f;
        return loudness * std::exp(-std::max(decay, 0.f) * t) * white;
    });
}

std::shared_ptr<AudioClip> AudioClip::Silence(std::string name, float seconds) {
    return std::make_shared<AudioClip>(
        std::move(name), 1, std::vector<std::int16_t>(static_cast<std::size_t>(std::max(seconds, 0.f) * kFrequency)));
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::filesystem::path& file) {
    auto fail = [&](const std::string& why) {
        Log::Error("Missing sound " + file.string() + " (" + why + "); playing silence instead");
        auto clip = Silence(file.filename().string(), 0.1f);
        // The placeholder is named after the file with its extension, whereas a loaded clip uses
        // the stem: "shot.wav" against "shot".
        clip->placeholder_ = true;
        return clip;
    };
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(file.string().c_str(), &spec, &buffer, &length)) return fail(SDL_GetError());
    // Files with more than two channels are mixed down to stereo.
    const int channels = spec.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, static_cast<Uint8>(channels),
                          kFrequency) < 0) {
        SDL_FreeWAV(buffer);
        return fail(SDL_GetError());
    }
    // SDL converts in place and may need up to len_mult times the input size on the way, so the
    // buffer is sized for that.
    std::vector<Uint8> work(static_cast<std::size_t>(length) * static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
    std::memcpy(work.data(), buffer, length);
    SDL_FreeWAV(buffer);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return fail(SDL_GetError());
    // len_cvt is only meaningful after a conversion; a file already in the right format keeps its
    // own length.
    const std::size_t bytes = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : length;
    std::vector<std::int16_t> samples(bytes / sizeof(std::int16_t));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(std::int16_t));
    return std::make_shared<AudioClip>(file.stem().string(), channels, std::move(samples));
}

std::shared_ptr<AudioClip> AudioClip::LoadAsset(const std::string& relativePath) {
    return Load(Resources::AssetsRoot() / relativePath);
}

}  // namespace Korvane::Engine
