#pragma once
// Lets a legacy animation clip fade a UI image: the clip's alpha curve drives the image colour's alpha.
#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"

namespace Korvane {

class ImageAlpha : public Engine::Component, public Engine::AnimatedAlpha {
public:
    float animatedAlpha() const override {
        auto* g = sceneObject().GetComponent<Engine::Ui::Graphic>();
        return g ? g->color.a : 0.f;
    }
    void SetAnimatedAlpha(float alpha) override {
        if (auto* g = sceneObject().GetComponent<Engine::Ui::Graphic>()) g->color.a = alpha;
    }
};

}  // namespace Korvane
