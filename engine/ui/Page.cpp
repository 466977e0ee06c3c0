/*
 * Runs a group's page navigation, keeping one page active and a history of those left. Opening
 * pushes the active page onto the history, going back pops it, and both end in the same switch,
 * which hides the old page, shows the new one and stamps the frame. Enabled groups are listed in a
 * registry held by their peer, where the back action can find them.
 */
#include "engine/ui/Page.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Selectable.h"

namespace Korvane::Engine::Ui {

namespace {
struct PageGroupRegistry {
    std::vector<PageGroup*> groups;
};
}  // namespace

std::vector<PageGroup*>& ActivePageGroups() { return Peer::Current().Statics<PageGroupRegistry>().groups; }

void PageGroup::OnEnable() {
    auto& groups = sceneObject().peer().Statics<PageGroupRegistry>().groups;
    // The list holds plain pointers, so a group enters it once and OnDisable takes it out again.
    if (std::ranges::find(groups, this) == groups.end()) groups.push_back(this);
}

void PageGroup::OnDisable() { std::erase(sceneObject().peer().Statics<PageGroupRegistry>().groups, this); }

void PageGroup::AddPage(Page* page) {
    if (!page || std::ranges::find(pages_, Ref<Page>(page)) != pages_.end()) return;
    pages_.push_back(page);
    // The first page becomes active without raising onOpened or stamping a navigation frame.
    if (!active_) {
        active_ = page;
        page->sceneObject().SetActive(true);
    } else {
        page->sceneObject().SetActive(false);
    }
}

Page* PageGroup::Find(const std::string& pageName) const {
    for (const Ref<Page>& p : pages_)
        if (p && p->pageName == pageName) return p.get();
    return nullptr;
}

void PageGroup::Show(Page* page) {
    Page* previous = active_.get();
    // The new page is recorded first, so onClosed listeners already see it as active.
    active_ = page;
    lastFrame_ = sceneObject().peer().time().frameCount;
    if (previous && previous != page) {
        previous->sceneObject().SetActive(false);
        InvokeListeners(previous->onClosed, "Page.onClosed");
    }
    page->sceneObject().SetActive(true);
    InvokeListeners(page->onOpened, "Page.onOpened");
}

void PageGroup::Open(Page* page) {
    if (!page || std::ranges::find(pages_, Ref<Page>(page)) == pages_.end()) {
        Log::Warning("PageGroup.Open(): the page is not one of " + sceneObject().name() + "'s");
        return;
    }
    // Reopening the active page adds no history entry, so Back never has to step through a repeat
    // of it.
    if (page == active_.get()) return;
    if (active_) history_.push_back(active_);
    Show(page);
}

void PageGroup::Open(const std::string& pageName) {
    if (Page* p = Find(pageName)) Open(p);
    else Log::Warning("PageGroup.Open(): no page named \"" + pageName + "\" in " + sceneObject().name());
}

bool PageGroup::CanGoBack() const {
    // Entries of destroyed pages don't count, since Back skips them too.
    return std::ranges::any_of(history_, [](const Ref<Page>& p) { return static_cast<bool>(p); });
}

bool PageGroup::Back() {
    while (!history_.empty()) {
        Ref<Page> previous = history_.back();
        // The page being left is not remembered: after A, B, C the history is A, B; Back shows B
        // and leaves only A.
        history_.pop_back();
        if (!previous) continue;  // destroyed since
        Show(previous.get());
        return true;
    }
    return false;
}

void PageGroup::Reset(Page* page) {
    // With a null page only the history goes, and the active page stays.
    history_.clear();
    if (page) Show(page);
}

}  // namespace Korvane::Engine::Ui
