/*
 * Settles whether a connection may proceed with one request and one answer. The client sends its
 * two strings from OnClientAuthenticate, the server compares them with its own, and both sides
 * then accept or reject through the base class. Acceptance completes at once, while a refusal runs
 * through delayed routines. The message handlers exist only between the start and stop calls of
 * their side.
 */
#include "game/net/BasicAuthenticator_CheckVersion.h"

#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "game/net/InfoPopupChannel.h"
#include "game/util/RoutineRunner.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Authenticators {

using Engine::Log;
using Netcode::NetworkSystem;

namespace {

Engine::Routine RejectLater(BasicAuthenticator_CheckVersion* self, int connectionId,
                            std::function<void(Netcode::NetworkConnectionToClient&)> reject) {
    // Only the id is carried across the wait, since a reference to the connection could dangle by
    // the time the routine resumes.
    co_await Engine::Wait::Seconds(1);
    // The client may have left meanwhile.
    if (auto* conn = NetworkSystem::Of(self->sceneObject().peer()).server().FindConnection(connectionId)) reject(*conn);
}

Engine::Routine ShowWrongVersionLater() {
    co_await Engine::Wait::Seconds(3);
    InfoPopupChannel::PopupInfo("Wrong Version", "Please make sure to use the same app version as the server");
}

}  // namespace

void BasicAuthenticator_CheckVersion::OnStartServer() {
    NetworkSystem::Of(sceneObject().peer()).server().RegisterHandler<AuthRequestMessage>(
        [this](Netcode::NetworkConnectionToClient& conn, AuthRequestMessage& msg) { OnAuthRequestMessage(conn, msg); },
        false);
}

void BasicAuthenticator_CheckVersion::OnStopServer() {
    // The registered handler captures this object, so it has to be gone before the object is.
    NetworkSystem::Of(sceneObject().peer()).server().UnregisterHandler(AuthRequestMessage::kId);
}

void BasicAuthenticator_CheckVersion::OnStartClient() {
    NetworkSystem::Of(sceneObject().peer()).client().RegisterHandler<AuthResponseMessage>(
        [this](AuthResponseMessage& msg) { OnAuthResponseMessage(msg); }, false);
}

void BasicAuthenticator_CheckVersion::OnStopClient() {
    NetworkSystem::Of(sceneObject().peer()).client().UnregisterHandler(AuthResponseMessage::kId);
}

void BasicAuthenticator_CheckVersion::OnClientAuthenticate() {
    // An answer from an earlier attempt must not be read as the result of this one.
    refusal.clear();
    NetworkSystem::Of(sceneObject().peer()).client().Send(AuthRequestMessage{versionCode, password});
}

void BasicAuthenticator_CheckVersion::OnAuthRequestMessage(Netcode::NetworkConnectionToClient& conn,
                                                           const AuthRequestMessage& msg) {
    // The user name field carries the version code. Both strings must be equal byte for byte, so a
    // difference in case alone is refused.
    if (msg.authUsername == versionCode && msg.authPassword == password) {
        conn.Send(AuthResponseMessage{100, "Success"});
        ServerAccept(conn);
        return;
    }
    conn.Send(AuthResponseMessage{200, "Wrong Version"});
    conn.isAuthenticated = false;
    // The delay lets the answer reach the client before the connection closes.
    StartRoutine(RejectLater(this, conn.connectionId, [this](Netcode::NetworkConnectionToClient& c) { ServerReject(c); }));
}

void BasicAuthenticator_CheckVersion::OnAuthResponseMessage(const AuthResponseMessage& msg) {
    if (msg.code == 100) {
        ClientAccept();
        return;
    }
    // The text comes from the other side, so it is cut and passed through Printable before it is
    // stored or logged. A message of 500 bytes keeps its first 200.
    refusal = Netcode::Printable(msg.message.substr(0, 200));
    Log::Error("Authentication Response: " + refusal);
    // The refusal text is already set here, so code that runs because of the rejection can read
    // it.
    ClientReject();
    // On the shared runner, so that it survives the scene change the disconnect causes.
    if (msg.code == 200) Utilities::RoutineRunner::RunRoutine(ShowWrongVersionLater());
}

}  // namespace Korvane::Authenticators
