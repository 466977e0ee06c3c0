#pragma once
// Synchronises an object's position and rotation from its controlling peer (the owning client, or the
// server for objects nobody owns) to every other peer, which shows it about `interpolationDelay` seconds
// behind, interpolated between received snapshots. Poses travel in the server's snapshots (Snapshots.h);
// the owning client's moves go to the server once a client tick. The server checks them (MoveCheck)
// against the limits the game hands in through `moveLimits` and the static geometry `moveBlocked` sees,
// from the position the server itself spawned or last teleported the object to; a refused move puts the
// owner back where the server holds it, and is counted.
#include <cstdint>
#include <deque>
#include <functional>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "netcode/MoveCheck.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/Snapshots.h"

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
    size_t bufferLimit = 32;          // samples kept per object
    float maxExtrapolation = 0.1f;    // seconds a client shows past the newest sample when samples are lost, >= 0

    // Whether this peer drives the object.
    bool IsControlling() const;
    void LateUpdate() override;

    // Server: moves the object and tells its owner to jump there (spawn, respawn, teleport); the move check
    // starts again from there.
    void ServerTeleport(const Engine::Vector3& position, const Engine::Quaternion& rotation);

    // Server: client moves refused since the object was spawned.
    std::uint64_t refusedMoveCount() const { return refusedMoves_; }

    void OnStartServer() override;
    // Server: a move from the owning client; checked, and when accepted kept for the next snapshots.
    void ServerReceiveMove(double senderTime, Engine::Vector3 position, Engine::Quaternion rotation);
    // Server: the pose the next snapshot carries (a remote driver's moves, a client tick behind the newest).
    void ServerPose(Engine::Vector3& position, Engine::Quaternion& rotation) const;
    // Controlling client: the move to send this tick, when the pose changed lately. `corrected` tells
    // whether the server put the object back since the last move taken (older moves are stale then).
    bool TakeMove(double now, ClientMove& move, bool& corrected);
    // Client: the pose a snapshot of `serverTime` gives, with the server's count of teleports of the object:
    // when that changes, the object jumps there rather than sliding through whatever lies between.
    void ReceiveSnapshot(double serverTime, const Engine::Vector3& position, const Engine::Quaternion& rotation,
                         std::uint8_t teleports);
    // Server: teleports so far, mod 256.
    std::uint8_t teleportCount() const { return teleports_; }
    // The time, on the clock of the snapshots received, shown now.
    double InterpolationTime() const;

    void UserCode_TargetCorrect(Engine::Vector3 position, Engine::Quaternion rotation);
    static const Remote<&NetworkTransform::UserCode_TargetCorrect> TargetCorrect;

private:
    struct Sample {
        double time;  // on the sender's clock (a client's, or the server's for snapshots)
        Engine::Vector3 position;
        Engine::Quaternion rotation;
    };
    void Buffer(const Sample& s);
    // Server: the check of one client move; a refused one is counted, logged now and then, and undone on
    // the owner.
    bool CheckMove(double senderTime, Engine::Vector3 position);
    void Interpolate();
    // The pose the samples give at `target` (sender's clock), carried on past the newest one when
    // `extrapolate`; false with none.
    bool SampleAt(double target, Engine::Vector3& position, Engine::Quaternion& rotation, bool extrapolate) const;

    std::deque<Sample> buffer_;
    // The time of buffer_.back() while it holds any: only an append changes the last sample, and this
    // spares a move a load from samples long out of the cache.
    double newestTime_ = 0;
    double clockOffset_ = 0;  // local time − sender time, the smallest seen
    bool haveOffset_ = false;
    double lastSend_ = -1e9;
    Engine::Vector3 lastSentPosition_;
    Engine::Quaternion lastSentRotation_;
    bool sentOnce_ = false;
    int repeats_ = 0;  // ticks left to resend an unchanged pose, against a lost move
    bool corrected_ = false;
    // Server side: the newest client move seen, the last accepted pose, and the check.
    bool haveSenderTime_ = false;
    double lastSenderTime_ = 0;
    bool haveAccepted_ = false;
    Engine::Vector3 acceptedPosition_;
    Engine::Quaternion acceptedRotation_;
    MoveCheck check_;
    std::uint64_t refusedMoves_ = 0;
    double lastRefusalLog_ = -1e9;
    double teleportedAt_ = -1e9;
    std::uint8_t teleports_ = 0;
    // Client side: the teleport count of the newest snapshot taken.
    bool haveTeleports_ = false;
    std::uint8_t receivedTeleports_ = 0;
};

}  // namespace Korvane::Netcode
