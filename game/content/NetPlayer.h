#pragma once
// The light player object of the network scenes until the full networked player exists: a name the
// server gives it and its synchronised transform.
#include <string>

#include "netcode/NetworkBehaviour.h"

namespace Korvane::Content {

class NetPlayer final : public Netcode::NetworkBehaviour {
public:
    Netcode::SyncVar<std::string> PlayerName{this, std::string()};
    void OnStartServer() override;
};

}  // namespace Korvane::Content
