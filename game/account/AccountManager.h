#pragma once
// The player's online account for the whole process: sign-in (device or Google Play Games), the
// signed-in account's combined information, the offline display name and avatar, the encrypted local
// copy of the inventory, and a data-sync handler per value for the screens. All account state lives in
// the peer's PlayerAccount and outlives the component.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/api/Api.h"
#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"
#include "game/util/DataSyncEventHandler.h"

namespace Korvane::Account {

namespace Api = Backend::Api;
using ItemInstance = Api::ItemInstance;

enum class LoginStatus : std::int32_t {
    NotLogin = 0,
    AndroidDeviceLogin = 1,
    GooglePlayGameLogin = 2,
    IOSDeviceIdLogin = 3,
    IOSGameCenterLogin = 4,
};

enum class AutoLoginMethod : std::int32_t {
    NoAutoLogin = 0,
    AndroidDeviceIdLogin = 1,
    IOSDeviceIdLogin = 2,
    GooglePlayGamesLogin = 3,
    IOSGameCenterLogin = 4,
};
const char* Name(AutoLoginMethod method);
const char* Name(LoginStatus status);
// A number in its shortest exact decimal form ("12", "12.5").
std::string DecimalText(double value);

enum class GooglePlayGameServiceLoginType : std::int32_t { AutoLogin = 0, SwitchAccount = 1 };

class PlayerLevelProgress {
public:
    double totalExp = 0;
    double level = 0;
    double currentLevelExp = 0;
    double nextLevelReqExp = 0;

    PlayerLevelProgress() = default;
    // Reads the four keys; a missing key gives 0. A value that is not an object is logged.
    explicit PlayerLevelProgress(const Api::Json& jsonObject);
    std::string ToString() const;
};

struct UserCombinedInfoType {
    std::optional<Api::UserAccountInfo> AccountInfo;
    std::map<std::string, Api::UserDataRecord> UserData;
    PlayerLevelProgress LevelProgress;
    std::int32_t Credits = 0;
    std::vector<ItemInstance> Inventory;
};

struct InvenroryJsonWrapper {
    std::vector<ItemInstance> inventory;
    std::string ToJson() const;  // compact, the item fields in the cache's order
    static InvenroryJsonWrapper FromJson(const std::string& text);  // throws on bad JSON
};

struct UserDataKeys {
    static constexpr const char* AvatarID = "AvatarID";
};

struct PrefsKeysAccount {
    static constexpr const char* AutoLoginMethod = "AutoLoginMethod";
    static constexpr const char* AndroidDeviceId = "AndroidDeviceId";
    static constexpr const char* LocalUserName = "LocalUserName";
    static constexpr const char* LocalAvatarID = "LocalAvatarID";
    static constexpr const char* AccountLocalCached_UserInventory = "AccountLocalCached_UserInventory";
};

class AccountManager : public Engine::Component {
public:
    static constexpr const char* defaultDisplayName = "TheUnknown";
    static constexpr const char* credit_code = "CD";

    // Scene settings.
    bool PlayGamesPlatformDebugLogEnabled = false;
    std::vector<Engine::Ui::Sprite> AvatarImgs;  // avatar pictures by avatar number
    Api::LoginInfoRequestParams loginInfoRequestParams;

    // ---- static state (this peer's) ----
    static AccountManager* singleton();
    static LoginStatus s_LoginStatus();
    static void s_LoginStatus(LoginStatus value);
    static bool IsLogin();
    static bool IsLinkedToGoogle();
    static std::string DisplayName();
    static void DisplayName(const std::string& value);
    static int AvatarID();
    static void AvatarID(int value);
    static std::int32_t Credits();
    static std::vector<ItemInstance> Inventory();
    static PlayerLevelProgress LevelProgress();
    static const std::optional<UserCombinedInfoType>& UserCombinedInfo();
    static const std::set<std::string>& DefaultItems();
    static bool CheckItemOwningStatus(const std::string& itemID);
    static void SetDisplayName(const std::string& name);
    static void SetAvatarId(int id);
    static void UpdateUserData(const std::string& key, const std::string& value);
    static void UploadDisplayName(const std::string& name);
    static void UpdateLocalPlayeLevelProgress(const PlayerLevelProgress& progress);
    static std::vector<ItemInstance> GetLocalInventoryCache(bool forceUpdate);
    static void SetAndSaveAutoLoginMethod(AutoLoginMethod method);
    // The cache key (a setting; caches are only readable with the key that wrote them).
    static std::string account_localCached_key();
    static void account_localCached_key(const std::string& key);

    static Utilities::DataSyncEventHandler<LoginStatus>& LoginStatusSyncHandler();
    static Utilities::DataSyncEventHandler<std::string>& DisplayNameSyncHandler();
    static Utilities::DataSyncEventHandler<int>& AvatarIdSyncHandler();
    static Utilities::DataSyncEventHandler<PlayerLevelProgress>& PlayerLevelProgressSyncHandler();
    static Utilities::DataSyncEventHandler<int>& PlayerCreditsSyncHandler();
    static Utilities::DataSyncEventHandler<std::vector<ItemInstance>>& PlayerInventorySyncHandler();
    static Utilities::DataSyncEventHandler<std::optional<Api::UserAccountInfo>>& UserAccountSyncHandler();

    // ---- operations on the singleton ----
    void AutoLogin();
    void AndroidDeviceLogin();
    void GooglePlayGameServiceLogin(GooglePlayGameServiceLoginType loginType);
    void LinkToGoogleAccount();
    void GetAccountInfo();
    void GetPlayerLevelProgress();
    void GetPlayerInventory();
    void UserLoginInitialization(const Api::InfoResultPayload& payload);
    void CheckUserDisplayName(const std::optional<std::string>& userAccountDisplayName);
    void ProcessAccountInfo(const std::optional<Api::UserAccountInfo>& record);
    void ProcessUserData(const std::optional<Api::UserDataMap>& data);
    void ProcessUserVirtualCurrency(const std::optional<Api::CurrencyMap>& balances);
    void ProcessUserInventory(const std::optional<std::vector<ItemInstance>>& items);

    void Awake() override;
    void OnDestroy() override;

private:
    void ActivatePlayGames();
};

}  // namespace Korvane::Account
