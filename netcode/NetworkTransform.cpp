#include "netcode/NetworkTransform.h"

#include <algorithm>
#include <cmath>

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

bool NetworkTransform::TakeMove(double now, ClientMove& move, bool& corrected) {
    if (!IsControlling() || isServer()) return false;
    corrected = corrected_;
    corrected_ = false;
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

void NetworkTransform::OnStartServer() { check_.Start(transform().position(), Now()); }

bool NetworkTransform::CheckMove(double senderTime, Vector3 position) {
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

void NetworkTransform::ServerReceiveMove(double senderTime, Vector3 position, Quaternion rotation) {
    if (!clientAuthority) return;  // the server drives this object itself
    if (haveSenderTime_ && senderTime <= lastSenderTime_) return;  // old or repeated: a newer one was seen
    if (!std::isfinite(senderTime) || !rotation.IsFinite()) return;
    // The same pose sent again (against loss) is no move: the check's time keeps running from the last one.
    if (haveAccepted_ && position == acceptedPosition_ && Quaternion::Dot(rotation, acceptedRotation_) == 1) {
        Buffer({senderTime, position, rotation});
        return;
    }
    if (!CheckMove(senderTime, position)) return;
    haveAccepted_ = true;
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
        // Carried on briefly past the newest move when moves are late or lost: only what the others are
        // shown, never the server's own pose.
        if (!SampleAt(Now() - clockOffset_ - 1.0 / std::max(rate, 0.001f), position, rotation, true)) {
            position = acceptedPosition_;
            rotation = acceptedRotation_;
        }
        return;
    }
    position = transform().position();
    rotation = transform().rotation();
}

void NetworkTransform::ReceiveSnapshot(double serverTime, const Vector3& position, const Quaternion& rotation,
                                       std::uint8_t teleports) {
    if (haveTeleports_ && teleports != receivedTeleports_) buffer_.clear();
    haveTeleports_ = true;
    receivedTeleports_ = teleports;
    Buffer({serverTime, position, rotation});
}

double NetworkTransform::InterpolationTime() const { return Now() - clockOffset_ - interpolationDelay; }

void NetworkTransform::UserCode_TargetCorrect(Vector3 position, Quaternion rotation) {
    transform().SetPosition(position);
    transform().SetRotation(rotation);
    // Reported back like any move: the server passes it on, so the other peers see the teleport even when
    // the owner stands still afterwards.
    sentOnce_ = false;
    corrected_ = true;
}

void NetworkTransform::ServerTeleport(const Vector3& position, const Quaternion& rotation) {
    if (!ServerActiveOrWarn("NetworkTransform.ServerTeleport")) return;
    transform().SetPosition(position);
    transform().SetRotation(rotation);
    buffer_.clear();
    ++teleports_;
    check_.Start(position, Now());
    teleportedAt_ = Now();
    acceptedPosition_ = position;
    acceptedRotation_ = rotation;
    if (connectionToClient()) TargetCorrect.Send(this, position, rotation);
}

void NetworkTransform::Buffer(const Sample& s) {
    double offset = Now() - s.time;
    if (!haveOffset_ || offset < clockOffset_) clockOffset_ = offset;
    haveOffset_ = true;
    // Samples mostly come in order: those go at the end without a search.
    if (buffer_.empty() || newestTime_ <= s.time) {
        buffer_.push_back(s);
        newestTime_ = s.time;
    } else {
        auto at = std::upper_bound(buffer_.begin(), buffer_.end(), s.time, [](double t, const Sample& x) { return t < x.time; });
        buffer_.insert(at, s);
    }
    while (buffer_.size() > bufferLimit) buffer_.pop_front();
}

bool NetworkTransform::SampleAt(double target, Vector3& position, Quaternion& rotation, bool extrapolate) const {
    if (buffer_.empty()) return false;
    // The last sample at or before `target` with one after it, else the first: looked for from the newest
    // end, since the server samples a tick behind the newest move.
    size_t first = buffer_.size() < 2 ? 0 : buffer_.size() - 2;
    while (first > 0 && buffer_[first].time > target) --first;
    const Sample& a = buffer_[first];
    position = a.position;
    rotation = a.rotation;
    if (first + 1 < buffer_.size() && target > a.time) {
        const Sample& b = buffer_[first + 1];
        double span = std::max(b.time - a.time, 1e-6);
        // Past the newest sample (samples lost), carry on along the last step for a little while
        // rather than stop and jump when the next one comes.
        double ahead = extrapolate ? std::clamp(target - b.time, 0.0, static_cast<double>(maxExtrapolation)) : 0.0;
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
    // The server shows no pose its move check has not accepted: it never runs on past the newest.
    if (!SampleAt(target, position, rotation, !isServer())) return;
    // Both at once: the object and everything below it are told of the move once.
    transform().SetPositionAndRotation(position, rotation);
}

}  // namespace Korvane::Netcode
