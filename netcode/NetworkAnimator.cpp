/*
 * Replicates an animator's parameters and triggers between server and clients. Values travel in
 * three forms: State writes them whole, SnapshotValues packs each into one integer, and a
 * controlling client sends the changed ones by command. Triggers are events rather than values, so
 * they go separately as remote calls. IsControlling decides whose values count: it gates sending
 * and keeps received full state and trigger calls off the controlling side. Parameters are
 * addressed by index, so both ends need the same list, and the 64-bit mask limits value
 * replication to the first 64.
 */
#include "netcode/NetworkAnimator.h"

#include <bit>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Netcode {

using Type = AnimatorParameters::Type;

// Reliable because only changes are sent: ChangedSinceLastSend has already recorded them as sent
// and would not repeat a lost one.
const Remote<&NetworkAnimator::UserCode_CmdParameters> NetworkAnimator::CmdParameters{
    "NetworkAnimator.CmdParameters", RemoteCallKind::Command, Channel::Reliable};
const Remote<&NetworkAnimator::UserCode_CmdTrigger> NetworkAnimator::CmdTrigger{
    "NetworkAnimator.CmdTrigger", RemoteCallKind::Command, Channel::Reliable};
// Reliable because a trigger fires once; snapshots leave its slot at 0, so nothing later would
// make up for a lost call.
const Remote<&NetworkAnimator::UserCode_RpcTrigger> NetworkAnimator::RpcTrigger{
    "NetworkAnimator.RpcTrigger", RemoteCallKind::ClientRpc, Channel::Reliable};

// The parameters as a synchronised member, for the full state a spawn carries. Later changes travel in
// the snapshots (SnapshotValues), so this member is never dirty.
class NetworkAnimator::State final : public SyncMember {
public:
    explicit State(NetworkAnimator* owner) : SyncMember(owner), animator_(owner) {}

    void WriteFull(NetworkWriter& w) const override { animator_->WriteValues(w, AllMask()); }
    void WriteDelta(NetworkWriter& w) const override { animator_->WriteValues(w, AllMask()); }
    void ParseFull(NetworkReader& r) override { Parse(r); }
    void ParseDelta(NetworkReader& r) override { Parse(r); }
    void ApplyPending() override {
        // Parsing only stages the values. The controlling side throws them away here, otherwise
        // older values would overwrite its own.
        if (!animator_->IsControlling()) animator_->ApplyValues(pending_);
        pending_.clear();
    }
    void DiscardPending() override { pending_.clear(); }

private:
    uint64_t AllMask() const {
        int count = animator_->parameters ? animator_->parameters->Count() : 0;
        // Shifting a 64-bit value by 64 is undefined, hence the separate case. Three parameters
        // give (1 << 3) - 1 = 0b111.
        return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    }
    void Parse(NetworkReader& r) {
        std::vector<std::pair<int, float>> values;
        // A malformed block leaves pending_ as it was.
        if (animator_->ReadValues(r, values)) pending_ = std::move(values);
    }
    NetworkAnimator* animator_;
    std::vector<std::pair<int, float>> pending_;
};

namespace {

// IEEE-754 binary16, rounded to nearest; what a snapshot carries of a float parameter.
uint32_t ToHalf(float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    uint32_t sign = (bits >> 16) & 0x8000;
    // Moves the exponent from the float's bias of 127 to the half's 15.
    int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFF;
    // NaN and the infinities all become the infinity pattern, which FromHalf turns into 0.
    if (!std::isfinite(value)) return sign | 0x7C00;
    if (exponent >= 31) return sign | 0x7BFF;  // the largest finite half
    // Too small for a normal half: the implicit leading 1 is made explicit and shifted into a
    // subnormal. For 2^-24 the exponent is -9 and the shift 23, so 0x800000 becomes 1, the
    // smallest step. Below 2^-25 only the sign is left.
    if (exponent <= 0) {
        if (exponent < -10) return sign;
        mantissa |= 0x800000;
        int shift = 14 - exponent;
        return sign | ((mantissa + (1u << (shift - 1))) >> shift);
    }
    // 0.1 has exponent 11 and its top ten mantissa bits are 0x266, giving 0x2E66, which FromHalf
    // reads back as about 0.09998.
    uint32_t half = sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
    if (mantissa & 0x1000) ++half;  // round; a carry into the exponent is still right
    return half;
}

float FromHalf(uint32_t half) {
    uint32_t sign = (half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    if (exponent == 0) {
        // Subnormals have no implicit leading 1 and count in steps of 2^-24.
        float v = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -v : v;
    }
    if (exponent == 31) return 0;  // never written for a finite value
    return std::bit_cast<float>(sign | ((exponent - 15 + 127) << 23) | (mantissa << 13));
}

}  // namespace

void NetworkAnimator::SnapshotValues(std::vector<uint32_t>& out) const {
    int count = parameters ? std::min(parameters->Count(), 64) : 0;
    // Each parameter keeps a slot, triggers too (as 0), so that position equals parameter index on
    // the receiving side.
    out.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        auto& v = out[static_cast<size_t>(i)];
        switch (parameters->TypeOf(i)) {
            case Type::Float: v = ToHalf(parameters->GetFloat(i)); break;
            case Type::Int: {
                int32_t n = parameters->GetInt(i);
                // Zigzag coding keeps small numbers of either sign small: 0, -1, 1, -2 become 0,
                // 1, 2, 3.
                v = (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31);
                break;
            }
            case Type::Bool: v = parameters->GetBool(i) ? 1 : 0; break;
            case Type::Trigger: break;
        }
    }
}

void NetworkAnimator::ApplySnapshotValues(const std::vector<uint32_t>& values) {
    int count = parameters ? std::min(parameters->Count(), 64) : 0;
    if (values.size() != static_cast<size_t>(count)) return;  // another build's animator
    for (int i = 0; i < count; ++i) {
        uint32_t v = values[static_cast<size_t>(i)];
        switch (parameters->TypeOf(i)) {
            case Type::Float: parameters->SetFloat(i, FromHalf(v)); break;
            // Undoes the zigzag: for 3 the low bit gives the mask 0xFFFFFFFF, and 1 ^ 0xFFFFFFFF
            // is -2.
            case Type::Int: parameters->SetInt(i, static_cast<int32_t>((v >> 1) ^ (~(v & 1) + 1))); break;
            case Type::Bool: parameters->SetBool(i, v != 0); break;
            case Type::Trigger: break;
        }
    }
}

NetworkAnimator::NetworkAnimator() : state_(std::make_unique<State>(this)) {}
// Defined here because destroying state_ needs the complete State class.
NetworkAnimator::~NetworkAnimator() = default;

// Without clientAuthority the server controls. With it the owner does, and the server only while
// the object has no client connection. An object whose network id is still 0 is controlled by
// nobody, so its changes stay local.
bool NetworkAnimator::IsControlling() const {
    auto* identity = netIdentity();
    if (identity == nullptr || identity->netId() == 0) return false;
    if (clientAuthority && identity->isOwned()) return true;
    return identity->isServer() && (!clientAuthority || identity->connectionToClient() == nullptr);
}

// Writes a mask of the parameters included, then their values in index order. Trigger bits are
// removed first: asked for 0b111 where parameter 1 is a trigger, it writes 0b101 and the values of
// 0 and 2. ReadValues must consume exactly this layout.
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
    // With 64 parameters every bit is valid, and the shift by 64 would be undefined.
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
    // Values read before the failure are dropped too, so a caller cannot apply half a message.
    if (!r.ok()) out.clear();
    return r.ok();
}

void NetworkAnimator::ApplyValues(const std::vector<std::pair<int, float>>& values) {
    if (parameters == nullptr) return;
    for (auto [index, value] : values) {
        switch (parameters->TypeOf(index)) {
            case Type::Float: parameters->SetFloat(index, value); break;
            case Type::Int: parameters->SetInt(index, static_cast<int>(value)); break;
            case Type::Bool: parameters->SetBool(index, value != 0); break;
            case Type::Trigger: break;
        }
    }
}

// Marks the changed values as sent while collecting them, so call it only when the result will be
// sent. `parameters` must not be null.
uint64_t NetworkAnimator::ChangedSinceLastSend() {
    int count = std::min(parameters->Count(), 64);
    // New slots start as NaN, which equals nothing, so the first call reports every value, even a
    // 0.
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
    // The server's values reach the others in its snapshots; an owning client sends its changes.
    if (parameters == nullptr || !IsControlling() || isServer()) return;
    double now = sceneObject().peer().time().unscaledTime;
    float rate = NetworkSystem::Of(sceneObject().peer()).sendRate;
    // At a sendRate of 20 this waits 0.05 s between sends. The 1e-9 keeps rounding from delaying a
    // send that is due by one more frame, and the lower bound on the rate avoids dividing by zero.
    if (now - lastSend_ < 1.0 / std::max(rate, 0.001f) - 1e-9) return;
    uint64_t mask = ChangedSinceLastSend();
    // lastSend_ is left alone when nothing changed, so the next change goes out without waiting.
    if (mask == 0) return;
    lastSend_ = now;
    NetworkWriter w;
    WriteValues(w, mask);
    CmdParameters.Send(this, w.Data());
}

// Fires locally at once, whoever calls it. Only the controlling side passes it on: a server
// straight to the clients, an owning client through CmdTrigger.
void NetworkAnimator::SetTrigger(int index) {
    if (parameters == nullptr || index < 0 || index >= parameters->Count()) return;
    parameters->SetTrigger(index);
    if (!IsControlling()) return;
    if (isServer()) RpcTrigger.Send(this, static_cast<int32_t>(index));
    else CmdTrigger.Send(this, static_cast<int32_t>(index));
}

void NetworkAnimator::UserCode_CmdParameters(std::span<const uint8_t> values) {
    if (!clientAuthority) return;
    NetworkReader r(values);
    // Bytes left over after the last value also reject the message, before anything is applied.
    if (!ReadValues(r, received_) || !r.AtEnd()) {
        Engine::Log::Warning("NetworkAnimator: malformed parameters from the owner of " + sceneObject().name() + " dropped");
        return;
    }
    ApplyValues(received_);
}

// The index comes from the network, so its range and type are checked before use. The server fires
// the trigger itself, then relays it; the owner that started it ignores the relay in
// UserCode_RpcTrigger.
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
