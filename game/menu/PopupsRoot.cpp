#include "game/menu/PopupsRoot.h"

#include "engine/anim/Animation.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/ui/Widgets.h"
#include "game/menu/CenterPopupManager.h"
#include "game/menu/NotoficationPopupManager.h"

namespace Korvane::UI::Popup {

using namespace Engine;
using namespace Engine::Ui;

namespace {
struct RootStatics {
    Ref<PopupsRoot> singleton;
};
// The slot belongs to the current peer, so two peers in one process each keep a root of their own.
RootStatics& Statics() { return Peer::Current().Statics<RootStatics>(); }

constexpr float FadeSeconds = 0.25f;
constexpr int PopupSortingOrder = 1000;  // above every scene's own canvases

// Turns the loading ring.
class Spinner : public Component {
public:
    // One full turn per second; a frame of 1/60 s turns the ring by 6 degrees.
    float degreesPerSecond = -360;
    void Update() override {
        transform().Rotate({0, 0, degreesPerSecond * Time::unscaledDeltaTime()});
    }
};

// The window's own fade clips, on unscaled time so a pop-up still fades while the game is frozen.
Animation* AddFades(SceneObject& o) {
    Animation* anim = o.AddComponent<Animation>();
    // The window has to stay at alpha 0 until its manager asks for a fade.
    anim->playAutomatically = false;
    anim->useUnscaledTime = true;
    // NotoficationPopupManager looks the clips up by these exact names. After a rename its window
    // would still open and close, but by a jump of the alpha instead of a fade.
    anim->AddClip(AnimationClip::Fade("Fade-in", 0, 1, FadeSeconds));
    anim->AddClip(AnimationClip::Fade("Fade-out", 1, 0, FadeSeconds));
    return anim;
}

// Creates an empty text for a manager to fill. Where the two anchors differ, sizeDelta is added to
// the span between them, so a negative value is a total margin: -220 in the 1100 wide window
// leaves a text 880 wide.
Text* Label(RectTransform* parent, const char* name, float size, TextAnchor anchor, Vector2 anchorMin, Vector2 anchorMax,
            Vector2 pos, Vector2 sizeDelta) {
    Text* t = CreateText(parent, "", size);
    t->sceneObject().SetName(name);
    t->alignment = anchor;
    t->transform().sceneObject().GetComponent<RectTransform>()->Place(anchorMin, anchorMax, {0.5f, 0.5f}, pos, sizeDelta);
    return t;
}

void BuildCenterWindow(RectTransform* root) {
    RectTransform* rt = CreateUiObject("CenterPopup", root);
    rt->Stretch();
    CanvasGroup* group = rt->sceneObject().AddComponent<CanvasGroup>();
    group->alpha = 0;
    // Alpha alone only hides the window. Without these two flags the invisible shade could still
    // take touches meant for the menu below.
    group->interactable = false;
    group->blocksRaycasts = false;
    // A shade over the whole screen keeps the window modal.
    Image* shade = rt->sceneObject().AddComponent<Image>();
    shade->color = {0, 0, 0, 0.55f};
    Animation* fades = AddFades(rt->sceneObject());

    RectTransform* window = CreateUiObject("Window", rt);
    window->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {1100, 600});
    Image* panel = window->sceneObject().AddComponent<Image>();
    panel->shape = ImageShape::RoundedRectangle;
    panel->cornerRadius = 24;
    panel->color = Theme::Panel();

    Image* icon = CreateImage(window, "Icon", {84, 84}, Theme::Accent());
    icon->shape = ImageShape::Ellipse;
    icon->raycastTarget = false;
    icon->sceneObject().GetComponent<RectTransform>()->Place({0, 1}, {0, 1}, {0, 1}, {40, -36}, {84, 84});
    // The title spans x 180 to 1060, clear of the icon that ends at 124. Its centre lies 78 below
    // the top edge, the same as the icon's (36 + 84 / 2), so moving one means moving the other.
    Text* title = Label(window, "Title", Theme::TitleSize, TextAnchor::MiddleLeft, {0, 1}, {1, 1}, {70, -78}, {-220, 100});
    Text* description = Label(window, "Description", Theme::FontSize, TextAnchor::UpperLeft, {0, 0}, {1, 1}, {0, 10},
                              {-100, -340});
    description->color = Theme::TextColor();

    Button* confirm = CreateButton(window, "OK", {380, Theme::ControlHeight + 8});
    confirm->sceneObject().SetName("ConfirmButton");
    confirm->sceneObject().GetComponent<RectTransform>()->Place({1, 0}, {1, 0}, {1, 0}, {-40, 36}, {380, Theme::ControlHeight + 8});
    if (Graphic* g = confirm->targetGraphic.get()) g->color = Theme::Accent();
    Button* cancel = CreateButton(window, "Cancel", {380, Theme::ControlHeight + 8});
    cancel->sceneObject().SetName("CancelButton");
    cancel->sceneObject().GetComponent<RectTransform>()->Place({0, 0}, {0, 0}, {0, 0}, {40, 36}, {380, Theme::ControlHeight + 8});

    // The ring fits in the gap between the buttons: Cancel covers x 40 to 420, the ring 490 to 610
    // and OK 680 to 1060. Wider buttons would run into it.
    Image* loading = CreateImage(window, "LoadingEffect", {120, 120}, Theme::Accent());
    loading->shape = ImageShape::Ring;
    loading->ringThickness = 14;
    loading->type = Image::Type::Filled;
    // With less than a third of the ring drawn, its turning can be seen; a full ring would look
    // still.
    loading->SetFillAmount(0.3f);
    loading->raycastTarget = false;
    loading->sceneObject().GetComponent<RectTransform>()->Place({0.5f, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 110}, {120, 120});
    loading->sceneObject().AddComponent<Spinner>();
    loading->sceneObject().SetActive(false);

    CenterPopupManager* m = rt->sceneObject().AddComponent<CenterPopupManager>();
    m->windowIcon = icon;
    m->windowTitle = title;
    m->windowDescription = description;
    m->confirmButton = confirm;
    m->cancelButton = cancel;
    m->LoadingEffect = &loading->sceneObject();
    m->manimation = fades;
}

void BuildNotification(RectTransform* root) {
    // A banner at the bottom centre, as toasts are: the top holds every page's title and, on the right, the
    // main menu's profile card and the store's credits, which a message there would cover; the bottom centre
    // is clear on most pages, between the buttons pages keep in the corners. Raised above the page in the
    // controls' colour with an accent edge, so it reads as a message and not as part of the page.
    constexpr float Width = 540, Height = 140, TextLeft = 104;
    RectTransform* rt = CreateUiObject("NotificationPopup", root);
    rt->Place({0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 16}, {Width, Height});
    CanvasGroup* group = rt->sceneObject().AddComponent<CanvasGroup>();
    group->alpha = 0;
    group->interactable = false;
    group->blocksRaycasts = false;  // a notification never takes the player's touches
    Image* panel = rt->sceneObject().AddComponent<Image>();
    panel->shape = ImageShape::RoundedRectangle;
    panel->cornerRadius = 20;
    panel->color = Theme::Control();
    Animation* fades = AddFades(rt->sceneObject());

    Image* edge = CreateImage(rt, "Edge", {10, 0}, Theme::Accent());
    edge->shape = ImageShape::RoundedRectangle;
    edge->cornerRadius = 5;
    edge->raycastTarget = false;
    edge->sceneObject().GetComponent<RectTransform>()->Place({0, 0}, {0, 1}, {0, 0.5f}, {10, 0}, {10, -32});
    Image* icon = CreateImage(rt, "Icon", {56, 56}, Theme::Accent());
    icon->shape = ImageShape::Ellipse;
    icon->raycastTarget = false;
    icon->sceneObject().GetComponent<RectTransform>()->Place({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {34, 0}, {56, 56});
    // The texts run from TextLeft to 24 units short of the right edge; a long description takes two lines.
    const float textWidth = Width - TextLeft - 24;
    Text* title = Label(rt, "Title", 40, TextAnchor::MiddleLeft, {0, 1}, {0, 1}, {TextLeft + textWidth / 2, -38},
                        {textWidth, 56});
    Text* description = Label(rt, "Description", 30, TextAnchor::UpperLeft, {0, 1}, {0, 1},
                              {TextLeft + textWidth / 2, -100}, {textWidth, 72});
    description->color = Theme::MutedText();

    NotoficationPopupManager* m = rt->sceneObject().AddComponent<NotoficationPopupManager>();
    m->windowIcon = icon;
    m->windowTitle = title;
    m->windowDescription = description;
    m->manimation = fades;
}
}  // namespace

PopupsRoot* PopupsRoot::Singleton() { return Statics().singleton.get(); }

void PopupsRoot::Awake() {
    RootStatics& s = Statics();
    if (s.singleton && s.singleton.get() != this) {
        Object::Destroy(&sceneObject());
        return;
    }
    s.singleton = this;
    DontDestroyOnLoad(&sceneObject());
}

void PopupsRoot::OnDestroy() {
    RootStatics& s = Statics();
    // The destruction of a surplus root also comes through here, and it must leave the first root
    // registered.
    if (s.singleton.get() == this) s.singleton = nullptr;
}

SceneObject* PopupsRoot::Build() {
    Canvas* canvas = CreateCanvas("PopupsRoot", PopupSortingOrder);
    RectTransform* root = canvas->sceneObject().GetComponent<RectTransform>();
    BuildCenterWindow(root);
    BuildNotification(root);
    // Added after both windows, so its Awake finds a complete tree to keep or destroy.
    canvas->sceneObject().AddComponent<PopupsRoot>();
    return &canvas->sceneObject();
}

void PopupsRoot::RegisterTemplate() { Templates::Register("PopupsRoot", [] { return Build(); }); }

}  // namespace Korvane::UI::Popup
