#pragma once
// The device under the audio system: SDL2_mixer channels, or a silent stand-in that only keeps time.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace Korvane::Engine {
class AudioSource;
class AudioListener;
}  // namespace Korvane::Engine

namespace Korvane::Engine::AudioInternal {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual bool silent() const = 0;
    // volume [0, 1], pan -1 … 1; returns a voice id, or -1.
    virtual int Start(const AudioClip& clip, float volume, float pan, bool loop) = 0;
    virtual void Set(int voice, float volume, float pan) = 0;
    virtual void Stop(int voice) = 0;
    virtual bool Playing(int voice) const = 0;
    virtual void SetMaster(float volume) = 0;
    // Real seconds since the last call (the silent device's clock).
    virtual void Advance(float /*seconds*/) {}
};

// Falls back to silence (with a warning saying why) when the device cannot be opened.
std::unique_ptr<AudioBackend> OpenMixer(const std::string& driver, int voices);
std::unique_ptr<AudioBackend> MakeSilent(int voices);

// Sources and listeners of one peer, and its master volume: peer.Statics<AudioRegistry>().
struct AudioRegistry {
    std::vector<AudioSource*> sources;
    std::vector<AudioListener*> listeners;
    float masterVolume = 1;
};

}  // namespace Korvane::Engine::AudioInternal
