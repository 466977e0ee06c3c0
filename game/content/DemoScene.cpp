/*
 * Fills the demo scene with a sun, a few coloured boxes and a camera that looks around with the
 * mouse. RegisterDemoScene only hands Build to the peer under the scene's name; the objects are
 * made when Build is called. The camera object also carries the component that shows the greeting.
 */
#include "game/content/DemoScene.h"

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "game/menu/NotoficationPopupManager.h"

namespace Korvane::Content {

using namespace Engine;

namespace {

// Turns the camera with the mouse while the right button is held (or always when the cursor is locked).
class MouseLook : public Component {
public:
    float degreesPerUnit = 2.f;  // of "Mouse X"/"Mouse Y" input
    // The angles are kept in fields and not read back from the transform, so the pitch stays a
    // signed value that can be held between -80 and 80; roll is always 0.
    void Update() override {
        if (!Input::GetMouseButton(1) && !Input::cursorLocked()) return;
        yaw_ += Input::GetAxis("Mouse X") * degreesPerUnit;
        pitch_ = Mathf::Clamp(pitch_ - Input::GetAxis("Mouse Y") * degreesPerUnit, -80.f, 80.f);
        transform().SetLocalRotation(Quaternion::Euler(pitch_, yaw_, 0));
    }
    // Takes over the rotation the object already has. A pitch read back as 350 becomes -10;
    // without this the first move of the mouse would clamp it to 80.
    void Start() override {
        Vector3 e = transform().localEulerAngles();
        pitch_ = e.x > 180 ? e.x - 360 : e.x;
        yaw_ = e.y;
    }

private:
    float yaw_ = 0, pitch_ = 0;
};

// Greets the player once the pop-up managers have started.
class StartNotice : public Component {
public:
    void Start() override { StartRoutine(Show()); }

private:
    static Routine Show() {
        co_await Wait::NextFrame();
        // Looked up after the wait, so a manager that starts in the same frame is found; with none
        // there, no message appears.
        if (auto* notification = UI::Popup::NotoficationPopupManager::Singleton())
            notification->PopupButtonSmallNotification("Korvane", "The game is starting...", 4);
    }
};

SceneObject* Block(const char* name, Vector3 position, Vector3 size, Color color) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(position);
    o->transform().SetLocalScale(size);
    o->AddComponent<MeshRenderer>(MeshBuilder::Shared(MeshBuilder::Primitive::Box), Material::Create(color));
    return o;
}

void Build() {
    SceneObject* sun = SceneObject::Create("Sun");
    sun->transform().SetRotation(Quaternion::Euler(50, -30, 0));
    sun->AddComponent<Light>();

    // Positions are box centres: the floor's top is at -0.05 + 0.1 / 2 = 0, and Crate C, whose
    // underside is at 1.3 - 0.3 = 1, rests on Crate A.
    Block("Floor", {0, -0.05f, 0}, {40, 0.1f, 40}, {0.42f, 0.45f, 0.40f, 1});
    const Color crate{0.62f, 0.45f, 0.26f, 1};
    Block("Crate A", {-3, 0.5f, 6}, {1, 1, 1}, crate);
    Block("Crate B", {-1.8f, 0.4f, 6.5f}, {0.8f, 0.8f, 0.8f}, crate);
    Block("Crate C", {-2.4f, 1.3f, 6.2f}, {0.6f, 0.6f, 0.6f}, crate);
    Block("Wall", {4, 1.5f, 9}, {6, 3, 0.4f}, {0.55f, 0.57f, 0.62f, 1});
    Block("Pillar", {1.5f, 2, 12}, {1, 4, 1}, {0.7f, 0.3f, 0.25f, 1});

    SceneObject* eye = SceneObject::Create("Main Camera");
    eye->SetTag("MainCamera");
    eye->transform().SetPosition({0, 1.7f, 0});
    eye->transform().SetRotation(Quaternion::Euler(8, 0, 0));
    eye->AddComponent<Camera>();
    eye->AddComponent<MouseLook>();
    eye->AddComponent<StartNotice>();
}

}  // namespace

void RegisterDemoScene() { Peer::Current().Scenes().Register(DemoSceneName, Build); }

}  // namespace Korvane::Content
