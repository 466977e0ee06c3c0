/*
 * Carries a networked component's state and remote calls between peers. Synchronised members enrol
 * themselves with their owner at construction, and a server write sets a dirty bit that queues the
 * object for sending. Serialising then writes either the whole state or just the dirty members,
 * and ClearDirty must follow so the next write queues again. A receiver parses first and applies
 * afterwards, in two separate calls. Remote calls are registered by name hash, wrapped in a
 * message holding the object, component and hash, and handed to the client connection or the
 * server.
 */
#include "netcode/NetworkBehaviour.h"

#include <bit>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Netcode {

using Engine::Log;

// ---- synchronised members --------------------------------------------------------------------------

SyncMember::SyncMember(NetworkBehaviour* owner) : owner_(owner), index_(static_cast<int>(owner->members_.size())) {
    // The index was taken from the list size before this push, so members number 0, 1, 2 in
    // construction order. The limit is the width of the uint64 dirty mask: index 64 would have no
    // bit.
    if (index_ >= 64) throw std::logic_error("a network component has at most 64 synchronised members");
    owner->members_.push_back(this);
}

// Once the object has a net id, its identity decides; with no identity or an id of 0, the answer
// is whether this peer's server is active.
bool SyncMember::ServerWrites() const {
    auto* identity = owner_->netIdentity();
    if (identity != nullptr && identity->netId() != 0) return identity->isServer();
    // Not spawned yet: a server-side object being set up before Spawn also writes for the network.
    return NetworkSystem::Of(owner_->sceneObject().peer()).server().active();
}

bool SyncMember::HostRunsHooks() const {
    return NetworkSystem::Of(owner_->sceneObject().peer()).mode() == NetworkMode::Host;
}

void SyncMember::MarkDirty() {
    // Read before the bit is set, because only the change from clean to dirty queues the object.
    // Later writes just add bits until ClearDirty resets the mask.
    const bool wasClean = owner_->dirtyBits_ == 0;
    owner_->dirtyBits_ |= uint64_t{1} << index_;
    if (wasClean) owner_->QueueStateSend();
}

// ---- the component ---------------------------------------------------------------------------------

NetworkIdentity* NetworkBehaviour::netIdentity() const {
    // Only a found identity is cached, so a component asked before its parent has one searches
    // again next time. The search includes parents, letting several components share one identity.
    if (identity_ == nullptr) identity_ = sceneObject().GetComponentInParent<NetworkIdentity>();
    return identity_;
}
uint32_t NetworkBehaviour::netId() const { return netIdentity() ? netIdentity()->netId() : 0; }
bool NetworkBehaviour::isServer() const { return netIdentity() && netIdentity()->isServer(); }
bool NetworkBehaviour::isClient() const { return netIdentity() && netIdentity()->isClient(); }
bool NetworkBehaviour::isLocalPlayer() const { return netIdentity() && netIdentity()->isLocalPlayer(); }
bool NetworkBehaviour::isOwned() const { return netIdentity() && netIdentity()->isOwned(); }
NetworkConnectionToClient* NetworkBehaviour::connectionToClient() const {
    return netIdentity() ? netIdentity()->connectionToClient() : nullptr;
}
NetworkConnectionToClient* NetworkBehaviour::commandSender() const { return commandSender_; }

// The sender is known only while the method runs, so a command that needs it later must keep it
// itself.
bool NetworkBehaviour::RunCommand(const RemoteCall& call, NetworkConnectionToClient& sender, NetworkReader& arguments) {
    commandSender_ = &sender;
    bool ok = call.invoke(*this, arguments);
    commandSender_ = nullptr;
    return ok;
}

int NetworkBehaviour::ComponentIndex() const {
    auto* identity = netIdentity();
    if (identity == nullptr) return -1;
    const auto& list = identity->behaviours();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == this) return static_cast<int>(i);
    return -1;
}

// No count or member tag is written, so both peers must declare the same members in the same
// order.
void NetworkBehaviour::SerializeFull(NetworkWriter& w) const {
    for (auto* m : members_) m->WriteFull(w);
}

void NetworkBehaviour::SerializeDelta(NetworkWriter& w) const {
    // With members 0 and 2 dirty the mask is 5, followed by member 0's delta and then member 2's.
    w.WriteUInt64(dirtyBits_);
    for (size_t i = 0; i < members_.size(); ++i)
        if (dirtyBits_ & (uint64_t{1} << i)) members_[i]->WriteDelta(w);
}

bool NetworkBehaviour::ParseFull(NetworkReader& r) {
    for (auto* m : members_) {
        m->ParseFull(r);
        if (!r.ok()) break;
    }
    // Members before the failing one already hold parsed values, so all are discarded, not just
    // the one that failed.
    if (!r.ok()) DiscardPending();
    return r.ok();
}

bool NetworkBehaviour::ParseDelta(NetworkReader& r) {
    uint64_t mask = r.ReadUInt64();
    // With 3 members, mask 8 shifts to 1 and is refused. A full 64 members skips the test, since
    // every bit then has an owner and shifting by 64 is undefined.
    if (r.ok() && members_.size() < 64 && (mask >> members_.size()) != 0) r.Fail("dirty mask names unknown members");
    for (size_t i = 0; i < members_.size() && r.ok(); ++i)
        if (mask & (uint64_t{1} << i)) members_[i]->ParseDelta(r);
    if (!r.ok()) DiscardPending();
    return r.ok();
}

void NetworkBehaviour::ApplyPending() {
    // Members apply one after another, so a hook run by an early member still sees the old values
    // of later ones.
    for (auto* m : members_) m->ApplyPending();
}
void NetworkBehaviour::DiscardPending() {
    for (auto* m : members_) m->DiscardPending();
}
void NetworkBehaviour::QueueStateSend() {
    // Only the objects queued here are looked at when the server sends state, so every component that
    // turns dirty while its object is spawned on the server queues it. Dirty before the spawn needs
    // nothing: the spawn carries the full state and clears the bits.
    auto* identity = netIdentity();
    if (identity != nullptr && identity->netId() != 0 && identity->isServer())
        NetworkSystem::Of(sceneObject().peer()).server().QueueStateChange(identity->netId());
}

// Run this after the deltas are written, as it drops the recorded operations they are built from.
// The loop removes the lowest set bit each turn: mask 5 visits member 0, then member 2.
void NetworkBehaviour::ClearDirty() {
    // Only a member that recorded a change holds one: recording it set the member's bit.
    for (uint64_t bits = dirtyBits_; bits != 0; bits &= bits - 1) members_[static_cast<size_t>(std::countr_zero(bits))]->ClearChanges();
    dirtyBits_ = 0;
}

// ---- remote calls ----------------------------------------------------------------------------------

namespace RemoteCalls {
namespace {
// Looked up for every call that arrives; its elements stay where they are as it grows.
std::unordered_map<uint32_t, RemoteCall>& Table() {
    // Built on first use, so static Remote objects in any source file can register whatever their
    // initialisation order.
    static std::unordered_map<uint32_t, RemoteCall> table;  // code, fixed once static initialisation is done
    return table;
}
}  // namespace

// 32-bit FNV-1a over the qualified name. The result identifies the call on the wire, so renaming a
// method on one peer alone breaks the match.
uint32_t HashOf(std::string_view qualifiedName) {
    uint32_t hash = 2166136261u;
    for (char c : qualifiedName) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would change the hash between platforms.
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

const RemoteCall& Register(RemoteCall call) {
    auto& table = Table();
    auto it = table.find(call.hash);
    if (it != table.end()) {
        if (it->second.qualifiedName != call.qualifiedName)
            throw std::logic_error("remote calls " + it->second.qualifiedName + " and " + call.qualifiedName + " share a hash");
        // Registering the same name again returns the first entry, and the new call's channel and
        // flags are ignored.
        return it->second;
    }
    return table.emplace(call.hash, std::move(call)).first->second;
}

const RemoteCall* Find(uint32_t hash) {
    auto& table = Table();
    auto it = table.find(hash);
    return it == table.end() ? nullptr : &it->second;
}
}  // namespace RemoteCalls

template <class Message>
Message NetworkBehaviour::CallMessage(const RemoteCall& call, std::span<const uint8_t> arguments) const {
    Message m;
    m.netId = netId();
    // The index travels as one byte, so a component missing from its identity's list, index -1, is
    // sent as 255.
    m.componentIndex = static_cast<uint8_t>(ComponentIndex());
    m.functionHash = call.hash;
    m.arguments.assign(arguments.begin(), arguments.end());
    return m;
}

// A command failing these checks is logged and dropped, not kept for later.
void NetworkBehaviour::SendCommandBytes(const RemoteCall& call, std::span<const uint8_t> arguments) {
    auto& client = NetworkSystem::Of(sceneObject().peer()).client();
    if (!client.active()) {
        Log::Error("Command Function " + call.name + " called without an active client.");
        return;
    }
    if (call.requiresAuthority && !isOwned()) {
        Log::Warning("Trying to send command " + call.name + " for object without authority: " + sceneObject().name());
        return;
    }
    if (client.connection() == nullptr || !client.ready()) {
        Log::Warning("Send command " + call.name + " attempted while the client is not ready.");
        return;
    }
    auto m = CallMessage<CommandMessage>(call, arguments);
    client.connection()->Send(m, call.channel);
}

void NetworkBehaviour::SendRpcBytes(const RemoteCall& call, std::span<const uint8_t> arguments) {
    auto& server = NetworkSystem::Of(sceneObject().peer()).server();
    if (!server.active() || !isServer()) {
        Log::Error("RPC Function " + call.name + " called without an active server.");
        return;
    }
    auto m = CallMessage<RpcMessage>(call, arguments);
    server.SendRpc(*netIdentity(), m, call.channel, nullptr, call.includeOwner ? nullptr : connectionToClient());
}

void NetworkBehaviour::SendTargetRpcBytes(const RemoteCall& call, NetworkConnection* target,
                                          std::span<const uint8_t> arguments) {
    auto& server = NetworkSystem::Of(sceneObject().peer()).server();
    if (!server.active() || !isServer()) {
        Log::Error("TargetRPC Function " + call.name + " called without an active server.");
        return;
    }
    // Remote::Send passes null here, which means the owner; SendTo names a connection.
    if (target == nullptr) target = connectionToClient();
    if (target == nullptr) {
        Log::Error("TargetRPC " + call.name + " was given no connection and " + sceneObject().name() + " has no owner.");
        return;
    }
    auto m = CallMessage<RpcMessage>(call, arguments);
    server.SendRpc(*netIdentity(), m, call.channel, target, nullptr);
}

}  // namespace Korvane::Netcode
