#include "netcode/NetworkTransform.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "netcode/NetworkConnection.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Netcode {

using Engine::Quaternion;
using Engine::Vector3;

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
    if (identity == nullptr || identity->netId() == 0 || IsControlling()) return;
    Interpolate();
}

bool NetworkTransform::TakeMove(double now, ClientMove& move) {
    if (!IsControlling() || isServer()) return false;
    Vector3 position = transform().position();
    Quaternion rotation = transform().rotation();
    bool changed = !sentOnce_ || !(position == lastSentPosition_) || rotation.x != lastSentRotation_.x ||
                   rotation.y != lastSentRotation_.y || rotation.z != lastSentRotation_.z || rotation.w != lastSentRotation_.w;
    if (changed) repeats_ = 3;
    else if (repeats_-- <= 0) return false;
    lastSentPosition_ = position;
    lastSentRotation_ = rotation;
    sentOnce_ = true;
    move.senderTime = now;
    move.position = position;
    move.rotation = rotation;
    return true;
}

void NetworkTransform::ServerReceiveMove(double senderTime, Vector3 position, Quaternion rotation) {
    if (!clientAuthority) return;  // the server drives this object itself
    double now = Now();
    if (haveAccepted_ && senderTime <= acceptedSenderTime_) return;  // old or repeated: a newer one was applied
    // A resent pose (against loss) is no move: the time since the last real one keeps counting.
    if (haveAccepted_ && position == acceptedPosition_ && Quaternion::Dot(rotation, acceptedRotation_) == 1) {
        Buffer({senderTime, position, rotation});
        return;
    }
    if (haveAccepted_ && moveLimits) {
        // The sender's clock may not run ahead of ours: trust no more time than really passed here.
        double elapsed = std::min(senderTime - acceptedSenderTime_, now - acceptedLocalTime_ + interpolationDelay);
        check_.tolerance = speedTolerance;
        if (!check_.Accept(moveLimits(), position, elapsed)) {
            // Moves the owner made before it heard of a teleport are dropped quietly for a while.
            if (now - teleportTime_ < 1.0) return;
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
    acceptedPosition_ = position;
    acceptedRotation_ = rotation;
    Buffer({senderTime, position, rotation});
}

void NetworkTransform::ServerPose(Vector3& position, Quaternion& rotation) const {
    auto* owner = connectionToClient();
    if (clientAuthority && owner && !owner->isLocal() && haveAccepted_) {
        // The owner's moves arrive a client tick apart, and now and then two at once: taken on their own
        // timeline one tick behind the newest, they are a smooth path rather than steps.
        float rate = NetworkSystem::Of(sceneObject().peer()).sendRate;
        if (!SampleAt(Now() - clockOffset_ - 1.0 / std::max(rate, 0.001f), position, rotation)) {
            position = acceptedPosition_;
            rotation = acceptedRotation_;
        }
        return;
    }
    position = transform().position();
    rotation = transform().rotation();
}

void NetworkTransform::ReceiveSnapshot(double serverTime, const Vector3& position, const Quaternion& rotation) {
    Buffer({serverTime, position, rotation});
}

double NetworkTransform::InterpolationTime() const { return Now() - clockOffset_ - interpolationDelay; }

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
    teleportTime_ = Now();
    acceptedPosition_ = position;
    acceptedRotation_ = rotation;
    if (connectionToClient()) TargetCorrect.Send(this, position, rotation);
}

void NetworkTransform::Buffer(const Sample& s) {
    double offset = Now() - s.time;
    if (!haveOffset_ || offset < clockOffset_) clockOffset_ = offset;
    haveOffset_ = true;
    auto at = std::upper_bound(buffer_.begin(), buffer_.end(), s.time, [](double t, const Sample& x) { return t < x.time; });
    buffer_.insert(at, s);
    while (buffer_.size() > bufferLimit) buffer_.pop_front();
}

bool NetworkTransform::SampleAt(double target, Vector3& position, Quaternion& rotation) const {
    if (buffer_.empty()) return false;
    size_t first = 0;
    while (first + 2 < buffer_.size() && buffer_[first + 1].time <= target) ++first;
    const Sample& a = buffer_[first];
    position = a.position;
    rotation = a.rotation;
    if (first + 1 < buffer_.size() && target > a.time) {
        const Sample& b = buffer_[first + 1];
        double span = std::max(b.time - a.time, 1e-6);
        // Past the newest sample (samples lost), carry on along the last step for a little while
        // rather than stop and jump when the next one comes.
        double ahead = std::clamp(target - b.time, 0.0, static_cast<double>(maxExtrapolation));
        double t = std::min((target - a.time) / span, 1.0 + ahead / span);
        auto f = static_cast<float>(t);
        position = a.position + (b.position - a.position) * f;
        rotation = t <= 1 ? Quaternion::Slerp(a.rotation, b.rotation, f) : Quaternion::SlerpUnclamped(a.rotation, b.rotation, f);
    }
    return true;
}

void NetworkTransform::Interpolate() {
    double target = InterpolationTime();
    while (buffer_.size() > 2 && buffer_[1].time <= target) buffer_.pop_front();
    Vector3 position;
    Quaternion rotation;
    if (!SampleAt(target, position, rotation)) return;
    transform().SetPosition(position);
    transform().SetRotation(rotation);
}

}  // namespace Korvane::Netcode
