#pragma once
// Internal to the menu's scene builders: the few layout helpers every page uses, and the builders of the
// loadout, store and settings pages.
#include <string>

#include "engine/math/Vector.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Page.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace Korvane::Content {

namespace MenuKit {
Engine::Ui::RectTransform* RectOf(Engine::Component* c);
Engine::Ui::Text* Label(Engine::Ui::RectTransform* parent, const std::string& text, float size, Engine::Vector2 anchor,
                        Engine::Vector2 pivot, Engine::Vector2 position, Engine::Vector2 box,
                        Engine::Ui::TextAnchor alignment = Engine::Ui::TextAnchor::MiddleLeft);
Engine::Ui::Button* ButtonAt(Engine::Ui::RectTransform* parent, const std::string& text, Engine::Vector2 anchor,
                             Engine::Vector2 pivot, Engine::Vector2 position, Engine::Vector2 size);
// A page with its title and a Back button at the top left.
Engine::Ui::Page* TitledPage(Engine::Ui::PageGroup* group, const std::string& name, const std::string& title);
}  // namespace MenuKit

void LoadoutPage(Engine::Ui::PageGroup* group);
void StorePage(Engine::Ui::PageGroup* group);
void SettingsPage(Engine::Ui::PageGroup* group);

}  // namespace Korvane::Content
