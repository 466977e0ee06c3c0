#pragma once
// The kill feed: a fixed set of rows used in turn, each showing the killer, "[weapon]" and the victim for
// KillFeedShowTime seconds. More kills than rows within that time overwrite the oldest row.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace Korvane::Engine::Ui {
class Text;
class HorizontalLayoutGroup;
}

namespace Korvane {

class KillFeedPanel : public Engine::Component {
public:
    Engine::Ref<Engine::Ui::Text> frstText, sndText, thrdText;
    Engine::Ref<Engine::Ui::HorizontalLayoutGroup> layoutGroup;  // taken from this object on first use

    // Sets the three texts and lays the row out at once.
    void SetContent(const std::string& f, const std::string& s, const std::string& t);
};

class KillFeedManager : public Engine::Component {
public:
    int index = 0;  // next row
    float KillFeedShowTime = 5;  // seconds
    std::vector<Engine::Ref<KillFeedPanel>> KillFeeds;

    void AddToKillFeed(const std::string& fstText, const std::string& sndText, const std::string& thrdText);

private:
    Engine::Routine ShowRow(Engine::Ref<KillFeedPanel> row);
};

}  // namespace Korvane
