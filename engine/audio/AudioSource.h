#pragma once
// Plays clips from its object's position: one main clip (Play/Stop) and any number of one-shots that
// overlap it. 3D sources get quieter with distance from the listener and pan to its left or right.
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {

enum class AudioRolloff {
    Logarithmic,  // minDistance / distance: natural, loud up close
    Linear,       // full at minDistance, silent at maxDistance
};

// How loud and where a sound is heard, for a source at `position` and the current listener.
struct AudioSpatial {
    float volume = 1;  // [0, 1], before the master volume
    float pan = 0;     // -1 left … 1 right
};

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;        // [0, 1]
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;
    float spatialBlend = 0;  // 0: 2D (no attenuation or panning) … 1: fully 3D
    float minDistance = 1;   // metres, > 0: full volume within it
    float maxDistance = 100; // metres, > minDistance: no further attenuation (Logarithmic) or silence (Linear)
    AudioRolloff rolloff = AudioRolloff::Logarithmic;

    void Play();
    void Stop();  // the main clip and the one-shots
    bool isPlaying() const;
    // Plays a clip once over whatever is playing; volumeScale in [0, 1].
    void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);

    // How the source sounds right now from the current listener.
    AudioSpatial Spatial() const;
    static AudioSpatial SpatialAt(Vector3 position, float volume, float spatialBlend, float minDistance,
                                  float maxDistance, AudioRolloff rolloff);
    // A one-shot at a place in the world, with no source (explosions); 3D, logarithmic.
    static void PlayClipAtPoint(const std::shared_ptr<AudioClip>& clip, Vector3 position, float volume = 1);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AudioSystem;
    int mainVoice_ = -1;
    std::vector<int> oneShots_;
};

// The ears of the scene: 3D sound is heard from its object's position and orientation.
class AudioListener : public Component {
public:
    // The master volume of the current peer, [0, 1].
    static float volume();
    static void SetVolume(float v);
    // The current peer's listener, or null.
    static AudioListener* main();

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace Korvane::Engine
