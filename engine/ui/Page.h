#pragma once
// Pages: full screens or panels of which one at a time is shown inside a PageGroup. Opening a page hides
// the group's active one and remembers it, so Back returns to it. The UI system sends the back action
// (Escape, the Android back button, a gamepad's B) to the group navigated most recently that can go back.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace Korvane::Engine::Ui {

class PageGroup;

class Page : public Component {
public:
    std::string pageName;
    Event<> onOpened;  // after the page became the group's active page
    Event<> onClosed;  // after another page replaced it or the group went back past it
};

class PageGroup : public Component {
public:
    // Pages are added in order; the first one added is shown and the others are hidden.
    void AddPage(Page* page);
    // Shows `page` (one of this group's) and hides the active one, which Back returns to.
    void Open(Page* page);
    void Open(const std::string& pageName);
    // Returns to the page opened before the active one; false (nothing changes) at the first page.
    bool Back();
    bool CanGoBack() const;
    // Forgets the history and shows `page`.
    void Reset(Page* page);

    Page* active() const { return active_.get(); }
    Page* Find(const std::string& pageName) const;
    const std::vector<Ref<Page>>& pages() const { return pages_; }
    // Frame of the last Open, Back or Reset: the back action goes to the most recent group.
    long long lastNavigationFrame() const { return lastFrame_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    void Show(Page* page);
    std::vector<Ref<Page>> pages_;
    std::vector<Ref<Page>> history_;
    Ref<Page> active_;
    long long lastFrame_ = -1;
};

// The enabled page groups of the current peer.
std::vector<PageGroup*>& ActivePageGroups();

}  // namespace Korvane::Engine::Ui
