#pragma once
// The equipment-switch requests a player's controller sends; the player's equipment manager implements
// them as commands to the server.
namespace Korvane::Tessary::Control {

class IEquipmentSwitchRequests {
public:
    virtual ~IEquipmentSwitchRequests() = default;
    virtual void CmdMainSecondarySwitch() = 0;
    virtual void CmdSwitchToThird() = 0;
};

}  // namespace Korvane::Tessary::Control
