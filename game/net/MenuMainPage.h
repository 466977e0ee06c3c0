#pragma once
// The main menu page: shown only while neither a server nor a client runs.
#include "engine/core/Component.h"

namespace Korvane::UI {

class MenuMainPage : public Engine::Component {
public:
    static MenuMainPage* SingletonInstance();

    void Start() override;
    void OnDestroy() override;
};

}  // namespace Korvane::UI
