#pragma once
// Every fixed key of the persistent key-value store. The touch layout keys are built from
// TouchButtonCustomize and each element's own key part.
namespace Korvane {

struct PrefsKeys {
    static constexpr const char* AutoLoginMethod = "AutoLoginMethod";
    static constexpr const char* AndroidDeviceId = "AndroidDeviceId";
    static constexpr const char* LocalUserName = "LocalUserName";
    static constexpr const char* LocalAvatarID = "LocalAvatarID";
    static constexpr const char* AccountLocalCached_UserInventory = "AccountLocalCached_UserInventory";
    static constexpr const char* Sensitivity = "Sensitivity";
    static constexpr const char* ADSSensitivity = "ADSSensitivity";
    static constexpr const char* AimAssistLevel = "AimAssistLevel";
    static constexpr const char* AutoADSWhileFire = "AutoADSWhileFire";
    static constexpr const char* TouchButtonCustomize = "TouchCustomize_";
    static constexpr const char* UserSettingPrefix = "UserSetting_";
    static constexpr const char* QaulityLevel = "UserSetting_QualityLevel";
    static constexpr const char* Resolution = "UserSetting_Resolution";
    static constexpr const char* MasterVolume = "UserSetting_MasterVolume";
    static constexpr const char* TargetFrameRate = "UserSetting_TargetFrameRate";
    static constexpr const char* IsShowFPS = "UserSetting_IsShowFPS";
    // Desktop look speed: "Mouse X"/"Mouse Y" axis units per mouse count.
    static constexpr const char* MouseAxisScale = "UserSetting_MouseAxisScale";
    static constexpr const char* PrimaryWeapon = "Loadout_PrimaryWeapon_v2";
    static constexpr const char* SecondaryWeapon = "Loadout_SecondWeapon_v2";
    static constexpr const char* ThirdWeapon = "Loadout_ThirdWeapon_v2";
};

}  // namespace Korvane
