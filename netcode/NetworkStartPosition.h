#pragma once
// Marks a transform as a place where players are created; registers with the network manager while it
// exists.
#include "engine/core/Component.h"

namespace Korvane::Netcode {

class NetworkStartPosition final : public Engine::Component {
public:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace Korvane::Netcode
