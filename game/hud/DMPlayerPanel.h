#pragma once
// One row of a score or result board; the modes fill its texts.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace Korvane::Engine::Ui {
class Text;
}

namespace Korvane {

class DMPlayerPanel : public Engine::Component {
public:
    Engine::Ref<Engine::Ui::Text> playerName, Score, Death, Kill;
};

}  // namespace Korvane
