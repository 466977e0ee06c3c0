#pragma once
// The scene's request-handler centre: a component on the mode object of each game scene, through which
// player-side components find the scene's handlers by interface (attack events, player list, zombie
// attacks). Header-only so that every player-side library can reach it without linking.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"

namespace Korvane::Tessary {

class ReqHandlersCenter : public Engine::Component {
public:
    // The scene object of the current scene's centre, or null. A newer centre replaces it.
    static Engine::SceneObject* Singleton() {
        Engine::Peer* peer = Engine::Peer::CurrentOrNull();
        return peer ? peer->Statics<Statics>().singleton.get() : nullptr;
    }

    // The handler of interface T on the centre's object, or null (also when there is no centre).
    template <class T>
    static T* Find() {
        Engine::SceneObject* centre = Singleton();
        return centre ? centre->GetComponent<T>() : nullptr;
    }

    void Awake() override { sceneObject().peer().Statics<Statics>().singleton = &sceneObject(); }

private:
    struct Statics {
        Engine::Ref<Engine::SceneObject> singleton;
    };
};

}  // namespace Korvane::Tessary
