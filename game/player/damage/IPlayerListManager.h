#pragma once
// The scene's list of player objects, kept on the host.
namespace Korvane::Netcode {
class NetworkIdentity;
}

namespace Korvane::Tessary {

class IPlayerListManager {
public:
    virtual ~IPlayerListManager() = default;
    virtual void AddPlayer(Netcode::NetworkIdentity* newPlayer) = 0;
    virtual void RemovePlayer(Netcode::NetworkIdentity* removePlayer) = 0;
};

}  // namespace Korvane::Tessary
