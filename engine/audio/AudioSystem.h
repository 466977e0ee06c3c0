#pragma once
// The sound of one peer: an engine System over SDL2_mixer, or a silent device for headless runs and tests
// (and when no audio device can be opened). Each frame it updates the volume and pan of every playing voice
// from its source and the listener.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/System.h"

namespace Korvane::Engine {

namespace AudioInternal {
class AudioBackend;
}

struct AudioOptions {
    bool silent = false;   // no device: voices are tracked and timed but nothing is heard
    std::string driver;    // SDL audio driver to use ("dummy" in tests); empty: the platform's default
    int voices = 32;       // sounds that can play at once, > 0; the oldest one-shot gives way
};

// A playing sound as the mixer sees it.
struct AudioVoiceInfo {
    int id = -1;
    std::string clip;
    float volume = 0;  // after attenuation, before the master volume
    float pan = 0;
    bool loop = false;
};

class AudioSystem : public System {
public:
    static constexpr SystemSlot kSlot = SystemSlot::Audio;

    static std::unique_ptr<AudioSystem> Create(const AudioOptions& options = {});
    ~AudioSystem() override;

    bool silent() const;
    // Starts a voice; -1 when the clip is empty or null.
    int Play(const std::shared_ptr<AudioClip>& clip, AudioSpatial spatial, bool loop);
    void Stop(int voice);
    bool IsPlaying(int voice) const;
    // Every voice still playing.
    std::vector<AudioVoiceInfo> Voices() const;

    void LateUpdate() override;
    void OnSceneUnloading() override;

    // Places a voice that has no source (PlayClipAtPoint): attenuated from `position` each frame.
    int PlayAt(const std::shared_ptr<AudioClip>& clip, Vector3 position, float volume);
    // A one-shot's share of its source's volume, [0, 1].
    void SetVoiceScale(int voice, float scale);

private:
    explicit AudioSystem(std::unique_ptr<AudioInternal::AudioBackend> backend);
    struct Voice {
        int id;
        std::shared_ptr<AudioClip> clip;
        float volume, pan;
        bool loop;
        bool placed;  // a PlayAt voice
        Vector3 position;
        float baseVolume;
    };
    Voice* FindVoice(int id);
    const Voice* FindVoice(int id) const;
    void Forget();

    std::unique_ptr<AudioInternal::AudioBackend> backend_;
    std::vector<Voice> voices_;
    float appliedMaster_ = -1;
};

}  // namespace Korvane::Engine
