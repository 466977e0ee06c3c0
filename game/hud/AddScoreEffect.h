#pragma once
// The score pop-up shown to the killer: "+ " and the score, adding up the scores of kills that follow each
// other within scoreStackUpTime.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Mathf.h"

namespace Korvane::Engine {
class Animation;
}
namespace Korvane::Engine::Ui {
class Text;
}

namespace Korvane {

class AddScoreEffect : public Engine::Component {
public:
    static AddScoreEffect* singleton();

    Engine::Ref<Engine::Ui::Text> ScoreText;
    Engine::Ref<Engine::Animation> Anim;  // with a clip "AddScore"
    float scoreStackUpTime = 3;           // seconds
    float lastKillTime = Engine::Mathf::MostNegative;
    int lastKiilScore = 0;

    // Nothing without a registered pop-up.
    static void ShowAddScoreEffect(int score);

    void Awake() override;
    void OnDestroy() override;

private:
    void Show(int score);
};

}  // namespace Korvane
