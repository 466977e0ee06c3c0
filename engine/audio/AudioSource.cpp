/*
 * Connects sources and listeners in a scene to the peer's AudioSystem. A source works out its
 * volume and pan with SpatialAt, starts voices through the system and keeps only their ids.
 * Enabling a source or listener adds its raw pointer to the peer's AudioRegistry and disabling
 * removes it; AudioSystem::LateUpdate walks the registered sources to keep their voices up to
 * date.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/internal/AudioBackend.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Mathf.h"

namespace Korvane::Engine {

using AudioInternal::AudioRegistry;

namespace {
// May be null when the peer has no audio system, which the callers check for.
AudioSystem* SystemOf(const Component& c) { return c.sceneObject().peer().GetSystem<AudioSystem>(); }
}  // namespace

AudioSpatial AudioSource::SpatialAt(Vector3 position, float volume, float spatialBlend, float minDistance,
                                    float maxDistance, AudioRolloff rolloff) {
    AudioSpatial out;
    const float base = Mathf::Clamp01(volume);
    const float blend = Mathf::Clamp01(spatialBlend);
    const AudioListener* listener = AudioListener::main();
    // With no listener a 3D sound plays like a 2D one: full volume, centred.
    if (!listener || blend == 0) {
        out.volume = base;
        return out;
    }
    const Transform& ears = listener->transform();
    const Vector3 offset = position - ears.position();
    const float distance = offset.magnitude();
    // Forces 0 < lo < hi, so neither rolloff divides by zero even if the distances are set to zero
    // or swapped.
    const float lo = std::max(minDistance, 1e-3f);
    const float hi = std::max(maxDistance, lo + 1e-3f);
    float gain;
    if (rolloff == AudioRolloff::Linear) {
        gain = 1.f - Mathf::InverseLerp(lo, hi, distance);
    } else {
        // With distances 1 and 100, a sound at 4 m gets 1/4; past 100 m it stays at 1/100 and does
        // not reach silence.
        gain = lo / Mathf::Clamp(distance, lo, hi);
    }
    // Blend mixes between no attenuation and the full gain: volume 0.8, gain 0.25 and blend 0.5
    // give 0.8 * 0.625 = 0.5.
    out.volume = base * Mathf::LerpUnclamped(1.f, gain, blend);
    // A source at the listener's own position has no direction, so the pan stays centred.
    if (distance > 1e-4f) {
        const Vector3 local = ears.InverseTransformDirection(offset / distance);
        out.pan = Mathf::Clamp(local.x, -1.f, 1.f) * blend;
    }
    return out;
}

AudioSpatial AudioSource::Spatial() const {
    // Muting only zeroes the volume; voices keep running and are heard again once it is cleared.
    return SpatialAt(transform().position(), mute ? 0.f : volume, spatialBlend, minDistance, maxDistance, rolloff);
}

void AudioSource::Play() {
    AudioSystem* system = SystemOf(*this);
    if (!system || !clip) return;
    // Restarts rather than overlaps: the old main voice ends first. A missing clip has already
    // returned above, leaving the old voice playing.
    if (mainVoice_ >= 0) system->Stop(mainVoice_);
    mainVoice_ = system->Play(clip, Spatial(), loop);
}

void AudioSource::Stop() {
    AudioSystem* system = SystemOf(*this);
    if (system) {
        if (mainVoice_ >= 0) system->Stop(mainVoice_);
        for (int v : oneShots_) system->Stop(v);
    }
    // Ids are forgotten even without a system, so later calls do not refer to ended voices.
    mainVoice_ = -1;
    oneShots_.clear();
}

bool AudioSource::isPlaying() const {
    const AudioSystem* system = SystemOf(*this);
    if (!system) return false;
    if (mainVoice_ >= 0 && system->IsPlaying(mainVoice_)) return true;
    return std::any_of(oneShots_.begin(), oneShots_.end(), [system](int v) { return system->IsPlaying(v); });
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    AudioSystem* system = SystemOf(*this);
    if (!system || !oneShot) return;
    AudioSpatial s = Spatial();
    const float scale = Mathf::Clamp01(volumeScale);
    s.volume *= scale;
    const int voice = system->Play(oneShot, s, false);
    if (voice < 0) return;
    // Finished ids are dropped here too, so many shots within one frame do not pile up stale
    // entries.
    std::erase_if(oneShots_, [system](int v) { return !system->IsPlaying(v); });
    oneShots_.push_back(voice);
    // The scale is already in the starting volume; storing it lets LateUpdate apply it again when
    // it recomputes the source's volume.
    system->SetVoiceScale(voice, scale);
}

void AudioSource::PlayClipAtPoint(const std::shared_ptr<AudioClip>& clip, Vector3 position, float volume) {
    if (AudioSystem* system = Peer::Current().GetSystem<AudioSystem>()) system->PlayAt(clip, position, volume);
}

void AudioSource::OnEnable() {
    AudioInternal::AudioRegistry& r = sceneObject().peer().Statics<AudioRegistry>();
    if (std::find(r.sources.begin(), r.sources.end(), this) == r.sources.end()) r.sources.push_back(this);
    // Runs on every enable, not just the first, since OnDisable stops the sound.
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    Stop();
    std::erase(sceneObject().peer().Statics<AudioRegistry>().sources, this);
}

float AudioListener::volume() { return Peer::Current().Statics<AudioRegistry>().masterVolume; }

void AudioListener::SetVolume(float v) {
    // NaN and infinities fall back to full volume. The value is only stored here; AudioSystem
    // passes it to the backend.
    Peer::Current().Statics<AudioRegistry>().masterVolume = std::isfinite(v) ? Mathf::Clamp01(v) : 1.f;
}

AudioListener* AudioListener::main() {
    auto& listeners = Peer::Current().Statics<AudioRegistry>().listeners;
    // Among several enabled listeners the one enabled first wins, and the next takes over when it
    // is disabled.
    return listeners.empty() ? nullptr : listeners.front();
}

void AudioListener::OnEnable() {
    auto& listeners = sceneObject().peer().Statics<AudioRegistry>().listeners;
    if (std::find(listeners.begin(), listeners.end(), this) == listeners.end()) listeners.push_back(this);
}

void AudioListener::OnDisable() { std::erase(sceneObject().peer().Statics<AudioRegistry>().listeners, this); }

}  // namespace Korvane::Engine
