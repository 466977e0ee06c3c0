#pragma once
// Synchronises an animator's parameters from the controlling peer (the owning client, or the server for
// objects nobody owns) to every other peer, and relays triggers. The server's values ride in its
// snapshots beside the object's transform; an owning client sends its changes as a command. The game connects its animator through
// AnimatorParameters, so this layer needs nothing of the animation system.
//
// Parameter values travel as: uint64 mask of the parameters included | per included parameter, in index
// order: float (Float), int32 (Int), bool (Bool). Triggers are not values: they travel as calls.
#include <cstdint>
#include <span>
#include <vector>

#include "netcode/NetworkBehaviour.h"

namespace Korvane::Netcode {

class AnimatorParameters {
public:
    enum class Type : uint8_t { Float, Int, Bool, Trigger };
    virtual ~AnimatorParameters() = default;
    virtual int Count() const = 0;  // at most 64
    virtual Type TypeOf(int index) const = 0;
    virtual float GetFloat(int index) const = 0;
    virtual void SetFloat(int index, float value) = 0;
    virtual int GetInt(int index) const = 0;
    virtual void SetInt(int index, int value) = 0;
    virtual bool GetBool(int index) const = 0;
    virtual void SetBool(int index, bool value) = 0;
    virtual void SetTrigger(int index) = 0;
};

class NetworkAnimator : public NetworkBehaviour {
public:
    NetworkAnimator();
    ~NetworkAnimator() override;

    bool clientAuthority = true;
    AnimatorParameters* parameters = nullptr;  // set by the game before the object spawns

    bool IsControlling() const;
    // On the controlling peer: fires the trigger here and on every other peer.
    void SetTrigger(int index);

    void LateUpdate() override;

    // `values` views the command's message, which outlives the call.
    void UserCode_CmdParameters(std::span<const uint8_t> values);
    void UserCode_CmdTrigger(int32_t index);
    void UserCode_RpcTrigger(int32_t index);
    static const Remote<&NetworkAnimator::UserCode_CmdParameters> CmdParameters;
    static const Remote<&NetworkAnimator::UserCode_CmdTrigger> CmdTrigger;
    static const Remote<&NetworkAnimator::UserCode_RpcTrigger> RpcTrigger;

    // Writes the parameters named by `mask`; reads them back without applying (false when malformed).
    void WriteValues(NetworkWriter& w, uint64_t mask) const;
    bool ReadValues(NetworkReader& r, std::vector<std::pair<int, float>>& out) const;
    void ApplyValues(const std::vector<std::pair<int, float>>& values);

    // The values as a snapshot carries them, one a parameter: floats as half-precision bits, ints
    // zig-zag mapped, bools 0 or 1, triggers 0.
    void SnapshotValues(std::vector<uint32_t>& out) const;
    void ApplySnapshotValues(const std::vector<uint32_t>& values);

private:
    class State;
    uint64_t ChangedSinceLastSend();
    std::unique_ptr<State> state_;
    std::vector<std::pair<int, float>> received_;  // UserCode_CmdParameters', kept for the next command
    std::vector<float> lastSent_;
    double lastSend_ = -1e9;
};

// The bytes form, read as a view into the message: only for arguments used before the call returns.
template <>
struct NetTraits<std::span<const uint8_t>> {
    static void Write(NetworkWriter& w, std::span<const uint8_t> v) { w.WriteBytes(v); }
    static std::span<const uint8_t> Read(NetworkReader& r) { return r.ReadBytesView(64 * 1024); }
};

}  // namespace Korvane::Netcode
