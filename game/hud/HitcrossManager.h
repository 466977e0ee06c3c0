#pragma once
// The hit marker flashed when the local player's shot lands on a body part, in its own colour for head
// shots.
#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace Korvane {

enum class ColorPreset : int { HeadShotColor = 0 };

class HitcrossManager : public Engine::Component {
public:
    static HitcrossManager* singleton();

    Engine::Color HeadShotColor{1, 0.2f, 0.1f, 1};
    // The "hit" clip: the cross shows at full strength and fades out over this many seconds.
    float HitClipLength = 0.35f;

    // White.
    static void Play();
    static void Play(Engine::Color customColor);
    static void Play(ColorPreset colorPreset);

    // The HitCross image as it is drawn now.
    Engine::Color HitCrossColor() const { return _hitCrossColor; }
    float HitCrossAlpha() const;
    bool IsPlaying() const { return _clipTime < HitClipLength; }
    int timesPlayed() const { return _timesPlayed; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void PlayHit(Engine::Color color);

    Engine::Color _hitCrossColor = Engine::Color::white();
    float _clipTime = 1e9f;
    int _timesPlayed = 0;
};

}  // namespace Korvane
