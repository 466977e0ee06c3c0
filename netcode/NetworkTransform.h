#pragma once
// Synchronises an object's position and rotation from its controlling peer (the owning client, or the
// server for objects nobody owns) to every other peer, which shows it about `interpolationDelay` seconds
// behind, interpolated between received snapshots. The server checks client-driven moves (MoveCheck)
// against the limits the game hands in through `moveLimits` and the static geometry `moveBlocked` sees,
// from the position the server itself spawned or last teleported the object to; a refused move puts the
// owner back where the server holds it, and is counted.
//
// Snapshot arguments: double senderTime (seconds) | Vector3 position | Quaternion rotation
#include <cstdint>
#include <deque>
#include <functional>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "netcode/MoveCheck.h"
#include "netcode/NetworkBehaviour.h"

namespace Korvane::Netcode {

class NetworkTransform : public NetworkBehaviour {
public:
    bool clientAuthority = true;      // the owning client drives the object (else the server does)
    float interpolationDelay = 0.1f;  // seconds the others show it behind, >= 0
    // Server: how fast the owning client may move the object now; unset = unchecked.
    std::function<MoveLimits()> moveLimits;
    // Server: whether static geometry blocks the way between two positions of the object; unset = none.
    MoveCheck::WayBlocked moveBlocked;
    float speedTolerance = 1.25f;     // factor on the limits for jitter, >= 1
    // Seconds after a server teleport in which refused moves are dropped unanswered and uncounted: the
    // owner sent them before it heard of the teleport. >= 0
    float teleportSettle = 0.5f;
    size_t bufferLimit = 32;          // snapshots kept per object

    // Whether this peer drives the object.
    bool IsControlling() const;
    void LateUpdate() override;

    // Server: moves the object and tells its owner to jump there (spawn, respawn, teleport); the move check
    // starts again from there.
    void ServerTeleport(const Engine::Vector3& position, const Engine::Quaternion& rotation);

    // Server: client moves refused since the object was spawned.
    std::uint64_t refusedMoveCount() const { return refusedMoves_; }

    void OnStartServer() override;
    void UserCode_CmdSnapshot(double senderTime, Engine::Vector3 position, Engine::Quaternion rotation);
    void UserCode_RpcSnapshot(double senderTime, Engine::Vector3 position, Engine::Quaternion rotation);
    void UserCode_TargetCorrect(Engine::Vector3 position, Engine::Quaternion rotation);

    static const Remote<&NetworkTransform::UserCode_CmdSnapshot> CmdSnapshot;
    // Client-driven moves relayed to everyone but the driver; server-driven moves to everyone.
    static const Remote<&NetworkTransform::UserCode_RpcSnapshot> RpcSnapshot;
    static const Remote<&NetworkTransform::UserCode_RpcSnapshot> RpcServerSnapshot;
    static const Remote<&NetworkTransform::UserCode_TargetCorrect> TargetCorrect;

private:
    struct Snapshot {
        double time;  // on the sender's clock
        Engine::Vector3 position;
        Engine::Quaternion rotation;
    };
    void Buffer(const Snapshot& s);
    // Server: the check of one client move; a refused one is counted, logged now and then, and undone on
    // the owner.
    bool ServerReceiveMove(double senderTime, Engine::Vector3 position);
    void Interpolate();

    std::deque<Snapshot> buffer_;
    double clockOffset_ = 0;  // local time − sender time, the smallest seen
    bool haveOffset_ = false;
    double lastSend_ = -1e9;
    Engine::Vector3 lastSentPosition_;
    Engine::Quaternion lastSentRotation_;
    bool sentOnce_ = false;
    // Server side: the newest client move seen, and the check.
    bool haveSenderTime_ = false;
    double lastSenderTime_ = 0;
    MoveCheck check_;
    std::uint64_t refusedMoves_ = 0;
    double lastRefusalLog_ = -1e9;
    double teleportedAt_ = -1e9;
};

}  // namespace Korvane::Netcode
