/*
 * Drives the game's screens from a text script by feeding made-up pointer and keyboard events to
 * the input state. StartUiScript parses the whole file into steps, then puts a runner component in
 * the peer, and the runner works through the steps from its Update. A click or typing step sends
 * the press at once and queues the release and the keys, one a frame; the next step waits until
 * that queue is empty. Targets are looked up when a step runs, so a script awaits a screen before
 * clicking on it. A failure sets a flag in the peer's statics and quits, and UiScriptFailed reads
 * the flag afterwards.
 */
#include "apps/korvane/UiScript.h"

#include <deque>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/menu/CenterPopupManager.h"
#include "game/net/KeshNetworkManager.h"
#include "game/net/MenuPlayer.h"
#include "game/net/MultiplayerLobby.h"
#include "game/net/RoomEntryScreens.h"
#include "game/net/MatchSettingsStatics.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::App {

using namespace Engine;

namespace {

// One parsed line. `name` holds the target, scene or file and `text` what await-text looks for or
// type enters; `seconds` is the length of a wait but the time limit of an await. `line` counts
// from 1, blank and comment lines included, so that messages match the file.
struct Step {
    std::string verb, name, text;
    double seconds = 0;
    int line = 0;
};

// Kept in the peer's statics rather than in the runner, so the result can be read by code that has
// no pointer to the component.
struct ScriptState {
    bool failed = false;
};

// Visits a parent before its children. An inactive object cuts off its whole subtree, so checking
// activeSelf at each level is enough to visit only what is active all the way up to the root. The
// visitor cannot end the walk, which is why the searches below test `found` themselves.
void ForEachActive(SceneObject& o, const std::function<void(SceneObject&)>& visit) {
    if (!o.activeSelf()) return;
    visit(o);
    for (Transform* c : o.transform().children()) ForEachActive(c->sceneObject(), visit);
}

void ForEachActive(Peer& peer, const std::function<void(SceneObject&)>& visit) {
    for (SceneObject* root : peer.scene().RootObjects()) ForEachActive(*root, visit);
}

// When several active objects share the name, the first one in walk order wins.
SceneObject* FindActive(Peer& peer, const std::string& name) {
    SceneObject* found = nullptr;
    ForEachActive(peer, [&](SceneObject& o) {
        if (!found && o.name() == name) found = &o;
    });
    return found;
}

// The active object called `name`, else the active button labelled `name`.
SceneObject* FindTarget(Peer& peer, const std::string& name) {
    if (SceneObject* named = FindActive(peer, name)) return named;
    SceneObject* found = nullptr;
    // Only texts on the button's direct children count as its label; one nested deeper is not
    // matched. The first matching button in walk order wins.
    ForEachActive(peer, [&](SceneObject& o) {
        if (found || !o.GetComponent<Ui::Button>()) return;
        for (Transform* c : o.transform().children())
            if (auto* t = c->sceneObject().GetComponent<Ui::Text>(); t && c->sceneObject().activeSelf() && t->text() == name)
                found = &o;
    });
    return found;
}

// The whole string has to match: awaiting "Round" is not met by a text that shows "Round 2".
bool ShowsText(Peer& peer, const std::string& text) {
    bool shown = false;
    ForEachActive(peer, [&](SceneObject& o) {
        if (auto* t = o.GetComponent<Ui::Text>(); t && t->enabled() && t->text() == text) shown = true;
    });
    return shown;
}

// Corners 0 and 2 lie diagonally opposite, so their average is the middle: (100, 50) and (300, 90)
// give (200, 70). The object must have a RectTransform; Run checks that before calling.
Vector2 CenterOf(SceneObject& o) {
    Vector3 w[4];
    o.GetComponent<Ui::RectTransform>()->GetWorldCorners(w);
    return {(w[0].x + w[2].x) * 0.5f, (w[0].y + w[2].y) * 0.5f};
}

std::string TextOf(const Ref<Ui::Text>& text) { return text ? text->text() : std::string(); }

// Gives "" for a missing selector or an index outside the list, for example index 2 with two
// items. The sign is tested before the cast, since -1 would turn into a huge size_t.
std::string SelectorTitle(const Ref<Ui::HorizontalSelector>& selector) {
    if (!selector || selector->index < 0 || static_cast<size_t>(selector->index) >= selector->itemList.size()) return "";
    return selector->itemList[static_cast<size_t>(selector->index)].itemTitle;
}

nlohmann::json Dump(Peer& peer) {
    nlohmann::json out;
    out["scene"] = peer.Scenes().activeSceneName();
    const auto mode = Netcode::NetworkSystem::Of(peer).mode();
    out["network"] = mode == Netcode::NetworkMode::Host         ? "host"
                     : mode == Netcode::NetworkMode::ClientOnly ? "client"
                     : mode == Netcode::NetworkMode::Offline    ? "offline"
                                                                : "server";
    // The "lobby" key is present only while the lobby is on screen, and "popup" below only while
    // the pop-up is on, so a test can check for the key itself.
    if (auto* lobby = MultiplayerLobby::Singleton(); lobby && lobby->sceneObject().activeInHierarchy()) {
        out["lobby"] = {{"ModeID", lobby->ModeID.value()},
                        {"MapID", lobby->MapID.value()},
                        {"BOTCountID", lobby->BOTCountID.value()},
                        {"BOTDifficulty", lobby->BOTDifficulty.value()},
                        {"MatchTimeID", lobby->MatchTimeID.value()},
                        {"ZombieSurvivalDifficultyID", lobby->ZombieSurvivalDifficultyID.value()},
                        {"mode", SelectorTitle(lobby->modeSelector)},
                        {"map", SelectorTitle(lobby->mapSelector)},
                        {"bots", SelectorTitle(lobby->BOTSelector)},
                        {"matchTime", SelectorTitle(lobby->MatchTimeSelector)},
                        {"address", lobby->Title_IPAdress && lobby->Title_IPAdress->sceneObject().activeInHierarchy()
                                        ? TextOf(lobby->Title_IPAdress)
                                        : ""}};
    }
    // Created as empty arrays and an empty object so that a screen without any of them dumps [] or
    // {} instead of null. Fields are keyed by object name, so of two active fields with the same
    // name the one visited last is kept.
    nlohmann::json banners = nlohmann::json::array(), rooms = nlohmann::json::array(), fields = nlohmann::json::object();
    ForEachActive(peer, [&](SceneObject& o) {
        if (auto* field = o.GetComponent<Ui::InputField>()) fields[o.name()] = field->text();
        if (auto* banner = o.GetComponent<MenuPlayerBanner>()) banners.push_back(TextOf(banner->NameUI));
        if (auto* bar = o.GetComponent<ServerInfoBar>()) rooms.push_back({{"room", TextOf(bar->RoomName)}, {"address", TextOf(bar->Address)}});
    });
    out["banners"] = banners;
    out["rooms"] = rooms;
    out["fields"] = fields;
    if (auto* popup = UI::Popup::CenterPopupManager::Singleton(); popup && popup->isOn)
        out["popup"] = {{"title", TextOf(popup->windowTitle)}, {"text", TextOf(popup->windowDescription)}};
    out["ServerEnableBOTLogic"] = KeshNetworkManager::ServerEnableBOTLogic();
    out["statics"] = MatchSettingsStatics::Describe();
    return out;
}

// Performs the steps in order. `next_` is the current step, and `started_` tells whether its clock
// has been set. StartUiScript fills in `steps` and `hooks` right after adding the component.
class UiScriptRunner final : public Component {
public:
    std::vector<Step> steps;
    UiScriptHooks hooks;

    void Update() override {
        Peer& peer = sceneObject().peer();
        const double now = peer.time().unscaledTime;
        if (!queued_.empty()) {  // one input action a frame, so each lands in its own frame
            queued_.front()(Input::state());
            queued_.pop_front();
            return;
        }
        // Steps that finish at once run back to back in the same frame; the loop ends at a step
        // that has to wait or that has queued input.
        while (next_ < steps.size()) {
            Step& s = steps[next_];
            // The clock starts when a step first runs, so each wait or time limit counts from the
            // end of the step before it.
            if (!started_) {
                started_ = true;
                stepStart_ = now;
            }
            // An unfinished step stays current and is tried again next frame.
            if (!Run(peer, s, now)) return;
            ++next_;
            started_ = false;
            settledFrames_ = 0;
            // Without this return the next step could act while the mouse button is still held
            // down.
            if (!queued_.empty()) return;
        }
    }

private:
    // Whether the step is done; a failure stops the program.
    bool Run(Peer& peer, Step& s, double now) {
        if (s.verb == "wait") return now - stepStart_ >= s.seconds;
        if (s.verb == "await" || s.verb == "await-text" || s.verb == "await-scene") {
            const bool met = s.verb == "await"        ? FindTarget(peer, s.name) != nullptr
                             : s.verb == "await-text" ? ShowsText(peer, s.text)
                                                      : peer.Scenes().activeSceneName() == s.name;
            // The condition must hold on four frames in a row, as the count has to exceed 3; a
            // frame where it does not hold starts the count again. The time limit is tested only
            // while the condition is unmet, so settling cannot time out.
            if (met) return ++settledFrames_ > SettleFrames;  // what just appeared is laid out first
            settledFrames_ = 0;
            if (now - stepStart_ > s.seconds) Fail(peer, s, "timed out");
            return false;
        }
        if (s.verb == "click" || s.verb == "type" || s.verb == "next" || s.verb == "previous") {
            SceneObject* target = FindTarget(peer, s.name);
            if (target && (s.verb == "next" || s.verb == "previous")) {
                auto* selector = target->GetComponent<Ui::HorizontalSelector>();
                auto& button = s.verb == "next" ? selector->nextButton : selector->previousButton;
                target = selector && button ? &button->sceneObject() : nullptr;
            }
            if (!target || !target->GetComponent<Ui::RectTransform>()) {
                Fail(peer, s, "no active object of that name");
                return false;
            }
            // The point is copied into the queued release, so press and release land on the same
            // spot even if the object moves or disappears in between.
            const Vector2 at = CenterOf(*target);
            Input::state().MouseMove(at);
            Input::state().MouseButtonDown(0, at);
            queued_.push_back([at](InputState& in) { in.MouseButtonUp(0, at); });
            if (s.verb == "type") {
                // Clear what the field holds, then type.
                auto* field = target->GetComponent<Ui::InputField>();
                // One Backspace press and release is queued for each unit of the field's length,
                // read before the click takes effect. For a field holding "ab", frame 0 presses
                // the mouse, frame 1 releases it, frames 2 to 5 delete, frame 6 enters the text,
                // and the next step starts on frame 7.
                const size_t held = field ? field->text().size() : 0;
                for (size_t i = 0; i < held; ++i) {
                    queued_.push_back([](InputState& in) { in.KeyDown(KeyCode::Backspace); });
                    queued_.push_back([](InputState& in) { in.KeyUp(KeyCode::Backspace); });
                }
                queued_.push_back([text = s.text](InputState& in) { in.Text(text); });
            }
            return true;
        }
        if (s.verb == "screenshot") {
            if (hooks.screenshot && !hooks.screenshot(s.name)) Fail(peer, s, "no screenshot");
            return true;
        }
        if (s.verb == "dump") {
            std::ofstream(s.name) << Dump(peer).dump(2) << "\n";
            return true;
        }
        if (s.verb == "quit") {
            peer.Quit();
            return true;
        }
        // StartUiScript refuses unknown verbs, so no step of a parsed script gets this far.
        return true;
    }

    // Logs the reason with the script line and raises the flag before quitting; the flag is what
    // lets the caller tell this stop from a normal one.
    void Fail(Peer& peer, const Step& s, const std::string& why) {
        Log::Error("script line " + std::to_string(s.line) + " (" + s.verb + " " + s.name + s.text + "): " + why);
        peer.Statics<ScriptState>().failed = true;
        peer.Quit();
    }

    static constexpr int SettleFrames = 3;
    int settledFrames_ = 0;
    size_t next_ = 0;
    bool started_ = false;
    double stepStart_ = 0;
    std::deque<std::function<void(InputState&)>> queued_;
};

}  // namespace

// `error` must be empty on entry, because the loop takes any text in it as a failure of the
// current line. The runner is created only after the last line has parsed, so a bad script
// performs none of its steps.
bool StartUiScript(Peer& peer, const std::filesystem::path& file, UiScriptHooks hooks, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file.string();
        return false;
    }
    std::vector<Step> steps;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A '#' starts a comment only as the first non-blank character; in "click Slot #2" it
        // belongs to the name.
        if (auto hash = line.find('#'); hash != std::string::npos && line.find_first_not_of(" \t") == hash) continue;
        std::istringstream words(line);
        Step s;
        s.line = number;
        if (!(words >> s.verb)) continue;
        // Takes what is left of the line without its leading blanks; spaces inside and at the end
        // are kept.
        auto rest = [&] {
            std::string r;
            std::getline(words >> std::ws, r);
            return r;
        };
        if (s.verb == "wait") {
            if (!(words >> s.seconds)) error = "wait needs seconds";
        } else if (s.verb == "await" || s.verb == "await-text" || s.verb == "await-scene") {
            s.seconds = 10;
            std::string r = rest();
            // A trailing number is the time limit.
            if (auto space = r.rfind(' '); space != std::string::npos) {
                std::istringstream limit(r.substr(space + 1));
                double value = 0;
                // The last word must be a number to its end: "Round 2 5" waits 5 seconds for
                // "Round 2", while "Lobby 3rd" stays whole with the default 10. A name that itself
                // ends in a number therefore needs an explicit limit after it, and a lone "5" is
                // taken as the name.
                if (limit >> value && limit.eof()) {
                    s.seconds = value;
                    r.resize(space);
                }
            }
            (s.verb == "await-text" ? s.text : s.name) = r;
            if (r.empty()) error = s.verb + " needs a name or text";
        } else if (s.verb == "click" || s.verb == "next" || s.verb == "previous" || s.verb == "screenshot" ||
                   s.verb == "dump") {
            s.name = rest();
            if (s.name.empty()) error = s.verb + " needs a name";
        } else if (s.verb == "type") {
            // The name ends at the first blank so that the rest can be the text: "type Room My
            // game" enters "My game" into Room.
            if (!(words >> s.name)) error = "type needs a name";
            s.text = rest();
        } else if (s.verb != "quit") {
            error = "unknown step \"" + s.verb + "\"";
        }
        if (!error.empty()) {
            error = file.string() + ":" + std::to_string(number) + ": " + error;
            return false;
        }
        steps.push_back(std::move(s));
    }
    // Create takes no peer, so the scope has to be set first for the runner to land in this one.
    PeerScope scope(peer);
    SceneObject* runner = SceneObject::Create("UiScript");
    // Keeps the runner alive when the script's own clicks load another scene.
    DontDestroyOnLoad(runner);
    auto* script = runner->AddComponent<UiScriptRunner>();
    script->steps = std::move(steps);
    script->hooks = std::move(hooks);
    return true;
}

bool UiScriptFailed(Peer& peer) { return peer.Statics<ScriptState>().failed; }

}  // namespace Korvane::App
