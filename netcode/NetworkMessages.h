#pragma once
// The replication layer's own messages. Each has one Serialize/Deserialize pair; Deserialize leaves any
// failure in the reader. Layout of each payload is given beside it (types as in NetworkWriter.h).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "netcode/MessageFraming.h"
#include "netcode/NetworkWriter.h"

namespace Korvane::Netcode {

// Implemented by every message type: static constexpr MessageId kId; Serialize; Deserialize.
template <class T>
concept NetworkMessage = requires(T t, const T ct, NetworkWriter& w, NetworkReader& r) {
    { T::kId } -> std::convertible_to<MessageId>;
    ct.Serialize(w);
    t.Deserialize(r);
};

namespace MessageIds {
inline constexpr MessageId Ready = 1;
inline constexpr MessageId NotReady = 2;
inline constexpr MessageId AddPlayer = 3;
inline constexpr MessageId Scene = 4;
inline constexpr MessageId Spawn = 5;
inline constexpr MessageId ObjectDestroy = 6;
inline constexpr MessageId EntityState = 7;
inline constexpr MessageId Command = 8;
inline constexpr MessageId Rpc = 9;
inline constexpr MessageId ChangeOwner = 10;
inline constexpr MessageId ObjectSpawnStarted = 11;
inline constexpr MessageId ObjectSpawnFinished = 12;
inline constexpr MessageId Disconnect = 13;
// Snapshots.h
inline constexpr MessageId Snapshot = 14;
inline constexpr MessageId ClientMove = 15;
inline constexpr MessageId SnapshotBounds = 16;
}  // namespace MessageIds

// (empty)
struct ReadyMessage {
    static constexpr MessageId kId = MessageIds::Ready;
    void Serialize(NetworkWriter&) const {}
    void Deserialize(NetworkReader&) {}
};
struct NotReadyMessage {
    static constexpr MessageId kId = MessageIds::NotReady;
    void Serialize(NetworkWriter&) const {}
    void Deserialize(NetworkReader&) {}
};
struct AddPlayerMessage {
    static constexpr MessageId kId = MessageIds::AddPlayer;
    void Serialize(NetworkWriter&) const {}
    void Deserialize(NetworkReader&) {}
};
struct ObjectSpawnStartedMessage {
    static constexpr MessageId kId = MessageIds::ObjectSpawnStarted;
    void Serialize(NetworkWriter&) const {}
    void Deserialize(NetworkReader&) {}
};
struct ObjectSpawnFinishedMessage {
    static constexpr MessageId kId = MessageIds::ObjectSpawnFinished;
    void Serialize(NetworkWriter&) const {}
    void Deserialize(NetworkReader&) {}
};

// string sceneName
struct SceneMessage {
    static constexpr MessageId kId = MessageIds::Scene;
    std::string sceneName;
    void Serialize(NetworkWriter& w) const { w.WriteString(sceneName); }
    void Deserialize(NetworkReader& r) { sceneName = r.ReadString(); }
};

// uint32 netId | bool isLocalPlayer | bool isOwner | uint64 sceneId | string assetId |
// Vector3 position | Quaternion rotation | Vector3 scale | bytes payload (full state of every component)
// sceneId != 0 names an object of the scene; otherwise assetId names the template to instantiate.
struct SpawnMessage {
    static constexpr MessageId kId = MessageIds::Spawn;
    uint32_t netId = 0;
    bool isLocalPlayer = false;
    bool isOwner = false;
    uint64_t sceneId = 0;
    std::string assetId;
    Engine::Vector3 position;
    Engine::Quaternion rotation;
    Engine::Vector3 scale{1, 1, 1};
    std::vector<uint8_t> payload;
    void Serialize(NetworkWriter& w) const;
    void Deserialize(NetworkReader& r);
};

// uint32 netId
struct ObjectDestroyMessage {
    static constexpr MessageId kId = MessageIds::ObjectDestroy;
    uint32_t netId = 0;
    void Serialize(NetworkWriter& w) const { w.WriteUInt32(netId); }
    void Deserialize(NetworkReader& r) { netId = r.ReadUInt32(); }
};

// uint32 netId | bytes payload (delta of the dirty components)
struct EntityStateMessage {
    static constexpr MessageId kId = MessageIds::EntityState;
    uint32_t netId = 0;
    std::vector<uint8_t> payload;
    void Serialize(NetworkWriter& w) const;
    void Deserialize(NetworkReader& r);
};

// uint32 netId | byte componentIndex | uint32 functionHash | bytes arguments
// Used for commands (client → server) and for client and target calls (server → client).
struct RemoteCallMessage {
    uint32_t netId = 0;
    uint8_t componentIndex = 0;
    uint32_t functionHash = 0;
    std::vector<uint8_t> arguments;
    void Serialize(NetworkWriter& w) const;
    void Deserialize(NetworkReader& r);
};
// The same read in place, for the server's commands: `arguments` views the reader's data.
struct RemoteCallView {
    uint32_t netId = 0;
    uint8_t componentIndex = 0;
    uint32_t functionHash = 0;
    std::span<const uint8_t> arguments;
    void Deserialize(NetworkReader& r);
};
struct CommandMessage : RemoteCallMessage {
    static constexpr MessageId kId = MessageIds::Command;
};
struct RpcMessage : RemoteCallMessage {
    static constexpr MessageId kId = MessageIds::Rpc;
};

// uint32 netId | bool isOwner | bool isLocalPlayer
struct ChangeOwnerMessage {
    static constexpr MessageId kId = MessageIds::ChangeOwner;
    uint32_t netId = 0;
    bool isOwner = false;
    bool isLocalPlayer = false;
    void Serialize(NetworkWriter& w) const;
    void Deserialize(NetworkReader& r);
};

// string reason: why the server is closing the connection ("server full", a flood, a time-out)
struct DisconnectMessage {
    static constexpr MessageId kId = MessageIds::Disconnect;
    std::string reason;
    void Serialize(NetworkWriter& w) const { w.WriteString(reason); }
    void Deserialize(NetworkReader& r) { reason = r.ReadString(); }
};

// Largest payload accepted in one message, and the largest nested byte array.
inline constexpr size_t kMaxMessageBytes = 256 * 1024;

}  // namespace Korvane::Netcode
