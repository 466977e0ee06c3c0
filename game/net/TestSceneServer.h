#pragma once
// For test scenes: on the host, gives every connection a player made from this scene's template, at the
// template's own position and rotation.
#include <string>

#include "engine/core/Component.h"

namespace Korvane {

class TestSceneServer : public Engine::Component {
public:
    std::string playerTemplate;
    void Start() override;
};

}  // namespace Korvane
