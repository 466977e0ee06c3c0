#pragma once
// The base of every networked component: synchronised members, commands, client calls and target calls.
//
// Synchronised members (SyncVar, SyncSet, SyncDictionary) are numbered in declaration order; member i
// owns dirty bit 1 << i. Wire forms of one component:
//   full state   every member's full form, in declaration order
//   delta        uint64 dirty mask | the delta form of each dirty member, in declaration order
// A SyncVar's full and delta forms are its value. A set or dictionary's full form is
//   uint32 count | items (a dictionary: key, value pairs)
// and its delta form is the list of operations since the last send:
//   uint32 count | per operation: byte op (Add 0, Remove 1, Set 2, Clear 3) | operands
//   (set Add/Remove: item; dictionary Add/Set: key, value; dictionary Remove: key; Clear: nothing)
// Received values are parsed completely before any is applied, so a malformed message changes nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "netcode/NetTraits.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/Transport.h"

namespace Korvane::Netcode {

class NetworkBehaviour;
class NetworkConnection;
class NetworkConnectionToClient;

// A networked-object reference travels as its net id (0 for none) and reads as null when unknown here.
template <>
struct NetTraits<Engine::Ref<NetworkIdentity>> {
    static void Write(NetworkWriter& w, const Engine::Ref<NetworkIdentity>& v) { w.WriteUInt32(v ? v->netId() : 0); }
    static Engine::Ref<NetworkIdentity> Read(NetworkReader& r) {
        uint32_t id = r.ReadUInt32();
        return id == 0 ? nullptr : NetworkIdentity::Find(id);
    }
};

class SyncMember {
public:
    explicit SyncMember(NetworkBehaviour* owner);
    virtual ~SyncMember() = default;
    SyncMember(const SyncMember&) = delete;
    SyncMember& operator=(const SyncMember&) = delete;

    virtual void WriteFull(NetworkWriter& w) const = 0;
    virtual void WriteDelta(NetworkWriter& w) const = 0;
    virtual void ParseFull(NetworkReader& r) = 0;
    virtual void ParseDelta(NetworkReader& r) = 0;
    virtual void ApplyPending() = 0;  // runs hooks and callbacks for what changed
    virtual void DiscardPending() = 0;
    virtual void ClearChanges() {}

protected:
    // Whether a write here should be synchronised: the server is active on this peer.
    bool ServerWrites() const;
    // Host mode: hooks run at once when the server writes.
    bool HostRunsHooks() const;
    void MarkDirty();

    NetworkBehaviour* owner_;
    int index_;
};

template <class T>
class SyncVar final : public SyncMember {
public:
    using Hook = std::function<void(const T& oldValue, const T& newValue)>;

    explicit SyncVar(NetworkBehaviour* owner, T initial = T{}) : SyncMember(owner), value_(std::move(initial)) {}
    // `hook` is a member of the owner taking (old, new).
    template <class C, class M>
    SyncVar(C* owner, T initial, M hook)
        : SyncMember(owner), value_(std::move(initial)), hook_([owner, hook](const T& o, const T& n) { (owner->*hook)(o, n); }) {}

    const T& value() const { return value_; }
    operator const T&() const { return value_; }
    SyncVar& operator=(const T& v) {
        Set(v);
        return *this;
    }
    void Set(const T& v) {
        if (!ServerWrites()) {
            value_ = v;  // not networked here: a local value only
            return;
        }
        if (v == value_) return;
        T old = value_;
        value_ = v;
        MarkDirty();
        if (hook_ && HostRunsHooks() && !inHook_) {
            inHook_ = true;
            hook_(old, value_);
            inHook_ = false;
        }
    }

    void WriteFull(NetworkWriter& w) const override { WriteValue(w, value_); }
    void WriteDelta(NetworkWriter& w) const override { WriteValue(w, value_); }
    void ParseFull(NetworkReader& r) override {
        T v = ReadValue<T>(r);
        if (r.ok()) pending_ = std::move(v);
    }
    void ParseDelta(NetworkReader& r) override { ParseFull(r); }
    void ApplyPending() override {
        if (!pending_) return;
        bool changed = !(*pending_ == value_);
        if (changed) std::swap(value_, *pending_);  // pending_ now holds the old value
        if (changed && hook_) hook_(*pending_, value_);
        pending_.reset();
    }
    void DiscardPending() override { pending_.reset(); }

private:
    T value_;
    Hook hook_;
    std::optional<T> pending_;
    bool inHook_ = false;
};

enum class SyncOperation : uint8_t { Add = 0, Remove = 1, Set = 2, Clear = 3 };

template <class T>
class SyncSet final : public SyncMember {
public:
    using Callback = std::function<void(SyncOperation op, const T& item)>;
    explicit SyncSet(NetworkBehaviour* owner) : SyncMember(owner) {}

    Callback OnChange;  // runs on clients for each received operation; on the host at each write

    bool Add(const T& item) {
        if (!items_.insert(item).second) return false;
        Record(SyncOperation::Add, item);
        return true;
    }
    bool Remove(const T& item) {
        if (items_.erase(item) == 0) return false;
        Record(SyncOperation::Remove, item);
        return true;
    }
    void Clear() {
        items_.clear();
        Record(SyncOperation::Clear, T{});
    }
    bool Contains(const T& item) const { return items_.contains(item); }
    size_t size() const { return items_.size(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    void WriteFull(NetworkWriter& w) const override {
        w.WriteUInt32(static_cast<uint32_t>(items_.size()));
        for (const auto& item : items_) WriteValue(w, item);
    }
    void WriteDelta(NetworkWriter& w) const override {
        w.WriteUInt32(static_cast<uint32_t>(changes_.size()));
        for (const auto& [op, item] : changes_) {
            w.WriteByte(static_cast<uint8_t>(op));
            if (op != SyncOperation::Clear) WriteValue(w, item);
        }
    }
    void ParseFull(NetworkReader& r) override {
        uint32_t count = r.ReadUInt32();
        if (count > r.Remaining()) r.Fail("set count beyond the message");
        std::set<T> items;
        for (uint32_t i = 0; i < count && r.ok(); ++i) items.insert(ReadValue<T>(r));
        if (r.ok()) pendingFull_ = std::move(items);
    }
    void ParseDelta(NetworkReader& r) override {
        uint32_t count = r.ReadUInt32();
        if (count > r.Remaining()) r.Fail("operation count beyond the message");
        std::vector<std::pair<SyncOperation, T>> ops;
        for (uint32_t i = 0; i < count && r.ok(); ++i) {
            uint8_t op = r.ReadByte();
            if (op != 0 && op != 1 && op != 3) {
                r.Fail("bad set operation " + std::to_string(op));
                break;
            }
            T item{};
            if (op != 3) item = ReadValue<T>(r);
            ops.emplace_back(static_cast<SyncOperation>(op), std::move(item));
        }
        if (r.ok()) pendingOps_ = std::move(ops);
    }
    void ApplyPending() override {
        if (pendingFull_) items_ = std::move(*pendingFull_);
        pendingFull_.reset();
        auto ops = std::move(pendingOps_);
        pendingOps_.clear();
        for (auto& [op, item] : ops) {
            if (op == SyncOperation::Add) items_.insert(item);
            if (op == SyncOperation::Remove) items_.erase(item);
            if (op == SyncOperation::Clear) items_.clear();
            if (OnChange) OnChange(op, item);
        }
    }
    void DiscardPending() override {
        pendingFull_.reset();
        pendingOps_.clear();
    }
    void ClearChanges() override { changes_.clear(); }

private:
    void Record(SyncOperation op, const T& item) {
        if (!ServerWrites()) return;
        changes_.emplace_back(op, item);
        MarkDirty();
        if (OnChange && HostRunsHooks()) OnChange(op, item);
    }
    std::set<T> items_;
    std::vector<std::pair<SyncOperation, T>> changes_;
    std::optional<std::set<T>> pendingFull_;
    std::vector<std::pair<SyncOperation, T>> pendingOps_;
};

template <class K, class V>
class SyncDictionary final : public SyncMember {
public:
    using Callback = std::function<void(SyncOperation op, const K& key, const V& value)>;
    explicit SyncDictionary(NetworkBehaviour* owner) : SyncMember(owner) {}

    Callback OnChange;

    void Set(const K& key, const V& value) {
        auto it = items_.find(key);
        SyncOperation op = it == items_.end() ? SyncOperation::Add : SyncOperation::Set;
        if (it != items_.end() && it->second == value) return;
        items_[key] = value;
        Record(op, key, value);
    }
    bool Remove(const K& key) {
        auto it = items_.find(key);
        if (it == items_.end()) return false;
        V old = it->second;
        items_.erase(it);
        Record(SyncOperation::Remove, key, old);
        return true;
    }
    void Clear() {
        items_.clear();
        Record(SyncOperation::Clear, K{}, V{});
    }
    const V* Find(const K& key) const {
        auto it = items_.find(key);
        return it == items_.end() ? nullptr : &it->second;
    }
    bool Contains(const K& key) const { return items_.contains(key); }
    size_t size() const { return items_.size(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    void WriteFull(NetworkWriter& w) const override {
        w.WriteUInt32(static_cast<uint32_t>(items_.size()));
        for (const auto& [k, v] : items_) {
            WriteValue(w, k);
            WriteValue(w, v);
        }
    }
    void WriteDelta(NetworkWriter& w) const override {
        w.WriteUInt32(static_cast<uint32_t>(changes_.size()));
        for (const auto& c : changes_) {
            w.WriteByte(static_cast<uint8_t>(c.op));
            if (c.op == SyncOperation::Clear) continue;
            WriteValue(w, c.key);
            if (c.op != SyncOperation::Remove) WriteValue(w, c.value);
        }
    }
    void ParseFull(NetworkReader& r) override {
        uint32_t count = r.ReadUInt32();
        if (count > r.Remaining()) r.Fail("dictionary count beyond the message");
        std::map<K, V> items;
        for (uint32_t i = 0; i < count && r.ok(); ++i) {
            K k = ReadValue<K>(r);
            V v = ReadValue<V>(r);
            items[std::move(k)] = std::move(v);
        }
        if (r.ok()) pendingFull_ = std::move(items);
    }
    void ParseDelta(NetworkReader& r) override {
        uint32_t count = r.ReadUInt32();
        if (count > r.Remaining()) r.Fail("operation count beyond the message");
        std::vector<Change> ops;
        for (uint32_t i = 0; i < count && r.ok(); ++i) {
            uint8_t op = r.ReadByte();
            if (op > 3) {
                r.Fail("bad dictionary operation " + std::to_string(op));
                break;
            }
            Change c{static_cast<SyncOperation>(op), K{}, V{}};
            if (c.op != SyncOperation::Clear) c.key = ReadValue<K>(r);
            if (c.op == SyncOperation::Add || c.op == SyncOperation::Set) c.value = ReadValue<V>(r);
            ops.push_back(std::move(c));
        }
        if (r.ok()) pendingOps_ = std::move(ops);
    }
    void ApplyPending() override {
        if (pendingFull_) items_ = std::move(*pendingFull_);
        pendingFull_.reset();
        auto ops = std::move(pendingOps_);
        pendingOps_.clear();
        for (auto& c : ops) {
            switch (c.op) {
                case SyncOperation::Add:
                case SyncOperation::Set: items_[c.key] = c.value; break;
                case SyncOperation::Remove: {
                    auto it = items_.find(c.key);
                    if (it != items_.end()) {
                        c.value = it->second;  // the callback sees the removed value
                        items_.erase(it);
                    }
                    break;
                }
                case SyncOperation::Clear: items_.clear(); break;
            }
            if (OnChange) OnChange(c.op, c.key, c.value);
        }
    }
    void DiscardPending() override {
        pendingFull_.reset();
        pendingOps_.clear();
    }
    void ClearChanges() override { changes_.clear(); }

private:
    struct Change {
        SyncOperation op;
        K key;
        V value;
    };
    void Record(SyncOperation op, const K& key, const V& value) {
        if (!ServerWrites()) return;
        changes_.push_back({op, key, value});
        MarkDirty();
        if (OnChange && HostRunsHooks()) OnChange(op, key, value);
    }
    std::map<K, V> items_;
    std::vector<Change> changes_;
    std::optional<std::map<K, V>> pendingFull_;
    std::vector<Change> pendingOps_;
};

// ---- Commands, client calls, target calls ---------------------------------------------------------

enum class RemoteCallKind : uint8_t { Command, ClientRpc, TargetRpc };

struct RemoteCall {
    uint32_t hash = 0;            // of "Class.Method"
    RemoteCallKind kind = RemoteCallKind::Command;
    Channel channel = Channel::Reliable;
    bool requiresAuthority = true;  // commands: only the owner may send it
    bool includeOwner = true;       // client calls: the owning client receives it too
    std::string qualifiedName;    // "Class.Method"
    std::string name;             // "Method"
    // Parses the arguments and runs the method; false (with the reason in the reader) when they are bad.
    std::function<bool(NetworkBehaviour&, NetworkReader&)> invoke;
};

namespace RemoteCalls {
// Adds a call to the table (at static initialisation). Two names with one hash stop the program.
const RemoteCall& Register(RemoteCall call);
const RemoteCall* Find(uint32_t hash);
uint32_t HashOf(std::string_view qualifiedName);
}  // namespace RemoteCalls

class NetworkBehaviour : public Engine::Component {
public:
    NetworkIdentity* netIdentity() const;
    uint32_t netId() const;
    bool isServer() const;
    bool isClient() const;
    bool isLocalPlayer() const;
    bool isOwned() const;
    NetworkConnectionToClient* connectionToClient() const;
    // The connection whose command is running right now (server side), else null.
    NetworkConnectionToClient* commandSender() const;
    int ComponentIndex() const;

    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    virtual void OnStartLocalPlayer() {}
    virtual void OnStartAuthority() {}
    virtual void OnStopAuthority() {}

    uint64_t syncDirtyBits() const { return dirtyBits_; }
    size_t syncMemberCount() const { return members_.size(); }
    void SerializeFull(NetworkWriter& w) const;
    void SerializeDelta(NetworkWriter& w) const;
    // Parse only; Apply runs afterwards once the whole message is known to be good.
    bool ParseFull(NetworkReader& r);
    bool ParseDelta(NetworkReader& r);
    void ApplyPending();
    void DiscardPending();
    void ClearDirty();

    // Server: runs a command `sender` sent to this component, with commandSender() naming it meanwhile.
    // False when the arguments do not read.
    bool RunCommand(const RemoteCall& call, NetworkConnectionToClient& sender, NetworkReader& arguments);
    // Sending side of the three kinds of call; Remote<...>::Send below is the typed way in.
    void SendCommandBytes(const RemoteCall& call, std::span<const uint8_t> arguments);
    void SendRpcBytes(const RemoteCall& call, std::span<const uint8_t> arguments);
    void SendTargetRpcBytes(const RemoteCall& call, NetworkConnection* target, std::span<const uint8_t> arguments);
    // The call message of this object and component for `call`, carrying `arguments`.
    template <class Message>
    Message CallMessage(const RemoteCall& call, std::span<const uint8_t> arguments) const;

private:
    friend class SyncMember;
    // The first dirty bit was set: the server is told, when this object is spawned there.
    void QueueStateSend();
    std::vector<SyncMember*> members_;
    uint64_t dirtyBits_ = 0;
    mutable NetworkIdentity* identity_ = nullptr;
    NetworkConnectionToClient* commandSender_ = nullptr;
};

template <class M>
struct MethodTraits;
template <class C, class... A>
struct MethodTraits<void (C::*)(A...)> {
    using Class = C;
    using Args = std::tuple<std::decay_t<A>...>;
};

// One remote method of a network component. Declare it once per method, at namespace scope in the .cpp:
//   const Remote<&MenuPlayer::UserCode_CmdSetName> MenuPlayer::CmdSetNameCall{
//       "MenuPlayer.CmdSetName", RemoteCallKind::Command, Channel::Reliable};
// and call it from the stub: void MenuPlayer::CmdSetName(std::string n) { CmdSetNameCall.Send(this, n); }
template <auto Method>
class Remote {
    using Traits = MethodTraits<decltype(Method)>;
    using Class = typename Traits::Class;
    using Args = typename Traits::Args;

public:
    Remote(std::string qualifiedName, RemoteCallKind kind, Channel channel, bool requiresAuthority = true,
           bool includeOwner = true)
        : call_(RemoteCalls::Register(Make(std::move(qualifiedName), kind, channel, requiresAuthority, includeOwner))) {}

    const RemoteCall& info() const { return call_; }

    // Command: to the server. Client call: to every observer. Target call: to the owner.
    template <class... A>
    void Send(NetworkBehaviour* self, A&&... args) const {
        NetworkWriter w;
        Write(w, Args{std::forward<A>(args)...});
        switch (call_.kind) {
            case RemoteCallKind::Command: self->SendCommandBytes(call_, w.Data()); break;
            case RemoteCallKind::ClientRpc: self->SendRpcBytes(call_, w.Data()); break;
            case RemoteCallKind::TargetRpc: self->SendTargetRpcBytes(call_, nullptr, w.Data()); break;
        }
    }
    // Target call to a chosen connection.
    template <class... A>
    void SendTo(NetworkBehaviour* self, NetworkConnection* target, A&&... args) const {
        NetworkWriter w;
        Write(w, Args{std::forward<A>(args)...});
        self->SendTargetRpcBytes(call_, target, w.Data());
    }

private:
    static void Write(NetworkWriter& w, const Args& args) {
        std::apply([&](const auto&... a) { (WriteValue(w, a), ...); }, args);
    }
    static RemoteCall Make(std::string qualifiedName, RemoteCallKind kind, Channel channel, bool requiresAuthority,
                           bool includeOwner) {
        RemoteCall call;
        call.includeOwner = includeOwner;
        call.hash = RemoteCalls::HashOf(qualifiedName);
        call.kind = kind;
        call.channel = channel;
        call.requiresAuthority = requiresAuthority;
        auto dot = qualifiedName.rfind('.');
        call.name = dot == std::string::npos ? qualifiedName : qualifiedName.substr(dot + 1);
        call.qualifiedName = std::move(qualifiedName);
        call.invoke = [](NetworkBehaviour& behaviour, NetworkReader& r) {
            auto* target = dynamic_cast<Class*>(&behaviour);
            if (target == nullptr) {
                r.Fail("call on a component of another type");
                return false;
            }
            Args args;
            // Braced evaluation keeps the wire order left to right.
            std::apply([&](auto&... a) { ((a = ReadValue<std::decay_t<decltype(a)>>(r)), ...); }, args);
            if (r.ok() && !r.AtEnd()) r.Fail("trailing bytes after the arguments");
            if (!r.ok()) return false;
            // Handed over, not copied: the arguments are read for this call alone.
            std::apply([&](auto&... a) { (target->*Method)(std::move(a)...); }, args);
            return true;
        };
        return call;
    }
    const RemoteCall& call_;
};

}  // namespace Korvane::Netcode
