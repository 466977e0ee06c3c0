#include "netcode/NetworkTransform.h"

#include <algorithm>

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

void NetworkTransform::UserCode_CmdSnapshot(double senderTime, Vector3 position, Quaternion rotation) {
    if (!clientAuthority) return;  // the server drives this object itself
    double now = Now();
    if (haveAccepted_ && senderTime <= acceptedSenderTime_) return;  // old or repeated: a newer one was applied
    if (haveAccepted_ && moveLimits) {
        // The sender's clock may not run ahead of ours: trust no more time than really passed here.
        double elapsed = std::min(senderTime - acceptedSenderTime_, now - acceptedLocalTime_ + interpolationDelay);
        check_.tolerance = speedTolerance;
        if (!check_.Accept(moveLimits(), position, elapsed)) {
            Engine::Log::Warning("NetworkTransform: move of " + sceneObject().name() +
                                 " refused: faster than it can move");
            TargetCorrect.Send(this, check_.position(), transform().rotation());
            acceptedSenderTime_ = senderTime;
            acceptedLocalTime_ = now;
            return;
        }
    } else {
        check_.Reset(position);
    }
    haveAccepted_ = true;
    acceptedSenderTime_ = senderTime;
    acceptedLocalTime_ = now;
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
    lastSentPosition_ = position;
}

void NetworkTransform::ServerTeleport(const Vector3& position, const Quaternion& rotation) {
    if (!ServerActiveOrWarn("NetworkTransform.ServerTeleport")) return;
    transform().SetPosition(position);
    transform().SetRotation(rotation);
    buffer_.clear();
    check_.Reset(position);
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
