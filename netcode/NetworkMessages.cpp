/*
 * Writes the larger replication messages to bytes and reads them back. Fields follow each other
 * without tags, so each Deserialize must read in exactly the order and types its Serialize writes,
 * and both peers must agree. Callers check the reader before they use the fields.
 */
#include "netcode/NetworkMessages.h"

namespace Korvane::Netcode {

void SpawnMessage::Serialize(NetworkWriter& w) const {
    w.WriteUInt32(netId);
    w.WriteBool(isLocalPlayer);
    w.WriteBool(isOwner);
    w.WriteUInt64(sceneId);
    w.WriteString(assetId);
    w.WriteVector3(position);
    w.WriteQuaternion(rotation);
    w.WriteVector3(scale);
    w.WriteBytes(payload);
}

void SpawnMessage::Deserialize(NetworkReader& r) {
    netId = r.ReadUInt32();
    isLocalPlayer = r.ReadBool();
    isOwner = r.ReadBool();
    sceneId = r.ReadUInt64();
    assetId = r.ReadString();
    position = r.ReadVector3();
    rotation = r.ReadQuaternion();
    scale = r.ReadVector3();
    payload = r.ReadBytes(kMaxMessageBytes);
    // Both checks run only on a clean read, so an earlier failure keeps its own error. Id 0 marks
    // an unspawned object. A scene id of 7 with an empty assetId passes; 0 with an empty one
    // fails.
    if (r.ok() && netId == 0) r.Fail("spawn with net id 0");
    if (r.ok() && sceneId == 0 && assetId.empty()) r.Fail("spawn names neither a scene object nor a template");
}

void EntityStateMessage::Serialize(NetworkWriter& w) const {
    w.WriteUInt32(netId);
    w.WriteBytes(payload);
}

void EntityStateMessage::Deserialize(NetworkReader& r) {
    netId = r.ReadUInt32();
    payload = r.ReadBytes(kMaxMessageBytes);
}

void RemoteCallMessage::Serialize(NetworkWriter& w) const {
    w.WriteUInt32(netId);
    w.WriteByte(componentIndex);
    w.WriteUInt32(functionHash);
    w.WriteBytes(arguments);
}

void RemoteCallMessage::Deserialize(NetworkReader& r) {
    // Reading through the view keeps one copy of the layout; the arguments are then copied so the
    // message can outlive the reader's data.
    RemoteCallView view;
    view.Deserialize(r);
    netId = view.netId;
    componentIndex = view.componentIndex;
    functionHash = view.functionHash;
    arguments.assign(view.arguments.begin(), view.arguments.end());
}

void RemoteCallView::Deserialize(NetworkReader& r) {
    netId = r.ReadUInt32();
    componentIndex = r.ReadByte();
    functionHash = r.ReadUInt32();
    arguments = r.ReadBytesView(kMaxMessageBytes);
}

// The two flags come in the opposite order to SpawnMessage. Mixing them up raises no read error:
// an owned object that is not the player would arrive as an unowned player.
void ChangeOwnerMessage::Serialize(NetworkWriter& w) const {
    w.WriteUInt32(netId);
    w.WriteBool(isOwner);
    w.WriteBool(isLocalPlayer);
}

void ChangeOwnerMessage::Deserialize(NetworkReader& r) {
    netId = r.ReadUInt32();
    isOwner = r.ReadBool();
    isLocalPlayer = r.ReadBool();
}

}  // namespace Korvane::Netcode
