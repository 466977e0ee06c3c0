#pragma once
// What every equipment object (guns, grenade, airstrike) does for the equipment manager and the relay of
// remote actions. The relay operations run on every peer.
#include <cstdint>

#include "engine/math/Vector.h"

namespace Korvane::Engine {
class SceneObject;
}

namespace Korvane::Tessary {

class IEquipable {
public:
    virtual ~IEquipable() = default;

    // Once, right after the object is built; `player` is the owning player's scene object.
    virtual void Initialize(Engine::SceneObject& player) = 0;
    // The slot becomes the one in hand.
    virtual void Hold() = 0;
    // The slot stops being in hand.
    virtual void UnHold() = 0;
    // The player respawned.
    virtual void Refill() = 0;
    // The actions an item relays from its owner to every peer; an item that has no use for one ignores it.
    virtual void CustomAction() {}                                                       // unreliable, no payload
    virtual void CustomAction_Reliable() {}                                              // reliable, no payload
    virtual void CustomAction2(std::uint8_t /*p1*/, Engine::Vector3 /*p2*/, Engine::Vector3 /*p3*/) {}  // unreliable
    virtual void CustomAction3(Engine::Vector3 /*p1*/) {}                                // unreliable
    virtual void CustomAction4(std::uint8_t /*p1*/) {}                                   // unreliable
    virtual void CustomAction5_Reliable(Engine::Vector3 /*p1*/, Engine::Vector3 /*p2*/) {}  // reliable
    // Server side, before CustomAction5_Reliable is relayed to every peer: whether this item, in the hand
    // of the player who sent it, allows it now. A refused action reaches no peer.
    virtual bool ServerAcceptsCustomAction5(Engine::Vector3 /*p1*/, Engine::Vector3 /*p2*/) { return true; }
    // The highest factor on the player's speed that holding this can give (the server's move check).
    virtual float FastestMoveSpeedMultiplier() const { return 1; }
};

}  // namespace Korvane::Tessary
