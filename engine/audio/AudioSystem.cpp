/*
 * Keeps a table of playing voices beside an audio backend that produces the sound or, when silent,
 * stands in for it. Play starts a voice in the backend and records it under the returned id;
 * LateUpdate then applies the master volume, advances the backend, drops finished voices and
 * recomputes volume and pan. Voices from a source are refreshed through the registry, while those
 * from PlayAt carry their own position.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>

#include "engine/audio/internal/AudioBackend.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace Korvane::Engine {

using AudioInternal::AudioRegistry;

std::unique_ptr<AudioSystem> AudioSystem::Create(const AudioOptions& options) {
    // At least one voice, whatever the options ask for.
    const int voices = std::max(options.voices, 1);
    auto backend = options.silent ? AudioInternal::MakeSilent(voices) : AudioInternal::OpenMixer(options.driver, voices);
    return std::unique_ptr<AudioSystem>(new AudioSystem(std::move(backend)));
}

AudioSystem::AudioSystem(std::unique_ptr<AudioInternal::AudioBackend> backend) : backend_(std::move(backend)) {
    voices_.reserve(64);
}

AudioSystem::~AudioSystem() {
    // Runs before the members are destroyed, so playback ends while the voice table still holds
    // the clips.
    for (const Voice& v : voices_) backend_->Stop(v.id);
}

bool AudioSystem::silent() const { return backend_->silent(); }

int AudioSystem::Play(const std::shared_ptr<AudioClip>& clip, AudioSpatial spatial, bool loop) {
    if (!clip || clip->frameCount() == 0) return -1;
    // Negative means no master volume has been sent yet. Sending it before the first voice starts
    // keeps that sound from playing at the backend's own level until LateUpdate.
    if (appliedMaster_ < 0) {
        appliedMaster_ = Peer::Current().Statics<AudioRegistry>().masterVolume;
        backend_->SetMaster(appliedMaster_);
    }
    const int id = backend_->Start(*clip, spatial.volume, spatial.pan, loop);
    if (id < 0) return -1;
    // The entry shares ownership of the clip, so it outlives a source that drops it mid-play. A
    // base volume of 1 leaves the source's volume unscaled.
    voices_.push_back({id, clip, spatial.volume, spatial.pan, loop, false, {}, 1});
    return id;
}

int AudioSystem::PlayAt(const std::shared_ptr<AudioClip>& clip, Vector3 position, float volume) {
    const float base = std::clamp(volume, 0.f, 1.f);
    // Fully 3D with distances 1 and 500, so a sound 10 m away starts at a tenth of its volume.
    // LateUpdate must use the same numbers, or the level would jump after the first frame.
    const AudioSpatial s = AudioSource::SpatialAt(position, base, 1, 1, 500, AudioRolloff::Logarithmic);
    const int id = Play(clip, s, false);
    // A failed Play gives -1, which matches no entry, so nothing is marked.
    if (Voice* v = FindVoice(id)) {
        v->placed = true;
        v->position = position;
        v->baseVolume = base;
    }
    return id;
}

void AudioSystem::SetVoiceScale(int voice, float scale) {
    // For a source's voice baseVolume is a multiplier on the source's volume; for a placed voice
    // it is the volume before attenuation.
    if (Voice* v = FindVoice(voice)) v->baseVolume = scale;
}

void AudioSystem::Stop(int voice) {
    if (voice < 0) return;
    backend_->Stop(voice);
    std::erase_if(voices_, [voice](const Voice& v) { return v.id == voice; });
}

// Asks the backend as well, because a voice that has ended stays in the table until the next
// LateUpdate.
bool AudioSystem::IsPlaying(int voice) const { return voice >= 0 && FindVoice(voice) && backend_->Playing(voice); }

// The pointer is good only until voices_ next grows or has entries erased.
AudioSystem::Voice* AudioSystem::FindVoice(int id) {
    for (Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

const AudioSystem::Voice* AudioSystem::FindVoice(int id) const {
    for (const Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

std::vector<AudioVoiceInfo> AudioSystem::Voices() const {
    std::vector<AudioVoiceInfo> out;
    for (const Voice& v : voices_)
        if (backend_->Playing(v.id)) out.push_back({v.id, v.clip->name(), v.volume, v.pan, v.loop});
    return out;
}

void AudioSystem::LateUpdate() {
    AudioRegistry& registry = Peer::Current().Statics<AudioRegistry>();
    if (registry.masterVolume != appliedMaster_) {
        appliedMaster_ = registry.masterVolume;
        backend_->SetMaster(appliedMaster_);
    }
    // Unscaled time drives the backend. Finished voices are erased right after, so the lookups
    // below find only live ones.
    backend_->Advance(Time::unscaledDeltaTime());
    std::erase_if(voices_, [this](const Voice& v) { return !backend_->Playing(v.id); });

    // Sources follow their objects and the listener.
    auto update = [this](int id, const AudioSpatial& s) {
        if (Voice* v = FindVoice(id)) {
            v->volume = s.volume * v->baseVolume;
            v->pan = s.pan;
            backend_->Set(id, v->volume, v->pan);
        }
    };
    for (AudioSource* source : registry.sources) {
        if (source->mainVoice_ < 0 && source->oneShots_.empty()) continue;
        const AudioSpatial s = source->Spatial();
        if (source->mainVoice_ >= 0) {
            if (FindVoice(source->mainVoice_)) update(source->mainVoice_, s);
            else source->mainVoice_ = -1;
        }
        std::erase_if(source->oneShots_, [this](int id) { return FindVoice(id) == nullptr; });
        for (int id : source->oneShots_) update(id, s);
    }
    // Placed voices are in no source's list, so they need their own pass to follow a moving
    // listener.
    for (Voice& v : voices_)
        if (v.placed) {
            const AudioSpatial s = AudioSource::SpatialAt(v.position, v.baseVolume, 1, 1, 500, AudioRolloff::Logarithmic);
            v.volume = s.volume;
            v.pan = s.pan;
            backend_->Set(v.id, v.volume, v.pan);
        }
}

void AudioSystem::OnSceneUnloading() {
    // Sounds placed in the world belong to the scene being left; sources stop themselves when destroyed.
    for (const Voice& v : voices_)
        if (v.placed) backend_->Stop(v.id);
    // Erasing only drops the table entries, so the backend had to be told to stop first. Other
    // voices are left alone.
    std::erase_if(voices_, [](const Voice& v) { return v.placed; });
}

}  // namespace Korvane::Engine
