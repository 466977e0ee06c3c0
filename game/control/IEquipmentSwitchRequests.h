#pragma once
// The equipment-switch requests a player's controller sends and the slot in hand that input devices
// read; the player's equipment manager implements them as commands to the server.
namespace Korvane::Tessary::Control {

class IEquipmentSwitchRequests {
public:
    virtual ~IEquipmentSwitchRequests() = default;
    virtual void CmdMainSecondarySwitch() = 0;
    virtual void CmdSwitchToThird() = 0;
    // The slot in hand: 0 primary, 1 secondary, 2 the third item.
    virtual int CurrentHoldingIndexValue() const = 0;
};

}  // namespace Korvane::Tessary::Control
