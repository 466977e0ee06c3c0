#include "netcode/NetworkAnimator.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Netcode {

using Type = AnimatorParameters::Type;

const Remote<&NetworkAnimator::UserCode_CmdParameters> NetworkAnimator::CmdParameters{
    "NetworkAnimator.CmdParameters", RemoteCallKind::Command, Channel::Reliable};
const Remote<&NetworkAnimator::UserCode_CmdTrigger> NetworkAnimator::CmdTrigger{
    "NetworkAnimator.CmdTrigger", RemoteCallKind::Command, Channel::Reliable};
const Remote<&NetworkAnimator::UserCode_RpcTrigger> NetworkAnimator::RpcTrigger{
    "NetworkAnimator.RpcTrigger", RemoteCallKind::ClientRpc, Channel::Reliable};

// The server's copy of the parameters as a synchronised member: its full form carries every value, its
// delta the values changed since the last send. The controlling peer ignores what comes back.
class NetworkAnimator::State final : public SyncMember {
public:
    explicit State(NetworkAnimator* owner) : SyncMember(owner), animator_(owner) {}

    void Changed(uint64_t mask) {
        if (!ServerWrites() || mask == 0) return;
        changed_ |= mask;
        MarkDirty();
    }
    void WriteFull(NetworkWriter& w) const override { animator_->WriteValues(w, AllMask()); }
    void WriteDelta(NetworkWriter& w) const override { animator_->WriteValues(w, changed_); }
    void ParseFull(NetworkReader& r) override { Parse(r); }
    void ParseDelta(NetworkReader& r) override { Parse(r); }
    void ApplyPending() override {
        if (!animator_->IsControlling()) animator_->ApplyValues(pending_);
        pending_.clear();
    }
    void DiscardPending() override { pending_.clear(); }
    void ClearChanges() override { changed_ = 0; }

private:
    uint64_t AllMask() const {
        int count = animator_->parameters ? animator_->parameters->Count() : 0;
        return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    }
    void Parse(NetworkReader& r) {
        std::vector<std::pair<int, float>> values;
        if (animator_->ReadValues(r, values)) pending_ = std::move(values);
    }
    NetworkAnimator* animator_;
    uint64_t changed_ = 0;
    std::vector<std::pair<int, float>> pending_;
};

NetworkAnimator::NetworkAnimator() : state_(std::make_unique<State>(this)) {}
NetworkAnimator::~NetworkAnimator() = default;

bool NetworkAnimator::IsControlling() const {
    auto* identity = netIdentity();
    if (identity == nullptr || identity->netId() == 0) return false;
    if (clientAuthority && identity->isOwned()) return true;
    return identity->isServer() && (!clientAuthority || identity->connectionToClient() == nullptr);
}

void NetworkAnimator::WriteValues(NetworkWriter& w, uint64_t mask) const {
    int count = parameters ? std::min(parameters->Count(), 64) : 0;
    uint64_t included = 0;
    for (int i = 0; i < count; ++i)
        if ((mask >> i) & 1 && parameters->TypeOf(i) != Type::Trigger) included |= uint64_t{1} << i;
    w.WriteUInt64(included);
    for (int i = 0; i < count; ++i) {
        if (!((included >> i) & 1)) continue;
        switch (parameters->TypeOf(i)) {
            case Type::Float: w.WriteFloat(parameters->GetFloat(i)); break;
            case Type::Int: w.WriteInt32(parameters->GetInt(i)); break;
            case Type::Bool: w.WriteBool(parameters->GetBool(i)); break;
            case Type::Trigger: break;
        }
    }
}

bool NetworkAnimator::ReadValues(NetworkReader& r, std::vector<std::pair<int, float>>& out) const {
    out.clear();
    uint64_t mask = r.ReadUInt64();
    int count = parameters ? std::min(parameters->Count(), 64) : 0;
    if (r.ok() && count < 64 && (mask >> count) != 0) r.Fail("animator mask names unknown parameters");
    for (int i = 0; i < count && r.ok(); ++i) {
        if (!((mask >> i) & 1)) continue;
        switch (parameters->TypeOf(i)) {
            case Type::Float: out.emplace_back(i, r.ReadFloat()); break;
            case Type::Int: out.emplace_back(i, static_cast<float>(r.ReadInt32())); break;
            case Type::Bool: out.emplace_back(i, r.ReadBool() ? 1.f : 0.f); break;
            case Type::Trigger: r.Fail("animator values name a trigger"); break;
        }
    }
    if (!r.ok()) out.clear();
    return r.ok();
}

void NetworkAnimator::ApplyValues(const std::vector<std::pair<int, float>>& values) {
    if (parameters == nullptr) return;
    uint64_t mask = 0;
    for (auto [index, value] : values) {
        switch (parameters->TypeOf(index)) {
            case Type::Float: parameters->SetFloat(index, value); break;
            case Type::Int: parameters->SetInt(index, static_cast<int>(value)); break;
            case Type::Bool: parameters->SetBool(index, value != 0); break;
            case Type::Trigger: break;
        }
        mask |= uint64_t{1} << index;
    }
    state_->Changed(mask);  // on the server: on to the other clients
}

uint64_t NetworkAnimator::ChangedSinceLastSend() {
    int count = std::min(parameters->Count(), 64);
    lastSent_.resize(static_cast<size_t>(count), NAN);
    uint64_t mask = 0;
    for (int i = 0; i < count; ++i) {
        float value;
        switch (parameters->TypeOf(i)) {
            case Type::Float: value = parameters->GetFloat(i); break;
            case Type::Int: value = static_cast<float>(parameters->GetInt(i)); break;
            case Type::Bool: value = parameters->GetBool(i) ? 1.f : 0.f; break;
            default: continue;
        }
        if (!(value == lastSent_[static_cast<size_t>(i)])) {
            lastSent_[static_cast<size_t>(i)] = value;
            mask |= uint64_t{1} << i;
        }
    }
    return mask;
}

void NetworkAnimator::LateUpdate() {
    if (parameters == nullptr || !IsControlling()) return;
    double now = sceneObject().peer().time().unscaledTime;
    float rate = NetworkSystem::Of(sceneObject().peer()).sendRate;
    if (now - lastSend_ < 1.0 / std::max(rate, 0.001f) - 1e-9) return;
    uint64_t mask = ChangedSinceLastSend();
    if (mask == 0) return;
    lastSend_ = now;
    if (isServer()) {
        state_->Changed(mask);
        return;
    }
    NetworkWriter w;
    WriteValues(w, mask);
    CmdParameters.Send(this, std::vector<uint8_t>(w.Data().begin(), w.Data().end()));
}

void NetworkAnimator::SetTrigger(int index) {
    if (parameters == nullptr || index < 0 || index >= parameters->Count()) return;
    parameters->SetTrigger(index);
    if (!IsControlling()) return;
    if (isServer()) RpcTrigger.Send(this, static_cast<int32_t>(index));
    else CmdTrigger.Send(this, static_cast<int32_t>(index));
}

void NetworkAnimator::UserCode_CmdParameters(std::vector<uint8_t> values) {
    if (!clientAuthority) return;
    NetworkReader r(values);
    std::vector<std::pair<int, float>> parsed;
    if (!ReadValues(r, parsed) || !r.AtEnd()) {
        Engine::Log::Warning("NetworkAnimator: malformed parameters from the owner of " + sceneObject().name() + " dropped");
        return;
    }
    ApplyValues(parsed);
}

void NetworkAnimator::UserCode_CmdTrigger(int32_t index) {
    if (!clientAuthority || parameters == nullptr || index < 0 || index >= parameters->Count() ||
        parameters->TypeOf(index) != Type::Trigger)
        return;
    parameters->SetTrigger(index);
    RpcTrigger.Send(this, index);
}

void NetworkAnimator::UserCode_RpcTrigger(int32_t index) {
    if (IsControlling() || isServer()) return;  // fired there already
    if (parameters == nullptr || index < 0 || index >= parameters->Count() || parameters->TypeOf(index) != Type::Trigger)
        return;
    parameters->SetTrigger(index);
}

}  // namespace Korvane::Netcode
