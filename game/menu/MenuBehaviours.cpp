/*
 * Holds small independent components, each wrapping one engine or network call so that a control,
 * an animation or the component's own enabling can trigger it. They share no state. Only the
 * spawner has a precondition: the server of its own peer must be active.
 */
#include "game/menu/MenuBehaviours.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/DeviceInfo.h"
#include "engine/ui/Graphic.h"
#include "game/net/Version.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::UI {

void VersionText::Start() {
    if (auto* text = sceneObject().GetComponent<Engine::Ui::Text>()) text->SetText(std::string("Version ") + Version::versionCode);
}

void URLOpener::OpenURL() {
    Engine::Log::Info("URLOpenerOpenURL(): " + URL);
    Engine::OpenURL(URL);
}

void ObjectActiveStatusLinker::OnEnable() {
    // Links that are unset or whose object no longer exists are skipped.
    for (const auto& o : ObjectsToSync)
        if (o) o->SetActive(true);
}

void ObjectActiveStatusLinker::OnDisable() {
    for (const auto& o : ObjectsToSync)
        if (o) o->SetActive(false);
}

void ObjectSpawner::Spawn() {
    auto& server = Netcode::NetworkSystem::Of(sceneObject().peer()).server();
    // Checked before anything is copied, so a peer without an active server does not end up with a
    // local object the others never receive.
    if (!server.active()) {
        Engine::Log::Warning("ObjectSpawner.Spawn() called when the server is not active");
        return;
    }
    Engine::SceneObject* copy = Engine::Templates::Instantiate(Template, transform().position(), Engine::Quaternion::identity());
    if (!copy) {
        Engine::Log::Error("ObjectSpawner.Spawn(): no template named \"" + Template + "\"");
        return;
    }
    // Instantiating only makes the local copy; this call hands it to the network, so it must come
    // after the null check.
    server.Spawn(copy);
}

void TimeScaleSetter::SetTimeScale(float timeScale) { Engine::Time::SetTimeScale(timeScale); }

}  // namespace Korvane::UI
