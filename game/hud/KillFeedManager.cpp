/*
 * Shows kills in a fixed set of rows: AddToKillFeed fills the row at index, starts a ShowRow
 * routine that hides it after KillFeedShowTime, and moves on to the next.
 */
#include "game/hud/KillFeedManager.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"

namespace Korvane {

using namespace Engine;

void KillFeedPanel::SetContent(const std::string& f, const std::string& s, const std::string& t) {
    if (frstText) frstText->SetText(f);
    if (sndText) sndText->SetText(s);
    if (thrdText) thrdText->SetText(t);
    if (!layoutGroup) layoutGroup = sceneObject().GetComponent<Ui::HorizontalLayoutGroup>();
    if (layoutGroup) {
        if (auto* rect = sceneObject().GetComponent<Ui::RectTransform>()) Ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
        layoutGroup->SetLayoutHorizontal();
    }
}

void KillFeedManager::AddToKillFeed(const std::string& fstText, const std::string& sndText, const std::string& thrdText) {
    if (KillFeeds.empty()) return;
    // index may stand one past the end after the last call: with 4 rows it goes from 3 to 4 and
    // wraps to 0 here.
    if (index >= static_cast<int>(KillFeeds.size())) index = 0;
    Ref<KillFeedPanel> row = KillFeeds[static_cast<std::size_t>(index)];
    if (row) {
        row->SetContent(fstText, sndText, thrdText);
        StartRoutine(ShowRow(row));
    }
    ++index;
}

Routine KillFeedManager::ShowRow(Ref<KillFeedPanel> row) {
    row->sceneObject().SetActive(true);
    co_await Wait::Seconds(KillFeedShowTime);
    // The row may have been destroyed during the wait, so the reference is tested again.
    if (row) row->sceneObject().SetActive(false);
}

}  // namespace Korvane
