#include "netcode/NetworkTransform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Netcode {

using Engine::Quaternion;
using Engine::Vector3;

const Remote<&NetworkTransform::UserCode_CmdSnapshot> NetworkTransform::CmdSnapshot{
    "NetworkTransform.CmdSnapshot", RemoteCallKind::Command, Channel::Unreliable};
const Remote<&NetworkTransform::UserCode_RpcSnapshot> NetworkTransform::RpcSnapshot{
    "NetworkTransform.RpcSnapshot", RemoteCallKind::ClientRpc, Channel::Unreliable, true, false};
const Remote<&NetworkTransform::UserCode_RpcSnapshot> NetworkTransform::RpcServerSnapshot{
    "NetworkTransform.RpcServerSnapshot", RemoteCallKind::ClientRpc, Channel::Unreliable};
const Remote<&NetworkTransform::UserCode_TargetCorrect> NetworkTransform::TargetCorrect{
    "NetworkTransform.TargetCorrect", RemoteCallKind::TargetRpc, Channel::Reliable};

namespace {
double Now() { return Engine::Peer::Current().time().unscaledTime; }
}  // namespace

bool NetworkTransform::IsControlling() const {
    auto* identity = netIdentity();
    if (identity == nullptr || identity->netId() == 0) return false;
    bool owned = clientAuthority && identity->isOwned();
    if (owned) return true;
    // The server drives what no client drives.
    return identity->isServer() && (!clientAuthority || identity->connectionToClient() == nullptr);
}

void NetworkTransform::LateUpdate() {
    auto* identity = netIdentity();
    if (identity == nullptr || identity->netId() == 0) return;
    if (!IsControlling()) {
        Interpolate();
        return;
    }
    double now = Now();
    float rate = NetworkSystem::Of(sceneObject().peer()).sendRate;
    if (now - lastSend_ < 1.0 / std::max(rate, 0.001f) - 1e-9) return;
    Vector3 position = transform().position();
    Quaternion rotation = transform().rotation();
    if (sentOnce_ && position == lastSentPosition_ && rotation.x == lastSentRotation_.x &&
        rotation.y == lastSentRotation_.y && rotation.z == lastSentRotation_.z && rotation.w == lastSentRotation_.w)
        return;
    lastSend_ = now;
    lastSentPosition_ = position;
    lastSentRotation_ = rotation;
    sentOnce_ = true;
    if (identity->isServer()) RpcServerSnapshot.Send(this, now, position, rotation);
    else CmdSnapshot.Send(this, now, position, rotation);
}

void NetworkTransform::OnStartServer() { check_.Start(transform().position(), Now()); }

bool NetworkTransform::ServerReceiveMove(double senderTime, Vector3 position) {
    const double now = Now();
    // Before any move the client's clock is unknown: the whole of the server's time since the spawn counts.
    const double claimed = haveSenderTime_ ? senderTime - lastSenderTime_ : now;
    haveSenderTime_ = true;
    lastSenderTime_ = senderTime;
    if (!moveLimits) {
        check_.Start(position, now);
        return true;
    }
    check_.tolerance = speedTolerance;
    const MoveVerdict verdict = check_.Receive(moveLimits(), position, claimed, now, moveBlocked);
    if (verdict == MoveVerdict::Accepted) return true;
    if (now - teleportedAt_ < teleportSettle) return false;
    ++refusedMoves_;
    if (now - lastRefusalLog_ >= 1) {
        lastRefusalLog_ = now;
        Engine::Log::Warning("NetworkTransform: move of " + sceneObject().name() + " refused: " + ToString(verdict) +
                             " (" + std::to_string(refusedMoves_) + " refused)");
    }
    if (connectionToClient()) TargetCorrect.Send(this, check_.position(), transform().rotation());
    return false;
}

void NetworkTransform::UserCode_CmdSnapshot(double senderTime, Vector3 position, Quaternion rotation) {
    if (!clientAuthority) return;  // the server drives this object itself
    if (haveSenderTime_ && senderTime <= lastSenderTime_) return;  // old or repeated: a newer one was seen
    if (!std::isfinite(senderTime) || !rotation.IsFinite() || !ServerReceiveMove(senderTime, position)) return;
    Buffer({senderTime, position, rotation});
    RpcSnapshot.Send(this, senderTime, position, rotation);
}

void NetworkTransform::UserCode_RpcSnapshot(double senderTime, Vector3 position, Quaternion rotation) {
    auto* identity = netIdentity();
    if (IsControlling() || identity->isServer()) return;  // the driver and the server have it already
    Buffer({senderTime, position, rotation});
}

void NetworkTransform::UserCode_TargetCorrect(Vector3 position, Quaternion rotation) {
    transform().SetPosition(position);
    transform().SetRotation(rotation);
    // Reported back like any move: the server relays it, so the other peers see the teleport even when
    // the owner stands still afterwards.
    sentOnce_ = false;
}

void NetworkTransform::ServerTeleport(const Vector3& position, const Quaternion& rotation) {
    if (!ServerActiveOrWarn("NetworkTransform.ServerTeleport")) return;
    transform().SetPosition(position);
    transform().SetRotation(rotation);
    buffer_.clear();
    check_.Start(position, Now());
    teleportedAt_ = Now();
    if (connectionToClient()) TargetCorrect.Send(this, position, rotation);
}

void NetworkTransform::Buffer(const Snapshot& s) {
    double offset = Now() - s.time;
    if (!haveOffset_ || offset < clockOffset_) clockOffset_ = offset;
    haveOffset_ = true;
    auto at = std::upper_bound(buffer_.begin(), buffer_.end(), s.time, [](double t, const Snapshot& x) { return t < x.time; });
    buffer_.insert(at, s);
    while (buffer_.size() > bufferLimit) buffer_.pop_front();
}

void NetworkTransform::Interpolate() {
    if (buffer_.empty()) return;
    double target = Now() - clockOffset_ - interpolationDelay;
    while (buffer_.size() > 2 && buffer_[1].time <= target) buffer_.pop_front();
    const Snapshot& a = buffer_.front();
    Vector3 position = a.position;
    Quaternion rotation = a.rotation;
    if (buffer_.size() >= 2 && target > a.time) {
        const Snapshot& b = buffer_[1];
        float t = static_cast<float>(std::clamp((target - a.time) / std::max(b.time - a.time, 1e-6), 0.0, 1.0));
        position = Vector3::Lerp(a.position, b.position, t);
        rotation = Quaternion::Slerp(a.rotation, b.rotation, t);
    }
    transform().SetPosition(position);
    transform().SetRotation(rotation);
}

}  // namespace Korvane::Netcode
