/*
 * Runs the pause menu, where the local player tunes sensitivity, aim assist and aiming while
 * firing, or leaves the match. Opening and closing the panel drives it: PauseMenuToggle flips the
 * panel's active state, OnEnable sets the control lock and loads the stored settings into the
 * widgets, and OnDisable releases the lock and saves. In between, each slider and its text field
 * mirror each other, and nothing is stored until the panel closes. BuildPauseMenu creates the
 * widgets and connects their events.
 */
#include "game/hud/PauseMenu.h"

#include <charconv>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/input/InputState.h"
#include "engine/ui/Widgets.h"
#include "game/control/ControlLocks.h"
#include "game/control/GameControllerManager.h"
#include "game/control/TouchScreenControlInput.h"
#include "game/menu/CenterPopupManager.h"
#include "game/menu/PrefsKeys.h"
#include "netcode/NetworkManager.h"

namespace Korvane {

using namespace Engine;
using namespace Engine::Ui;
using Tessary::Control::GameControllerManager;
using Tessary::Control::PauseMenuControlLock;

namespace {

RectTransform* RectOf(Component* c) { return c->sceneObject().GetComponent<RectTransform>(); }

}  // namespace

bool PauseMenu::IsPauseMenuLockControl() { return PauseMenuControlLock::Current().IsPauseMenuLockControl; }

// Reads the number at the start of the text, independent of the locale, and gives 0 when there is
// none: "1.5x" gives 1.5, an empty field 0. from_chars does not skip blanks itself, hence the
// loop.
float PauseMenu::ParseFloat(const std::string& text) {
    float value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars accepts "inf" and "nan" as numbers, so they are turned away here.
    if (ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

// Writes the shortest text that reads back as the same float, so 0.1f gives "0.1". to_chars adds
// no terminating null, so the string is built up to ptr.
std::string PauseMenu::FloatText(float value) {
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, ptr) : "0";
}

void PauseMenu::OnEnable() {
    PauseMenuControlLock::Current().IsPauseMenuLockControl = true;
    Load();
}

void PauseMenu::OnDisable() {
    PauseMenuControlLock::Current().IsPauseMenuLockControl = false;
    // Save reads the widgets, so it is skipped unless Load found them present and filled them.
    if (loaded_) Save();
}

namespace {

// A stored sensitivity, or its default (logged) when it is missing, of another type or out of range.
float StoredSensitivity(const char* key, float defaultValue, float min, float max) {
    auto& prefs = Peer::Current().Prefs();
    // A key that was never stored gives the default without a warning.
    if (!prefs.HasKey(key)) return defaultValue;
    auto value = prefs.FindFloat(key);
    if (!value || !std::isfinite(*value) || *value < 0 || *value > max) {
        Log::Warning(std::string("PauseMenu: the stored ") + key + " is not a number up to " + PauseMenu::FloatText(max) +
                     "; the default is used.");
        return defaultValue;
    }
    // A value from 0 to below min is raised, not rejected; 0 is what ParseFloat yields for an
    // empty field.
    return std::max(*value, min);
}

}  // namespace

void PauseMenu::Load() {
    auto& prefs = Peer::Current().Prefs();
    // These are the four widgets Save reads; the sliders are left out because they only mirror the
    // fields.
    loaded_ = sensitiveInputField && ADSSensitiveInputField && aimAssistDropdown && AutoADSSwitch;
    const float sensitivity = StoredSensitivity(PrefsKeys::Sensitivity, GameControllerManager::SensitivityDefaultValue,
                                                SensitivityMin, SensitivityMax);
    const float ads = StoredSensitivity(PrefsKeys::ADSSensitivity, GameControllerManager::ADSSensitivityDefaultValue,
                                        ADSSensitivityMin, ADSSensitivityMax);
    if (sensitiveSlider) sensitiveSlider->SetValueWithoutNotify(sensitivity);
    if (sensitiveInputField) sensitiveInputField->SetTextWithoutNotify(FloatText(sensitivity));
    if (ADSSensitiveSlider) ADSSensitiveSlider->SetValueWithoutNotify(ads);
    if (ADSSensitiveInputField) ADSSensitiveInputField->SetTextWithoutNotify(FloatText(ads));
    if (aimAssistDropdown) {
        int level = prefs.GetInt(PrefsKeys::AimAssistLevel, GameControllerManager::DefaultAimAssistLevel);
        if (level < 0 || level > 4) {
            Log::Warning("PauseMenu: the stored AimAssistLevel is not a number from 0 to 4; the default is used.");
            level = GameControllerManager::DefaultAimAssistLevel;
        }
        aimAssistDropdown->SetValueWithoutNotify(level);
        aimAssistDropdown->RefreshShownValue();
    }
    // Only a stored 1 means on; a missing key counts as 1.
    if (AutoADSSwitch) AutoADSSwitch->SetIsOn(prefs.GetInt(PrefsKeys::AutoADSWhileFire, 1) == 1, false);
}

void PauseMenu::Save() {
    auto& prefs = Peer::Current().Prefs();
    auto& look = GameControllerManager::State();
    // The text fields are the source, not the sliders; a dragged slider gets here because its
    // handler writes into the field. A missing field keeps the value now in use.
    const float sensitivity = sensitiveInputField ? ParseFloat(sensitiveInputField->text()) : look.SensitivitySetting;
    const float ads = ADSSensitiveInputField ? ParseFloat(ADSSensitiveInputField->text()) : look.ADSSensitivitySetting;
    prefs.SetFloat(PrefsKeys::Sensitivity, sensitivity);
    prefs.SetFloat(PrefsKeys::ADSSensitivity, ads);
    Log::Info("SaveSensitivitySetting");
    look.SensitivitySetting = sensitivity;
    look.ADSSensitivitySetting = ads;

    const int level = aimAssistDropdown ? aimAssistDropdown->value() : look.AimAssitingLevel;
    prefs.SetInt(PrefsKeys::AimAssistLevel, level);
    look.AimAssitingLevel = level;
    // The multiplier is derived from the level, so the two have to be set together.
    look.AimAssitingMultiplier = GameControllerManager::AimAssitLevelToSensitiveMultiplier(level);
    look.AimAssitingMultiplierRuntime = 1;

    const bool autoADS = AutoADSSwitch ? AutoADSSwitch->isOn() : true;
    prefs.SetInt(PrefsKeys::AutoADSWhileFire, autoADS ? 1 : 0);
    Tessary::Control::TouchScreenControlInput::AutoADSWhileFire() = autoADS;
    prefs.Save();
}

// Writing without notifying breaks the circle: field and slider each have a handler that sets the
// other.
void PauseMenu::OnSensitiveInputFieldChanged(const std::string& text) {
    if (sensitiveSlider) sensitiveSlider->SetValueWithoutNotify(ParseFloat(text));
}

void PauseMenu::OnSensitiveSliderChanged(float value) {
    if (sensitiveInputField) sensitiveInputField->SetTextWithoutNotify(FloatText(value));
}

void PauseMenu::OnADSSensitiveInputFieldChanged(const std::string& text) {
    if (ADSSensitiveSlider) ADSSensitiveSlider->SetValueWithoutNotify(ParseFloat(text));
}

void PauseMenu::OnADSSensitiveSliderChanged(float value) {
    if (ADSSensitiveInputField) ADSSensitiveInputField->SetTextWithoutNotify(FloatText(value));
}

void PauseMenu::OnLeaveMatchPressed() {
    auto* popups = UI::Popup::CenterPopupManager::Singleton();
    Netcode::NetworkManager* manager = Netcode::NetworkManager::singleton();
    const bool host = manager && manager->mode() == Netcode::NetworkMode::Host;
    // Runs after the player confirms, so it looks the manager up again: by then it may be gone or
    // in another mode. A host moves the server to the menu scene; otherwise only the own client is
    // stopped.
    auto leave = [] {
        Netcode::NetworkManager* m = Netcode::NetworkManager::singleton();
        if (!m) return;
        if (m->mode() == Netcode::NetworkMode::Host) {
            m->ServerChangeScene("Menu");
        } else {
            m->StopClient();
        }
    };
    if (!popups) {
        Log::Warning("PauseMenu.OnLeaveMatchPressed(), no pop-up window in this scene");
        return;
    }
    popups->PopupInfoWithTwoButtom(host ? "Sure to close match?" : "Sure to leave match?", "", leave);
}

// Sits on the canvas, not on the panel: an inactive object gets no Update, so a toggle on the
// panel could close it but never open it again.
void PauseMenuToggle::Update() {
    if (!pauseMenu) return;
    const InputState& input = Input::state();
    if (input.GetKeyDown(KeyCode::Escape) || input.GetGamepadButtonDown(GamepadButton::Start)) {
        pauseMenu->SetActive(!pauseMenu->activeSelf());
    }
}

PauseMenu* BuildPauseMenu() {
    Canvas* canvas = CreateCanvas("PauseMenuCanvas", 50);
    RectTransform* root = RectOf(canvas);
    Image* panel = CreatePanel(root, "PauseMenu");
    // Closed from the start: a panel that opened and closed while being built would save empty fields.
    panel->sceneObject().SetActive(false);
    RectTransform* rt = RectOf(panel);
    rt->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1280, 860});
    auto* menu = panel->sceneObject().AddComponent<PauseMenu>();

    // y is the row's centre counted from the panel's top edge, so -190 lies 190 units below it;
    // the rows are 120 apart.
    auto label = [&](const std::string& text, float y) {
        Text* t = CreateText(rt, text, Theme::FontSize, {420, 80});
        t->alignment = TextAnchor::MiddleLeft;
        RectOf(t)->Place({0, 1}, {0, 1}, {0, 0.5f}, {70, y}, {420, 80});
    };
    Text* title = CreateText(rt, "Paused", Theme::TitleSize, {1100, 100});
    RectOf(title)->Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -30}, {1100, 100});

    // Builds one row and stores its slider and field in the menu members passed by reference.
    // Columns in the 1280-wide panel: label 70 to 490, slider 500 to 940, field 980 to 1200.
    auto sensitivityRow = [&](const std::string& name, float y, float min, float max, Ref<Slider>& slider,
                              Ref<InputField>& field) {
        label(name, y);
        Slider* s = CreateSlider(rt, min, max, {440, Theme::ControlHeight});
        RectOf(s)->Place({0, 1}, {0, 1}, {0, 0.5f}, {500, y}, {440, Theme::ControlHeight});
        InputField* f = CreateInputField(rt, "1", {220, Theme::ControlHeight});
        f->contentType = InputField::ContentType::DecimalNumber;
        f->characterLimit = 6;
        RectOf(f)->Place({0, 1}, {0, 1}, {0, 0.5f}, {980, y}, {220, Theme::ControlHeight});
        slider = s;
        field = f;
    };
    sensitivityRow("Sensitivity", -190, PauseMenu::SensitivityMin, PauseMenu::SensitivityMax, menu->sensitiveSlider,
                   menu->sensitiveInputField);
    sensitivityRow("Aiming sensitivity", -310, PauseMenu::ADSSensitivityMin, PauseMenu::ADSSensitivityMax,
                   menu->ADSSensitiveSlider, menu->ADSSensitiveInputField);
    label("Aim assist", -430);
    // The position in this list is the stored level, from 0 for "Strongest" to 4 for "Off", the
    // range Load checks. Reordering it would change the meaning of saved settings.
    Dropdown* assist = CreateDropdown(rt, {"Strongest", "Strong", "Medium", "Light", "Off"}, {440, Theme::ControlHeight});
    RectOf(assist)->Place({0, 1}, {0, 1}, {0, 0.5f}, {500, -430}, {440, Theme::ControlHeight});
    menu->aimAssistDropdown = assist;
    label("Aim while firing", -550);
    Switch* autoADS = CreateSwitch(rt);
    RectOf(autoADS)->Place({0, 1}, {0, 1}, {0, 0.5f}, {500, -550}, {180, Theme::ControlHeight});
    menu->AutoADSSwitch = autoADS;

    Button* resume = CreateButton(rt, "Resume", {420, 100});
    RectOf(resume)->Place({0.5f, 0}, {0.5f, 0}, {1, 0}, {-30, 60}, {420, 100});
    Button* leave = CreateButton(rt, "Leave match", {420, 100});
    RectOf(leave)->Place({0.5f, 0}, {0.5f, 0}, {0, 0}, {30, 60}, {420, 100});

    // The handlers below hold a Ref and test it, so an event that arrives after the menu is
    // destroyed does nothing.
    Ref<PauseMenu> self = menu;
    menu->sensitiveInputField->onValueChanged.Add([self](const std::string& t) {
        if (self) self->OnSensitiveInputFieldChanged(t);
    });
    menu->sensitiveSlider->onValueChanged.Add([self](float v) {
        if (self) self->OnSensitiveSliderChanged(v);
    });
    menu->ADSSensitiveInputField->onValueChanged.Add([self](const std::string& t) {
        if (self) self->OnADSSensitiveInputFieldChanged(t);
    });
    menu->ADSSensitiveSlider->onValueChanged.Add([self](float v) {
        if (self) self->OnADSSensitiveSliderChanged(v);
    });
    leave->onClick.Add([self] {
        if (self) self->OnLeaveMatchPressed();
    });
    SceneObject* panelObject = &panel->sceneObject();
    // Closing goes through OnDisable, so Resume also saves.
    resume->onClick.Add([panelObject] { panelObject->SetActive(false); });

    canvas->sceneObject().AddComponent<PauseMenuToggle>()->pauseMenu = &panel->sceneObject();
    return menu;
}

}  // namespace Korvane
