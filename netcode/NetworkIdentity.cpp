/*
 * Carries a networked object through its life on the server, on a client, or on a host where one
 * object serves both sides at once. Spawn methods set the id, role flags and owner and then tell
 * the object's components; the despawn and stop methods tell the components first and clear state
 * afterwards. Retire decides whether the object is switched off or destroyed. The flags isServer_
 * and isClient_ also decide which sides hear about its destruction. The functions at the end build
 * new networked objects from templates.
 */
#include "netcode/NetworkIdentity.h"

#include "engine/core/CachedCast.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkAnimator.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"

namespace Korvane::Netcode {

using Engine::Log;

// Components past the 255th are cut off before the loop, so with 300 of them the last 45 get no
// network callbacks and cannot become the cached transform or animator. Of several transforms or
// animators, the first found is kept.
void NetworkIdentity::FindBehaviours() {
    behaviours_ = sceneObject().GetComponentsInChildren<NetworkBehaviour>(true);
    if (behaviours_.size() > 255) {
        Log::Error("NetworkIdentity " + sceneObject().name() + " has more than 255 network components");
        behaviours_.resize(255);
    }
    for (auto* b : behaviours_) {
        if (!networkTransform_) networkTransform_ = Engine::CachedCast<NetworkTransform>(b);
        if (!networkAnimator_) networkAnimator_ = Engine::CachedCast<NetworkAnimator>(b);
    }
    behavioursKnown_ = true;
}

void NetworkIdentity::Awake() {
    if (sceneId != 0) {
        auto& system = NetworkSystem::Of(sceneObject().peer());
        // emplace leaves an existing entry alone, so when two objects share a scene id the first
        // one stays registered.
        auto [it, added] = system.sceneObjects.emplace(sceneId, this);
        if (!added && it->second != this)
            Log::Error("Scene id " + std::to_string(sceneId) + " is used by two objects: " + it->second->sceneObject().name() +
                       " and " + sceneObject().name());
    }
}

void NetworkIdentity::OnDestroy() {
    auto& system = NetworkSystem::Of(sceneObject().peer());
    if (sceneId != 0) {
        auto it = system.sceneObjects.find(sceneId);
        // Only the registered object may remove the entry; otherwise destroying a duplicate would
        // unregister the first object.
        if (it != system.sceneObjects.end() && it->second == this) system.sceneObjects.erase(it);
    }
    // A side that has already despawned the object cleared its flag, so it is not told again here.
    // On a host both calls can run.
    if (isClient_) system.client().OnIdentityDestroyed(*this);
    if (isServer_) system.server().OnIdentityDestroyed(*this);
}

// The client's table is searched first. On a host, an id the client does not have is still looked
// up on the server.
NetworkIdentity* NetworkIdentity::Find(uint32_t netId) {
    auto& system = NetworkSystem::Current();
    if (system.client().active())
        if (auto* found = system.client().FindSpawned(netId)) return found;
    if (system.server().active()) return system.server().FindSpawned(netId);
    return nullptr;
}

// Returns true when the connection owns the object afterwards. Repeating the call for the current
// owner succeeds and sends the message again; a different owner has to be removed first with
// RemoveClientAuthority. A connection that is not ready is recorded as owner but gets no message
// from here.
bool NetworkIdentity::AssignClientAuthority(NetworkConnectionToClient* connection) {
    if (!isServer_) {
        Log::Warning("AssignClientAuthority can only be called on the server for spawned objects.");
        return false;
    }
    if (connection == nullptr) return false;
    if (connectionToClient_ != nullptr && connectionToClient_ != connection) {
        Log::Warning("AssignClientAuthority for " + sceneObject().name() + " refused: it already has an owner.");
        return false;
    }
    connectionToClient_ = connection;
    connection->owned.insert(netId_);
    if (connection->isReady) {
        ChangeOwnerMessage m{netId_, true, connection->identity.get() == this};
        connection->Send(m);
    }
    return true;
}

void NetworkIdentity::RemoveClientAuthority() {
    if (!isServer_ || connectionToClient_ == nullptr) return;
    // Kept because connectionToClient_ is cleared before the old owner is told.
    auto* previous = connectionToClient_;
    if (previous->identity.get() == this) {
        Log::Warning("RemoveClientAuthority cannot remove authority over a player object.");
        return;
    }
    previous->owned.erase(netId_);
    connectionToClient_ = nullptr;
    if (previous->isReady) previous->Send(ChangeOwnerMessage{netId_, false, false});
}

// The id and owner are in place before OnStartServer runs, so components can rely on both there.
void NetworkIdentity::SpawnOnServer(uint32_t netId, NetworkConnectionToClient* owner) {
    netId_ = netId;
    isServer_ = true;
    if (owner) {
        connectionToClient_ = owner;
        owner->owned.insert(netId_);
    }
    NotifyStartServer();
}

// Components get OnStopServer while the owner is still linked. Afterwards the connection forgets
// the object, also as its player, so it holds no reference to something despawned.
void NetworkIdentity::DespawnOnServer() {
    NotifyStopServer();
    if (auto* owner = connectionToClient_) {
        owner->owned.erase(netId_);
        if (owner->identity.get() == this) owner->identity = nullptr;
    }
    isServer_ = false;
}

void NetworkIdentity::StopOnServer() {
    NotifyStopServer();
    isServer_ = false;
    // While the host's client still uses the object, isClient_ has to survive for a template-built
    // object, so that OnDestroy reports to the client as well.
    if (!isClient_) ResetState();
    Retire(false);
}

// The flags are set before any callback. A player's own object gets OnStartAuthority, then
// OnStartClient, then OnStartLocalPlayer.
void NetworkIdentity::SpawnOnClient(bool isLocalPlayer, bool isOwner) {
    isClient_ = true;
    isLocalPlayer_ = isLocalPlayer;
    NotifyAuthority(isOwner);
    NotifyStartClient();
    if (isLocalPlayer) NotifyStartLocalPlayer();
}

void NetworkIdentity::ChangeOwnerOnClient(bool isLocalPlayer, bool isOwner) {
    // Has to be worked out before isLocalPlayer_ is overwritten, or the change could not be seen.
    bool becameLocalPlayer = isLocalPlayer && !isLocalPlayer_;
    isLocalPlayer_ = isLocalPlayer;
    NotifyAuthority(isOwner);
    if (becameLocalPlayer) NotifyStartLocalPlayer();
}

void NetworkIdentity::DespawnOnClient(bool host) {
    NotifyStopClient();
    isClient_ = false;
    // On the host the object belongs to the server too, so only its client role ends here.
    if (!host) Retire(true);
}

// Ownership is cleared directly, so OnStopAuthority is not called. On a host the object stays as
// long as the server still has it spawned; otherwise it is retired.
void NetworkIdentity::StopOnClient(bool host) {
    NotifyStopClient();
    isClient_ = false;
    isLocalPlayer_ = false;
    isOwned_ = false;
    if (host && isServer_) return;
    Retire(false);
}

// Ends the client role but leaves the object itself standing, neither switched off nor destroyed.
void NetworkIdentity::ForgetOnClient() {
    NotifyStopClient();
    isClient_ = false;
}

// Objects with a scene id are reset and switched off, not destroyed, so they stay registered in
// sceneObjects and can be found by that id again. Others are destroyed, and resetSpawned says
// whether their state is wiped first.
void NetworkIdentity::Retire(bool resetSpawned) {
    if (sceneId != 0) {
        ResetState();
        sceneObject().SetActive(false);
        return;
    }
    if (resetSpawned) ResetState();
    Engine::Object::Destroy(&sceneObject());
}

void NetworkIdentity::NotifyStartServer() {
    for (auto* b : behaviours()) b->OnStartServer();
}
void NetworkIdentity::NotifyStopServer() {
    for (auto* b : behaviours()) b->OnStopServer();
}
void NetworkIdentity::NotifyStartClient() {
    // The flag pairs each OnStartClient with at most one OnStopClient, even when several paths
    // lead here. ResetState clears it, so a reused object starts afresh.
    if (startedClient_) return;
    startedClient_ = true;
    for (auto* b : behaviours()) b->OnStartClient();
}
void NetworkIdentity::NotifyStopClient() {
    if (!startedClient_) return;
    startedClient_ = false;
    for (auto* b : behaviours()) b->OnStopClient();
}
void NetworkIdentity::NotifyStartLocalPlayer() {
    if (startedLocalPlayer_) return;
    startedLocalPlayer_ = true;
    for (auto* b : behaviours()) b->OnStartLocalPlayer();
}
void NetworkIdentity::NotifyAuthority(bool owned) {
    // Only a change is reported: an object that was not owned and still is not gets no
    // OnStopAuthority.
    if (owned == isOwned_) return;
    isOwned_ = owned;
    for (auto* b : behaviours()) owned ? b->OnStartAuthority() : b->OnStopAuthority();
}

void NetworkIdentity::ResetState() {
    netId_ = 0;
    isServer_ = isClient_ = isLocalPlayer_ = isOwned_ = false;
    startedClient_ = startedLocalPlayer_ = false;
    connectionToClient_ = nullptr;
}

namespace {
// The object has already been built at this point, so one without an identity is destroyed rather
// than left in the scene. The template name is stored as assetId.
NetworkIdentity* AsNetworked(Engine::SceneObject* object, const std::string& templateName) {
    if (object == nullptr) return nullptr;
    auto* identity = object->GetComponent<NetworkIdentity>();
    if (identity == nullptr) {
        Log::Error("Template " + templateName + " has no NetworkIdentity");
        Engine::Object::Destroy(object);
        return nullptr;
    }
    identity->assetId = templateName;
    return identity;
}
}  // namespace

NetworkIdentity* InstantiateNetworkedAtOwnPose(const std::string& templateName) {
    auto& peer = Engine::Peer::Current();
    auto it = peer.resources().templates.find(templateName);
    if (it == peer.resources().templates.end()) {
        Log::Error("Templates.Instantiate: no template named '" + templateName + "'.");
        return nullptr;
    }
    // A copy, so the builder stays valid even if running it changes the template table.
    auto builder = it->second.builder;
    Engine::SceneObject* root = nullptr;
    {
        // The scope closes before AsNetworked looks at the object, so the build is finished by
        // then.
        Engine::Scene::BuildScope scope(peer.scene());
        root = builder();
    }
    return AsNetworked(root, templateName);
}

NetworkIdentity* InstantiateNetworked(const std::string& templateName, const Engine::Vector3& position,
                                      const Engine::Quaternion& rotation) {
    return AsNetworked(Engine::Templates::Instantiate(templateName, position, rotation), templateName);
}

}  // namespace Korvane::Netcode
