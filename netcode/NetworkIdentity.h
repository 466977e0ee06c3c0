#pragma once
// A networked object: the component that gives a scene object its net id and ties its network components
// together. Spawned objects come from a template (assetId); objects built as part of a scene carry a
// scene id instead and are matched by it on every peer.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"

namespace Korvane::Netcode {

class NetworkAnimator;
class NetworkBehaviour;
class NetworkConnectionToClient;
class NetworkTransform;

class NetworkIdentity final : public Engine::Component {
public:
    // Set by scene builders on objects that belong to the scene: unique in the scene, the same on every peer.
    uint64_t sceneId = 0;
    // The template this object is built from; set by the spawning code (see InstantiateNetworked).
    std::string assetId;

    uint32_t netId() const { return netId_; }
    bool isServer() const { return isServer_; }
    bool isClient() const { return isClient_; }
    bool isLocalPlayer() const { return isLocalPlayer_; }
    // The local client has authority over this object (its player, or an object assigned to it).
    bool isOwned() const { return isOwned_; }
    // Server side: the connection that owns it, or null (server-owned, e.g. a bot).
    NetworkConnectionToClient* connectionToClient() const { return connectionToClient_; }

    // The network components of this object and its children, in order; the index travels on the wire.
    const std::vector<NetworkBehaviour*>& behaviours() {
        if (!behavioursKnown_) FindBehaviours();
        return behaviours_;
    }
    // The first NetworkTransform and NetworkAnimator among them, or null (the snapshots ask for every
    // object each tick).
    NetworkTransform* networkTransform() {
        if (!behavioursKnown_) FindBehaviours();
        return networkTransform_;
    }
    NetworkAnimator* networkAnimator() {
        if (!behavioursKnown_) FindBehaviours();
        return networkAnimator_;
    }

    // Server only: gives `connection` authority over this object, or takes it back.
    bool AssignClientAuthority(NetworkConnectionToClient* connection);
    void RemoveClientAuthority();

    // The spawned object with this id on the current peer (client view first), or null.
    static NetworkIdentity* Find(uint32_t netId);

    void Awake() override;
    void OnDestroy() override;

    // ---- State changes, made by the peer's server and client; each fires the components' callbacks ----
    // Server: spawned as `netId`, owned by `owner` (null: by the server). The server's table already holds it.
    void SpawnOnServer(uint32_t netId, NetworkConnectionToClient* owner);
    // Server: left the server's table while the server runs (destroyed); its owner forgets it.
    void DespawnOnServer();
    // Server: the server shut down (its connections are gone already).
    void StopOnServer();
    // Server: the owning connection is gone.
    void ForgetOwner() { connectionToClient_ = nullptr; }
    // Client, before a spawn's state is read: the id is known so that a reference to the object itself
    // resolves. CancelClientSpawn undoes it when the state does not read.
    void BeginClientSpawn(uint32_t netId) { netId_ = netId; }
    void CancelClientSpawn() { netId_ = 0; }
    // Client: spawned here (on the host: the server's object seen by its own client).
    void SpawnOnClient(bool isLocalPlayer, bool isOwner);
    void ChangeOwnerOnClient(bool isLocalPlayer, bool isOwner);
    // Client: the server destroyed it. On the host the server's side is left to the server.
    void DespawnOnClient(bool host);
    // Client: the client shut down. On the host an object the server still holds is left to it.
    void StopOnClient(bool host);
    // Client: the object went away while spawned here (scene load, Destroy).
    void ForgetOnClient();
    // Destroyed through the server, once both sides have let it go: back to unspawned.
    void Unspawn() { ResetState(); }

private:
    void FindBehaviours();
    void NotifyStartServer();
    void NotifyStopServer();
    void NotifyStartClient();
    void NotifyStopClient();
    void NotifyStartLocalPlayer();
    void NotifyAuthority(bool owned);
    void ResetState();
    // A scene object goes back to waiting, inactive, for its next spawn; a spawned one is destroyed.
    void Retire(bool resetSpawned);

    uint32_t netId_ = 0;
    bool isServer_ = false;
    bool isClient_ = false;
    bool isLocalPlayer_ = false;
    bool isOwned_ = false;
    bool startedClient_ = false;
    bool startedLocalPlayer_ = false;
    NetworkConnectionToClient* connectionToClient_ = nullptr;
    std::vector<NetworkBehaviour*> behaviours_;
    NetworkTransform* networkTransform_ = nullptr;
    NetworkAnimator* networkAnimator_ = nullptr;
    bool behavioursKnown_ = false;
};

// Instantiates a registered template as a networked object (records the template as its asset id).
// Returns null, with an error logged, when the template is unknown or has no NetworkIdentity.
NetworkIdentity* InstantiateNetworked(const std::string& templateName, const Engine::Vector3& position,
                                      const Engine::Quaternion& rotation);
// The same, keeping the position and rotation the template gives its root.
NetworkIdentity* InstantiateNetworkedAtOwnPose(const std::string& templateName);

}  // namespace Korvane::Netcode
