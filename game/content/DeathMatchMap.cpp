/*
 * Assembles a deathmatch in code. BuildDeathMatchMode makes the networked mode object and a
 * respawn object per map point, then builds the screen, whose widgets are written straight into
 * the mode's public fields. The buttons and the Tab key call back into the mode through Ref
 * handles that are tested before use. Board rows are not built with the screen: the mode gets a
 * template name and a list object, and a RowStack on that list places whatever rows are active.
 * The MatchScreen helpers need only a parent rectangle, so they do not depend on the mode.
 */
#include "game/content/DeathMatchMap.h"

#include "engine/anim/Animation.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Widgets.h"
#include "game/account/MatchRewardsPanel.h"
#include "game/content/NetworkScenes.h"
#include "game/hud/AddScoreEffect.h"
#include "game/hud/DMPlayerPanel.h"
#include "game/hud/ImageAlpha.h"
#include "game/hud/KillFeedManager.h"
#include "game/modes/DeathMatch.h"
#include "game/player/damage/BaseAttackEventHandler.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkStartPosition.h"

namespace Korvane::Content {

using namespace Engine;
using namespace Engine::Ui;

namespace {

constexpr std::uint64_t kModeSceneId = 1;
constexpr float kRowHeight = 64;  // UI units of one score-board row
constexpr Color kKillerColor{0.98f, 0.95f, 0.86f, 1}, kWeaponColor{0.98f, 0.74f, 0.2f, 1},
    kVictimColor{0.95f, 0.42f, 0.36f, 1};

// Stacks the active children of its object from the top, one row each, in sibling order: rows keep the
// place at which they were added.
class RowStack final : public Component {
public:
    float rowHeight = kRowHeight;
    // Recomputed every frame, so adding, hiding or removing a row needs no call to this class.
    // Each row is anchored to the top edge and stretched to the list's width. Three active rows
    // land at y = 0, -64 and -128; an inactive child, or one without a RectTransform, takes no
    // space and leaves no gap.
    void LateUpdate() override {
        float y = 0;
        for (Transform* child : transform().children()) {
            if (!child->sceneObject().activeSelf()) continue;
            if (auto* rect = child->sceneObject().GetComponent<RectTransform>()) {
                rect->Place({0, 1}, {1, 1}, {0.5f, 1}, {0, y}, {0, rowHeight});
                y -= rowHeight;
            }
        }
    }
};

// Holding Tab shows the board during the match on a keyboard.
class ScoreBoardKey final : public Component {
public:
    Ref<DeathMatch> mode;
    void Update() override {
        // Outside the match both key edges are ignored, so releasing Tab after the match has ended
        // does not close the board.
        if (!mode || mode->gameState.value() != GameState::DuringMatch) return;
        if (Input::GetKeyDown(KeyCode::Tab)) mode->OpenAndUpdateScoreBoard();
        if (Input::GetKeyUp(KeyCode::Tab)) mode->CloseScoreBoard();
    }
};

RectTransform* PlaceOf(Component* c) { return c->sceneObject().GetComponent<RectTransform>(); }

using MatchScreen::Label;

// The columns of a row: name, score and, on the score board, kills and deaths (null on a result row).
struct Columns {
    Text *name, *score, *kills, *deaths;
};
// Used for the header and for the rows, which is what keeps titles and values in line. The columns
// are measured from the row's left edge: name 30 to 410, score 420 to 560, kills 560 to 680,
// deaths 680 to 800, inside a list 840 wide. Without `killsAndDeaths` the last two pointers stay
// null, and callers have to test them.
Columns AddColumns(RectTransform* row, float size, Color color, bool killsAndDeaths = true) {
    auto column = [&](const std::string& text, float x, float width, TextAnchor alignment) {
        Text* t = CreateText(row, text, size, {width, kRowHeight});
        t->rectTransform().Place({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {x, 0}, {width, kRowHeight});
        t->alignment = alignment;
        t->color = color;
        // Keeps the text from taking pointer hits meant for controls it overlaps.
        t->raycastTarget = false;
        t->wrap = false;
        return t;
    };
    Columns c{column("Player", 30, 380, TextAnchor::MiddleLeft), column("Score", 420, 140, TextAnchor::MiddleCenter),
              nullptr, nullptr};
    if (killsAndDeaths) {
        c.kills = column("Kills", 560, 120, TextAnchor::MiddleCenter);
        c.deaths = column("Deaths", 680, 120, TextAnchor::MiddleCenter);
    }
    return c;
}

// A row's texts start empty: the mode fills the ones it has.
SceneObject* BuildRow(bool killsAndDeaths) {
    // The row has no parent and no place of its own yet; once it is under a RowList, RowStack sets
    // its position and size.
    RectTransform* row = CreateUiObject("DMPlayerPanel", static_cast<Transform*>(nullptr));
    Image* stripe = row->sceneObject().AddComponent<Image>();
    stripe->color = {1, 1, 1, 0.06f};
    stripe->raycastTarget = false;
    Columns c = AddColumns(row, 34, Theme::TextColor(), killsAndDeaths);
    auto* panel = row->sceneObject().AddComponent<DMPlayerPanel>();
    panel->playerName = c.name;
    panel->Score = c.score;
    panel->Kill = c.kills;
    panel->Death = c.deaths;
    // AddColumns wrote the column titles into these texts, so they are cleared here. Kills and
    // deaths are null on a result row.
    for (Text* t : {c.name, c.score, c.kills, c.deaths})
        if (t) t->SetText("");
    return &row->sceneObject();
}

// Builds one fixed slot of the feed. Slots are 56 units apart and 52 high, which leaves a gap of
// 4; index 3 starts 168 below the top and ends at 220, within the feed's 240.
KillFeedPanel* BuildKillFeedRow(RectTransform* feed, int index) {
    RectTransform* row = CreateUiObject("KillFeedPanel", feed);
    row->Place({1, 1}, {1, 1}, {1, 1}, {0, -56.f * static_cast<float>(index)}, {760, 52});
    Image* back = row->sceneObject().AddComponent<Image>();
    back->color = {0, 0, 0, 0.45f};
    back->raycastTarget = false;
    auto* layout = row->sceneObject().AddComponent<HorizontalLayoutGroup>();
    layout->childAlignment = TextAnchor::MiddleRight;
    layout->childControlWidth = true;
    layout->spacing = 14;
    layout->paddingLeft = layout->paddingRight = 14;
    auto* panel = row->sceneObject().AddComponent<KillFeedPanel>();
    auto text = [&](Color color) {
        Text* t = CreateText(row, "", 32, {200, 52});
        t->color = color;
        t->wrap = false;
        t->raycastTarget = false;
        return t;
    };
    // The layout group arranges its children in sibling order, so the order of these three calls
    // is the order on screen: killer, weapon, victim.
    panel->frstText = text(kKillerColor);
    panel->sndText = text(kWeaponColor);
    panel->thrdText = text(kVictimColor);
    panel->layoutGroup = layout;
    row->sceneObject().SetActive(false);
    return panel;
}


// Creation order is also drawing order, with later siblings over earlier ones, so moving a block
// can change what covers what. Offsets have y pointing up: -20 from a top anchor is 20 units below
// the edge.
void BuildScreen(DeathMatch& mode) {
    Scene::BuildScope build(Peer::Current().scene());
    Canvas* canvas = CreateCanvas("DeathMatchScreen", 20);
    auto* root = canvas->sceneObject().GetComponent<RectTransform>();

    Image* clockBack = CreateImage(root, "ClockBackground", {220, 76}, {0, 0, 0, 0.45f});
    clockBack->rectTransform().Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -20}, {220, 76});
    clockBack->raycastTarget = false;
    mode.TimeUI = Label(root, "0:00", 56, {0.5f, 1}, {0, -20}, {220, 76});
    mode.TimeUI->wrap = false;
    mode.localScoreUI = Label(root, "Score: 0", 40, {0, 1}, {40, -30}, {420, 60}, TextAnchor::MiddleLeft);

    RectTransform* feed = CreateUiObject("KillFeed", root);
    feed->Place({1, 1}, {1, 1}, {1, 1}, {-30, -30}, {760, 240});
    auto* killFeed = feed->sceneObject().AddComponent<KillFeedManager>();
    for (int i = 0; i < 4; ++i) killFeed->KillFeeds.push_back(BuildKillFeedRow(feed, i));
    mode.killFeedManager = killFeed;

    Button* open = CreateButton(root, "Board", {200, 80});
    PlaceOf(open)->Place({0, 1}, {0, 1}, {0, 1}, {40, -100}, {200, 80});
    // The callback holds a Ref and tests it at each click, because the button may outlive the
    // mode; the other buttons below do the same.
    open->onClick.Add([m = Ref<DeathMatch>(&mode)] {
        if (m) m->OpenAndUpdateScoreBoard();
    });

    Image* board = CreatePanel(root, "ScoreBoard");
    board->rectTransform().Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -20}, {1280, 820});
    mode.ScoreBoard = &board->sceneObject();
    RectTransform* boardRect = &board->rectTransform();
    Label(boardRect, "Score Board", Theme::TitleSize, {0.5f, 1}, {-190, -24}, {600, 70});
    MatchScreen::BoardHeader(boardRect, {20, -100}, true);
    // The header starts 100 below the board's top and is one row high, so the list begins at its
    // lower edge, y = -164.
    RectTransform* rows = MatchScreen::RowList(boardRect, {20, -100 - kRowHeight}, 17);
    mode.scoreBoardPlayersRoot = &rows->sceneObject();
    // Only the name is stored. The template behind it is registered by BuildDeathMatchMode before
    // this function runs.
    mode.rowTemplate = kScoreBoardRowTemplate;

    Button* close = CreateButton(boardRect, "X", {96, 96});
    PlaceOf(close)->Place({1, 1}, {1, 1}, {1, 1}, {-16, -16}, {96, 96});
    close->onClick.Add([m = Ref<DeathMatch>(&mode)] {
        if (m) m->CloseScoreBoard();
    });
    mode.ScoreBoardCloseButton = &close->sceneObject();

    // Two buttons 96 high at the top and bottom of a box 220 high leave 28 units between them. The
    // box has its own active flag and starts hidden, so opening the board does not by itself show
    // the host's controls.
    RectTransform* endControls = CreateUiObject("ServerMatchEndUI", boardRect);
    endControls->Place({1, 0}, {1, 0}, {1, 0}, {-20, 20}, {380, 220});
    Button* restart = CreateButton(endControls, "Restart", {360, 96});
    PlaceOf(restart)->Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {360, 96});
    restart->onClick.Add([m = Ref<DeathMatch>(&mode)] {
        if (m) m->ServerRestartMatch();
    });
    Button* menu = CreateButton(endControls, "Back to Menu", {360, 96});
    PlaceOf(menu)->Place({0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 0}, {360, 96});
    menu->onClick.Add([m = Ref<DeathMatch>(&mode)] {
        if (m) m->ServerBackToMenu();
    });
    mode.ServerMatchEndUI = &endControls->sceneObject();
    endControls->sceneObject().SetActive(false);

    mode.matchRewardsPanel = MatchScreen::BuildRewardsPanel(boardRect);
    // Hiding the board hides everything under it without changing the children's own active flags.
    board->sceneObject().SetActive(false);
    // Over the board, which may be open when a kill lands.
    MatchScreen::BuildAddScoreEffect(root);

    // The key handler sits on the canvas and not on the board, since components of an inactive
    // object get no Update and a closed board could then never be opened by key.
    canvas->sceneObject().AddComponent<ScoreBoardKey>()->mode = &mode;
}

}  // namespace

namespace MatchScreen {

// One point serves as both anchors and as the pivot, so `position` runs from a point of the parent
// to the same point of the label. With anchor {0, 1} and position {40, -30}, the label's top-left
// corner is 40 right of and 30 below the parent's.
Text* Label(RectTransform* parent, const std::string& text, float size, Vector2 anchor, Vector2 position, Vector2 box,
            TextAnchor alignment, Color color) {
    Text* t = CreateText(parent, text, size, box);
    t->rectTransform().Place(anchor, anchor, anchor, position, box);
    t->alignment = alignment;
    t->color = color;
    t->raycastTarget = false;
    return t;
}

RectTransform* RowList(RectTransform* parent, Vector2 position, int rows) {
    RectTransform* list = CreateUiObject("Rows", parent);
    // `rows` only sets the height of the rectangle, 640 for ten rows. RowStack does not read it
    // and goes on placing rows below that edge.
    list->Place({0, 1}, {0, 1}, {0, 1}, position, {840, static_cast<float>(rows) * kRowHeight});
    list->sceneObject().AddComponent<RowStack>();
    return list;
}

Account::MatchRewardsPanel* BuildRewardsPanel(RectTransform* parent) {
    RectTransform* root = CreateUiObject("MatchRewardsPanel", parent);
    // Stretched over the board's height less 160: on a board 820 high the panel is 660 high, from
    // 70 to 730 above the bottom. Being 380 wide and 20 in from the right of a 1280 board, it
    // starts at x = 880, clear of a row list that ends at 860.
    root->Place({1, 0}, {1, 1}, {1, 0.5f}, {-20, -10}, {380, -160});
    auto* panel = root->sceneObject().AddComponent<Account::MatchRewardsPanel>();

    RectTransform* rewards = CreateUiObject("Rewards", root);
    rewards->Stretch();
    panel->Rewards = &rewards->sceneObject();
    Label(rewards, "Rewards", Theme::FontSize, {0.5f, 1}, {0, -40}, {360, 60});
    RectTransform* level = CreateUiObject("ExpAndLevelRoot", rewards);
    // The anchors span the parent's width, so a width of 0 means exactly as wide as the parent.
    level->Place({0, 1}, {1, 1}, {0.5f, 1}, {0, -90}, {0, 170});
    panel->ExpAndLevelRoot = &level->sceneObject();
    panel->Level = Label(level, "LV 0", 44, {0.5f, 1}, {0, -30}, {340, 56});
    panel->ExpAdded = Label(level, "", 34, {0.5f, 1}, {0, -84}, {340, 50}, TextAnchor::MiddleCenter, Theme::MutedText());
    Image* barBack = CreateImage(level, "LevelBarBackground", {320, 22}, {1, 1, 1, 0.15f});
    barBack->rectTransform().Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -130}, {320, 22});
    Image* bar = CreateImage(level, "LevelProgress", {320, 22}, Theme::Accent());
    bar->rectTransform().Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -130}, {320, 22});
    // The bar has the same rectangle as its background. Progress shows through the fill amount, so
    // the bar's width must stay as it is.
    bar->type = Image::Type::Filled;
    bar->fillMethod = FillMethod::Horizontal;
    panel->LevelProgress = bar;
    auto* levelAnim = level->sceneObject().AddComponent<Animation>();
    levelAnim->playAutomatically = false;
    levelAnim->AddClip(AnimationClip::Fade("LevelIn", 0, 1, 0.3f));
    // The group gives the whole block one alpha, so its texts and bar can fade together.
    level->sceneObject().AddComponent<CanvasGroup>();
    panel->LevelAnim = levelAnim;

    RectTransform* credits = CreateUiObject("CreditdRewardRoot", rewards);
    credits->Place({0, 1}, {1, 1}, {0.5f, 1}, {0, -280}, {0, 140});
    panel->CreditdRewardRoot = &credits->sceneObject();
    panel->CreditEarned = Label(credits, "", 44, {0.5f, 1}, {0, -30}, {360, 60}, TextAnchor::MiddleCenter, Theme::Accent());
    auto* creditsAnim = credits->sceneObject().AddComponent<Animation>();
    creditsAnim->playAutomatically = false;
    creditsAnim->AddClip(AnimationClip::Fade("CreditsIn", 0, 1, 0.3f));
    credits->sceneObject().AddComponent<CanvasGroup>();
    Text* boost = Label(credits, "CD with the pass", 28, {0.5f, 1}, {0, -88}, {360, 44}, TextAnchor::MiddleCenter,
                        Theme::MutedText());
    panel->PassBoostReminder = &boost->sceneObject();
    boost->sceneObject().SetActive(false);

    // A child of the root and not of `rewards`, so that it can show while the rewards are hidden.
    Text* offline = Label(root, "Sign in to earn experience and credits from matches.", 32, {0.5f, 0.5f}, {0, 0},
                          {340, 200}, TextAnchor::MiddleCenter, Theme::MutedText());
    panel->OfflinePromp = &offline->sceneObject();
    // Comes last, when the panel has all the fields set above.
    panel->Hide();
    return panel;
}

AddScoreEffect* BuildAddScoreEffect(RectTransform* root) {
    Text* score = Label(root, "", 64, {0.5f, 0.5f}, {0, -150}, {400, 90}, TextAnchor::MiddleCenter, Theme::Accent());
    score->sceneObject().AddComponent<ImageAlpha>();
    auto* scoreAnim = score->sceneObject().AddComponent<Animation>();
    scoreAnim->playAutomatically = false;
    scoreAnim->AddClip(AnimationClip::Fade("AddScore", 1, 0, 1.6f));
    // Invisible until the clip plays. The clip runs from 1 to 0 over 1.6 seconds, so the text is
    // invisible again at its end without a further step.
    score->color.a = 0;
    auto* addScore = score->sceneObject().AddComponent<AddScoreEffect>();
    addScore->ScoreText = score;
    addScore->Anim = scoreAnim;
    return addScore;
}

// Has the same width as RowList, so the titles stand over the values as long as the header and the
// list are given the same x.
RectTransform* BoardHeader(RectTransform* board, Vector2 position, bool killsAndDeaths) {
    RectTransform* header = CreateUiObject("Header", board);
    header->Place({0, 1}, {0, 1}, {0, 1}, position, {840, kRowHeight});
    AddColumns(header, 30, Theme::MutedText(), killsAndDeaths);
    return header;
}

}  // namespace MatchScreen

void RegisterDeathMatchTemplates() {
    // The test makes repeated calls harmless, and it also means that a template already registered
    // under the name is kept.
    if (!Templates::Has(kScoreBoardRowTemplate)) Templates::Register(kScoreBoardRowTemplate, [] { return BuildRow(true); });
    if (!Templates::Has(kResultRowTemplate)) Templates::Register(kResultRowTemplate, [] { return BuildRow(false); });
}

DeathMatch* BuildDeathMatchMode(const std::vector<MapPoint>& points) {
    RegisterDeathMatchTemplates();
    SceneObject* object = SceneObject::Create("DeathMatch");
    // The id is a constant, so each peer that builds the mode gives this object the same one.
    object->AddComponent<Netcode::NetworkIdentity>()->sceneId = kModeSceneId;
    object->AddComponent<Tessary::ReqHandlersCenter>();
    // The mode respawns the dead itself, at a respawn point.
    object->AddComponent<Tessary::BaseAttackEventHandler>()->AutoRespawn = false;
    auto* mode = object->AddComponent<DeathMatch>();
    mode->playerTemplate = kNetPlayerTemplate;
    // An empty map is only logged: the mode and its screen are still built, with no respawn
    // points.
    if (points.empty()) Log::Error("BuildDeathMatchMode(): the map has no spawn points to respawn at");
    for (std::size_t i = 0; i < points.size(); ++i) {
        SceneObject* point = SceneObject::Create("RespawnPoint" + std::to_string(i));
        point->transform().SetPosition(points[i].position);
        point->transform().SetRotation(points[i].rotation());
        point->AddComponent<Netcode::NetworkStartPosition>();
        // The list keeps the order of `points`, so entry i is the object named RespawnPoint
        // followed by i.
        mode->RespawnPoints.push_back(&point->transform());
    }
    BuildScreen(*mode);
    return mode;
}

}  // namespace Korvane::Content
