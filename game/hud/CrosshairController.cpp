/*
 * Keeps a ring of segments under one transform and pushes each outward along its own up direction
 * by a shared spread. Awake registers the instance with its peer and settles the ring's transform,
 * which Start needs to build the segments. From then on SetAccuracy only moves the target, and
 * LateUpdate eases the current spread towards it and places the segments.
 */
#include "game/hud/CrosshairController.h"

#include <cmath>

#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/hud/HudStatics.h"

namespace Korvane {

using namespace Engine;

namespace {
// One decimal place, ties to even.
float RoundToTenth(float value) { return std::nearbyint(value * 10.f) / 10.f; }
}  // namespace

CrosshairController* CrosshairController::Singleton() {
    Peer* peer = Peer::CurrentOrNull();
    return peer ? peer->Statics<HudStatics>().crosshair.get() : nullptr;
}

void CrosshairController::Awake() {
    Peer::Current().Statics<HudStatics>().crosshair = this;
    _minMaxDifference = MaxSpread - MinSpread;
    if (!crosshairTransform) crosshairTransform = &transform();
}

void CrosshairController::Start() { Rebuild(); }

void CrosshairController::OnDestroy() {
    // The slot is cleared only while it still points here, so destroying an old crosshair can't
    // unregister a newer one.
    auto& statics = sceneObject().peer().Statics<HudStatics>();
    if (statics.crosshair.get() == this) statics.crosshair = nullptr;
}

void CrosshairController::SetAccuracy(float accuracy) {
    // With a spread range of 10 to 50, accuracy 75 gives 50 - 0.75 * 40 = 20. Accuracy over 100
    // puts the target below MinSpread, but the displayed spread still stops there.
    TargetSpread = MaxSpread - (accuracy / 100.f) * (MaxSpread - MinSpread);
}

void CrosshairController::SetHidenState(bool isHide) {
    if (crosshairTransform) crosshairTransform->sceneObject().SetActive(!isHide);
}

void CrosshairController::Rebuild() {
    SetSegmentCount(SegmentCount);
    SetCurrentSpread(MinSpread);
}

void CrosshairController::SetSegmentCount(int count) {
    // At least one segment is kept because the angle calculations divide by SegmentCount.
    SegmentCount = count < 1 ? 1 : count;
    if (!crosshairTransform) return;
    // Detached first so the old ring is gone now, not at the end of the frame.
    const auto children = crosshairTransform->children();
    // A copy is walked because unparenting a child changes the list it came from.
    const std::vector<Transform*> old(children.begin(), children.end());
    for (Transform* child : old) {
        child->SetParent(nullptr, false);
        Object::Destroy(&child->sceneObject());
    }
    Segments.clear();
    for (int i = 0; i < SegmentCount; ++i) {
        SceneObject* segment = segmentTemplate.empty() ? nullptr : Templates::Instantiate(segmentTemplate);
        if (!segment) segment = BuildDefaultSegment();
        Transform& t = segment->transform();
        t.SetParent(crosshairTransform, false);
        t.SetLocalPosition(Vector3::zero());
        // Four segments start at 0, 90, 180 and 270 degrees; the float division keeps the spacing
        // even for counts that don't divide 360.
        t.SetRotation(Quaternion::Euler(0, 0, 360.f * static_cast<float>(i) / static_cast<float>(SegmentCount)));
        t.SetLocalScale(Vector3::one());
        Segments.push_back(&t);
    }
    // Fresh segments carry neither the stored colour nor a position on the ring; these two calls
    // supply both, the second through SetCurrentSpread.
    SetCrosshairColor(CrosshairColor);
    ApplyRotationOffset();
}

void CrosshairController::SetCrosshairColor(Color color) {
    CrosshairColor = color;
    for (Transform* segment : Segments)
        if (auto* image = segment->sceneObject().GetComponent<Ui::Image>()) image->color = color;
}

SceneObject* CrosshairController::BuildDefaultSegment() {
    // A short bar along the segment's up direction, pivoted at its inner end.
    Ui::RectTransform* rect = Ui::CreateUiObject("Segment", static_cast<Transform*>(nullptr));
    rect->SetPivot({0.5f, 0.f});
    rect->SetSizeDelta({4, 14});
    rect->sceneObject().AddComponent<Ui::Image>()->raycastTarget = false;
    return &rect->sceneObject();
}

void CrosshairController::SetCrosshairRotationOffset(float degrees) {
    CrosshairRotationOffset = degrees;
    ApplyRotationOffset();
}

void CrosshairController::ApplyRotationOffset() {
    const float angle = CrosshairRotationOffset + static_cast<float>(360 / SegmentCount);
    for (Transform* segment : Segments) {
        segment->SetRotation(Quaternion::AngleAxis(angle, segment->forward()) * segment->rotation());
    }
    // Positions derive from each segment's up direction, so a turn requires placing them again
    // even at an unchanged spread.
    SetCurrentSpread(_currentSpread);
}

void CrosshairController::SetCurrentSpread(float spread) {
    _currentSpread = spread;
    if (_currentSpread < MinSpread) _currentSpread = MinSpread;
    if (_currentSpread > MaxSpread) _currentSpread = MaxSpread;
    for (Transform* segment : Segments) {
        const Vector3 up = segment->up();
        // At spread 20, a segment turned 45 degrees has offsets of about 14.14 on each axis,
        // rounded to 14.1 in size.
        segment->SetLocalPosition({RoundToTenth(up.x * _currentSpread), RoundToTenth(up.y * _currentSpread), 0});
    }
}

void CrosshairController::LateUpdate() {
    const float dt = Time::deltaTime();
    if (rotateOverTime) {
        for (Transform* segment : Segments) {
            const Vector3 axis = rotateRight ? -segment->forward() : segment->forward();
            segment->SetRotation(Quaternion::AngleAxis(RotationSpeed * dt, axis) * segment->rotation());
        }
    }
    // Runs after the spin so that positions match this frame's rotation. _smoothVelocity must
    // persist between frames for SmoothDamp to continue its motion.
    SetCurrentSpread(Mathf::SmoothDamp(_currentSpread, TargetSpread, _smoothVelocity, SpreadSmoothTime, dt));
}

}  // namespace Korvane
