/*
 * Checks that the selected value of a horizontal selector is the title at its index, and that an
 * index past the last title gives an empty string and one warning.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/ui/Widgets.h"
#include "game/util/HorizontolSelectorCustomExtensions.h"
#include "tests/support/TestPeer.h"

using namespace Korvane::Engine;
using namespace Korvane::Engine::Ui;
using Korvane::Utilities::HorizontolSelectorCustomExtensions;

TEST(HorizontolSelectorCustomExtensions, SelectedValueIsTheTitleAtTheIndex) {
    Korvane::TestSupport::TestPeer peer({"p"});
    PeerScope scope(peer);
    Canvas* canvas = CreateCanvas("Canvas");
    HorizontalSelector* s = CreateHorizontalSelector(canvas->sceneObject().GetComponent<RectTransform>());
    for (const char* t : {"0", "4", "8"}) s->CreateNewItem(t);
    s->index = 1;
    EXPECT_EQ(HorizontolSelectorCustomExtensions::SelectedValue(*s), "4");
    s->ForwardClick();
    EXPECT_EQ(HorizontolSelectorCustomExtensions::SelectedValue(*s), "8");

    LogCapture log;
    // Three items have the indices 0 to 2, so 3 is one past the end. Capturing starts after the
    // valid reads.
    s->index = 3;
    EXPECT_EQ(HorizontolSelectorCustomExtensions::SelectedValue(*s), "");
    EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1u);
}
