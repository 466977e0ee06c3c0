/*
 * Plays clips through SDL2_mixer, with one mixer channel for each voice. OpenMixer tries to open
 * the device and hands back the silent backend when that fails. Start fetches the clip's chunk,
 * puts it on a free channel or takes over the oldest one, and returns an id built from the channel
 * and a count kept for that channel. Set, Stop and Playing decode the id first, so an id whose
 * channel has since gone to another sound is ignored.
 */
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/internal/AudioBackend.h"
#include "engine/core/Log.h"

namespace Korvane::Engine::AudioInternal {

// The clip as a mixer chunk in the device format (16-bit stereo at the clip rate).
struct ClipHandle {
    // The chunk points into this buffer instead of copying it, so the buffer must stay alive and
    // must not be resized while the chunk exists. The destructor body runs before the members are
    // destroyed, so the chunk goes first.
    std::vector<std::int16_t> stereo;
    Mix_Chunk* chunk = nullptr;
    ~ClipHandle() {
        if (chunk) Mix_FreeChunk(chunk);
    }
};

namespace {

class MixerBackend final : public AudioBackend {
public:
    explicit MixerBackend(int voices) : channels_(std::max(voices, 1)), generation_(static_cast<std::size_t>(channels_), 0) {}
    // The two flags undo just what Open achieved. When another peer holds the device, sdlAudio_ is
    // true but open_ is false, so that peer's device is not closed here.
    ~MixerBackend() override {
        if (open_) {
            Mix_HaltChannel(-1);
            Mix_CloseAudio();
        }
        if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(const std::string& driver, std::string& error) {
        if (!driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        sdlAudio_ = true;
        int frequency = 0, count = 0;
        Uint16 format = 0;
        // One device a process: a second peer with sound gets the silent device.
        if (Mix_QuerySpec(&frequency, &format, &count) != 0) {
            error = "the audio device is already in use by another peer";
            return false;
        }
        if (Mix_OpenAudioDevice(AudioClip::kFrequency, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
            error = Mix_GetError();
            return false;
        }
        open_ = true;
        Mix_AllocateChannels(channels_);
        return true;
    }

    bool silent() const override { return false; }

    int Start(const AudioClip& clip, float volume, float pan, bool loop) override {
        Mix_Chunk* chunk = ChunkOf(clip);
        if (!chunk) return -1;
        int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (channel < 0) {
            // Every channel busy: the oldest sound gives way.
            int oldest = Mix_GroupOldest(-1);
            if (oldest >= 0) {
                Mix_HaltChannel(oldest);
                channel = Mix_PlayChannel(oldest, chunk, loop ? -1 : 0);
            }
        }
        // Keeps the channel a valid index into generation_, which has one entry for each channel.
        if (channel < 0 || channel >= channels_) return -1;
        // With 32 channels, the first sound on channel 5 gets 1 * 32 + 5 = 37 and the next one
        // there gets 69. From then on 37 decodes to channel 5 and count 1, which no longer matches
        // the stored 2.
        const int id = ++generation_[static_cast<std::size_t>(channel)] * channels_ + channel;
        Set(id, volume, pan);
        return id;
    }

    void Set(int voice, float volume, float pan) override {
        const int channel = ChannelOf(voice);
        if (channel < 0) return;
        Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
        pan = std::clamp(pan, -1.f, 1.f);
        // Balance: the far side fades out, the near side stays full.
        const auto left = static_cast<Uint8>(std::lround(255 * std::min(1.f, 1.f - pan)));
        // Pan 0.5 gives left 128 and right 255, pan 0 gives 255 on both sides, and pan -1 gives
        // right 0.
        const auto right = static_cast<Uint8>(std::lround(255 * std::min(1.f, 1.f + pan)));
        Mix_SetPanning(channel, left, right);
    }

    void Stop(int voice) override {
        const int channel = ChannelOf(voice);
        if (channel >= 0) Mix_HaltChannel(channel);
    }

    bool Playing(int voice) const override {
        const int channel = ChannelOf(voice);
        return channel >= 0 && Mix_Playing(channel) != 0;
    }

    void SetMaster(float volume) override {
        Mix_MasterVolume(static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
    }

private:
    // The channel of a voice that is still the latest one started on it, else -1.
    int ChannelOf(int voice) const {
        if (voice < 0) return -1;
        const int channel = voice % channels_;
        return generation_[static_cast<std::size_t>(channel)] == voice / channels_ ? channel : -1;
    }

    Mix_Chunk* ChunkOf(const AudioClip& clip) {
        auto& handle = clip.handle();
        // The conversion runs once and is kept in the clip, so later starts share it. Mono samples
        // are doubled: 7, 9 becomes 7, 7, 9, 9. A clip without samples stores no handle, and Start
        // returns -1 for it.
        if (!handle) {
            auto h = std::make_shared<ClipHandle>();
            const auto& s = clip.samples();
            if (clip.channels() == 2) {
                h->stereo = s;
            } else {
                h->stereo.resize(s.size() * 2);
                for (std::size_t i = 0; i < s.size(); ++i) h->stereo[2 * i] = h->stereo[2 * i + 1] = s[i];
            }
            if (h->stereo.empty()) return nullptr;
            h->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(h->stereo.data()),
                                         static_cast<Uint32>(h->stereo.size() * sizeof(std::int16_t)));
            handle = h;
        }
        return handle->chunk;
    }

    int channels_;
    std::vector<int> generation_;
    bool sdlAudio_ = false;
    bool open_ = false;
};

}  // namespace

std::unique_ptr<AudioBackend> OpenMixer(const std::string& driver, int voices) {
    auto mixer = std::make_unique<MixerBackend>(voices);
    std::string error;
    if (mixer->Open(driver, error)) return mixer;
    Log::Warning("No sound: cannot open the audio device (" + error + "); using the silent device");
    // Releases whatever part of SDL audio was opened before the silent device takes over.
    mixer.reset();
    return MakeSilent(voices);
}

}  // namespace Korvane::Engine::AudioInternal
