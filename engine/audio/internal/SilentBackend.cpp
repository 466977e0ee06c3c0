/*
 * Keeps a list of voices with their elapsed time and outputs nothing, so callers still see sounds
 * begin and end. Advance has to be fed the elapsed seconds, because a one-shot voice finishes only
 * there.
 */
#include <algorithm>

#include "engine/audio/internal/AudioBackend.h"

namespace Korvane::Engine::AudioInternal {
namespace {

class SilentBackend final : public AudioBackend {
public:
    explicit SilentBackend(int voices) : capacity_(std::max(voices, 1)) { voices_.reserve(static_cast<std::size_t>(capacity_)); }
    bool silent() const override { return true; }

    int Start(const AudioClip& clip, float, float, bool loop) override {
        if (static_cast<int>(voices_.size()) >= capacity_) {
            // The oldest sound gives way, as on a real mixer with every channel busy.
            voices_.erase(voices_.begin());
        }
        // Voices are appended in start order, so the front is the oldest. With capacity 2, a third
        // Start drops id 1 and leaves 2 and 3.
        voices_.push_back({nextId_, clip.length(), 0, loop});
        return nextId_++;
    }
    void Set(int, float, float) override {}
    void Stop(int voice) override {
        std::erase_if(voices_, [voice](const Voice& v) { return v.id == voice; });
    }
    bool Playing(int voice) const override {
        return std::any_of(voices_.begin(), voices_.end(), [voice](const Voice& v) { return v.id == voice; });
    }
    void SetMaster(float) override {}
    void Advance(float seconds) override {
        for (Voice& v : voices_) v.time += std::max(seconds, 0.f);
        // A 1.5 second one-shot survives an Advance of 1 and goes at the next; a looping voice
        // stays until it is stopped or displaced.
        std::erase_if(voices_, [](const Voice& v) { return !v.loop && v.time >= v.length; });
    }

private:
    struct Voice {
        int id;
        float length, time;
        bool loop;
    };
    int capacity_;
    int nextId_ = 1;
    std::vector<Voice> voices_;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeSilent(int voices) { return std::make_unique<SilentBackend>(voices); }

}  // namespace Korvane::Engine::AudioInternal
