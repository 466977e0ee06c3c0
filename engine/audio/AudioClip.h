#pragma once
// A sound: 16-bit samples at the mixer's rate, mono or stereo, synthesised at start-up or read from a
// WAV file under assets/sounds/.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Korvane::Engine {

namespace AudioInternal {
struct ClipHandle;
}

class AudioClip {
public:
    static constexpr int kFrequency = 44100;  // samples a second of every clip

    AudioClip(std::string name, int channels, std::vector<std::int16_t> samples);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }  // 1 or 2
    // Interleaved when stereo.
    const std::vector<std::int16_t>& samples() const { return samples_; }
    int frameCount() const { return static_cast<int>(samples_.size()) / channels_; }
    float length() const { return static_cast<float>(frameCount()) / kFrequency; }  // seconds
    // The silence that stands in for a sound file that could not be read.
    bool isPlaceholder() const { return placeholder_; }

    // A mono clip of `seconds` whose samples come from generator(t) in [-1, 1], t in seconds.
    static std::shared_ptr<AudioClip> Synthesize(std::string name, float seconds,
                                                 const std::function<float(float t)>& generator);
    // A sine tone at `hertz` whose loudness (0..1) falls linearly to zero over its length.
    static std::shared_ptr<AudioClip> Tone(std::string name, float hertz, float seconds, float loudness = 0.5f);
    // White noise with an exponential decay: gunshots, explosions. `decay` per second, >= 0.
    static std::shared_ptr<AudioClip> NoiseBurst(std::string name, float seconds, float decay, float loudness = 0.7f,
                                                 std::uint32_t seed = 1);
    static std::shared_ptr<AudioClip> Silence(std::string name, float seconds);

    // Reads a WAV file, converting it to the mixer's format. When it cannot: logs an error naming the file
    // and returns a short silent placeholder, so playing it is silence rather than a failure.
    static std::shared_ptr<AudioClip> Load(const std::filesystem::path& file);
    // The same for a path under the assets folder ("sounds/shot.wav").
    static std::shared_ptr<AudioClip> LoadAsset(const std::string& relativePath);

    // The mixer's copy of the clip (opaque outside the audio system).
    std::shared_ptr<AudioInternal::ClipHandle>& handle() const { return handle_; }

private:
    std::string name_;
    int channels_;
    std::vector<std::int16_t> samples_;
    bool placeholder_ = false;
    mutable std::shared_ptr<AudioInternal::ClipHandle> handle_;
};

}  // namespace Korvane::Engine
