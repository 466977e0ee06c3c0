#pragma once
// Told on the server when a zombie's attack brought a player to 0 health.
namespace Korvane::Tessary {

class BaseNetworkPlayer;

class IZombieAttackEventHandler {
public:
    virtual ~IZombieAttackEventHandler() = default;
    virtual void ServerOnPlayerKilled(BaseNetworkPlayer* player) = 0;
};

}  // namespace Korvane::Tessary
