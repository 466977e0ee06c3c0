#pragma once
// The touch buttons' icons, drawn as flat vector shapes in the graphic's colour so they stay sharp at
// any button size: a cartridge for fire, a scope for aim, an arrow up for jump, a chevron onto the floor
// for crouch, a grenade, the swap arrows and the reload arrow of the swipe area, and the editor's grid.
#include <vector>

#include "engine/ui/Graphic.h"

namespace Korvane::Tessary::Control {

class TouchGlyph : public Engine::Ui::Graphic {
public:
    enum class Shape { Cartridge, Scope, Jump, Crouch, Grenade, Swap, Reload, Layout };

    Shape shape = Shape::Cartridge;

    void Draw(Engine::Ui::UiRenderContext& context, float groupAlpha) override;

private:
    std::vector<Engine::Ui::UiVertex> scratch_;
};

}  // namespace Korvane::Tessary::Control
