/*
 * Runs the player's account: sign-in, linking to Google, and the name, avatar, credits, inventory
 * and level that follow from it. The state lives in the current PlayerAccount; the static
 * accessors read and write it, and changes are announced through its sync handlers. Both sign-in
 * routes are chains of callbacks that end in UserLoginInitialization, which starts a fresh
 * combined record and hands each part of the payload to its own method. Name, avatar and an
 * encrypted copy of the inventory also go to the preferences, for use while signed out. Awake must
 * run before a sign-in, since it fills the request parameters.
 */
#include "game/account/AccountManager.h"

#include <charconv>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "game/account/PlayerAccount.h"
#include "game/account/AesOperation.h"
#include "game/account/Guid.h"

namespace Korvane::Account {

using Engine::Log;
using Utilities::DataSyncEventHandler;

namespace {

// Looked up anew on each call, so a callback that runs later works on the account that is current
// then.
PlayerAccount& ThisAccount() { return PlayerAccount::Current(); }
Engine::KeyValueStore& Prefs() { return Engine::Peer::Current().Prefs(); }
BackendClient& Client() { return PlayerAccount::Current().Backend(); }

std::string Number(double value) { return DecimalText(value); }

// Accepts the text only if the whole of it is a number in range: "12" gives 12, while "12a" stops
// before the end and gives nothing, as do "", " 12", "+12" and "3000000000".
std::optional<std::int32_t> ParseInt32(const std::string& text) {
    std::int32_t value = 0;
    auto begin = text.data(), end = text.data() + text.size();
    auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

// Without a popup service the notification is dropped, so sign-in also works where there is no UI.
void Notify(const std::string& title, const std::string& text, float seconds) {
    if (auto* popups = PlayerAccount::Current().Popups()) popups->ShowNotification(title, text, seconds);
}

void Message(const std::string& title, const std::string& text) {
    if (auto* popups = PlayerAccount::Current().Popups()) popups->ShowMessage(title, text);
}

}  // namespace

// Null for a number outside the enum, which can happen because AutoLogin casts a stored integer;
// callers must check before making a string of it.
const char* Name(AutoLoginMethod method) {
    switch (method) {
        case AutoLoginMethod::NoAutoLogin: return "NoAutoLogin";
        case AutoLoginMethod::AndroidDeviceIdLogin: return "AndroidDeviceIdLogin";
        case AutoLoginMethod::IOSDeviceIdLogin: return "IOSDeviceIdLogin";
        case AutoLoginMethod::GooglePlayGamesLogin: return "GooglePlayGamesLogin";
        case AutoLoginMethod::IOSGameCenterLogin: return "IOSGameCenterLogin";
    }
    return nullptr;
}

// Gives an empty string, not null, for an unknown value, so the result can be joined to other text
// unchecked.
const char* Name(LoginStatus status) {
    switch (status) {
        case LoginStatus::NotLogin: return "NotLogin";
        case LoginStatus::AndroidDeviceLogin: return "AndroidDeviceLogin";
        case LoginStatus::GooglePlayGameLogin: return "GooglePlayGameLogin";
        case LoginStatus::IOSDeviceIdLogin: return "IOSDeviceIdLogin";
        case LoginStatus::IOSGameCenterLogin: return "IOSGameCenterLogin";
    }
    return "";
}

// Writes the shortest text that reads back as the same double: 3.0 becomes "3" and 0.1 becomes
// "0.1", but 100000 becomes "1e+05" because that is shorter. to_chars adds no terminator, so the
// end comes from result.ptr.
std::string DecimalText(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// ---- PlayerLevelProgress ------------------------------------------------------------------------

PlayerLevelProgress::PlayerLevelProgress(const Api::Json& jsonObject) {
    // A missing key leaves the field at its default; a value of the wrong type ends the reading.
    // If "level" is a string, totalExp has already been taken, while level and the two fields
    // after it keep their defaults. The error is logged and does not reach the caller.
    try {
        if (!jsonObject.is_object()) throw std::runtime_error("the value is not a JSON object");
        auto read = [&](const char* key, double& out) {
            auto it = jsonObject.find(key);
            if (it == jsonObject.end()) return;
            if (!it->is_number()) throw std::runtime_error(std::string(key) + " is not a number");
            out = it->get<double>();
        };
        read("totalExp", totalExp);
        read("level", level);
        read("currentLevelExp", currentLevelExp);
        read("nextLevelReqExp", nextLevelReqExp);
    } catch (const std::exception& e) {
        Log::Error(std::string("PlayerLevelProgress(JsonObject jsonObject): ") + e.what());
    }
}

std::string PlayerLevelProgress::ToString() const {
    return "PlayerLevelProgress: {totalExp: " + Number(totalExp) + ", level: " + Number(level) +
           ", currentLevelExp: " + Number(currentLevelExp) + ", nextLevelReqExp: " + Number(nextLevelReqExp) + "}";
}

// ---- the cache form -----------------------------------------------------------------------------

std::string InvenroryJsonWrapper::ToJson() const {
    // The ordered type keeps the keys in the order they are assigned here, where plain
    // nlohmann::json would sort them.
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& i : inventory) {
        nlohmann::ordered_json item;
        item["Annotation"] = i.Annotation;
        item["BundleContents"] = i.BundleContents;
        item["BundleParent"] = i.BundleParent;
        item["CatalogVersion"] = i.CatalogVersion;
        item["DisplayName"] = i.DisplayName;
        item["ItemClass"] = i.ItemClass;
        item["ItemId"] = i.ItemId;
        item["ItemInstanceId"] = i.ItemInstanceId;
        item["UnitCurrency"] = i.UnitCurrency;
        item["UnitPrice"] = i.UnitPrice;
        items.push_back(std::move(item));
    }
    nlohmann::ordered_json wrapper;
    wrapper["inventory"] = std::move(items);
    return wrapper.dump();
}

// The inverse of ToJson. Throws when the text is not an object with an "inventory" array, so a
// caller must be ready to catch; an empty array is fine and gives an empty list.
InvenroryJsonWrapper InvenroryJsonWrapper::FromJson(const std::string& text) {
    Api::Json j = Api::Json::parse(text);  // throws on bad JSON
    if (!j.is_object() || !j.contains("inventory") || !j["inventory"].is_array()) {
        throw std::runtime_error("the cache has no inventory list");
    }
    InvenroryJsonWrapper wrapper;
    for (const auto& item : j["inventory"]) {
        ItemInstance instance;
        Api::FromJson(item, instance);
        wrapper.inventory.push_back(std::move(instance));
    }
    return wrapper;
}

// ---- static state -------------------------------------------------------------------------------

AccountManager* AccountManager::singleton() { return ThisAccount().singleton.get(); }

LoginStatus AccountManager::s_LoginStatus() { return ThisAccount().loginStatus; }

// Stores before it announces, so a handler that calls IsLogin() or s_LoginStatus() already sees
// the new status. Handlers run even if the value is unchanged.
void AccountManager::s_LoginStatus(LoginStatus value) {
    ThisAccount().loginStatus = value;
    LoginStatusSyncHandler().Invoke(value);
}

// True for the two routes this class signs in through; the iOS statuses give false. Much depends
// on it: the source of the avatar and inventory, and whether changes are uploaded.
bool AccountManager::IsLogin() {
    auto s = ThisAccount().loginStatus;
    return s == LoginStatus::AndroidDeviceLogin || s == LoginStatus::GooglePlayGameLogin;
}

// Needs the record, its account info and the Google part all present. After a link it turns true
// once GetAccountInfo has brought the new account info.
bool AccountManager::IsLinkedToGoogle() {
    const auto& c = ThisAccount().combined;
    return c && c->AccountInfo && c->AccountInfo->GoogleInfo;
}

// Loads the saved name on first use and keeps it. As long as the name is empty, each call looks in
// the preferences again.
std::string AccountManager::DisplayName() {
    auto& s = ThisAccount();
    if (!s.displayName || s.displayName->empty()) s.displayName = Prefs().GetString(PrefsKeysAccount::LocalUserName, "");
    return *s.displayName;
}

// Handlers run before the name reaches the preferences, and on every call. The comparison spares a
// write when the saved name is already the same.
void AccountManager::DisplayName(const std::string& value) {
    ThisAccount().displayName = value;
    DisplayNameSyncHandler().Invoke(value);
    if (Prefs().GetString(PrefsKeysAccount::LocalUserName, "") != value) {
        Prefs().SetString(PrefsKeysAccount::LocalUserName, value);
        Prefs().Save();
    }
}

// Signed out, the saved avatar replaces the one in memory on each call; signed in, the value in
// memory counts, which ProcessUserData sets from the account.
int AccountManager::AvatarID() {
    auto& s = ThisAccount();
    if (!IsLogin()) s.avatarID = Prefs().GetInt(PrefsKeysAccount::LocalAvatarID, 0);
    return s.avatarID;
}

// Unlike the display name, the avatar is saved first and announced last.
void AccountManager::AvatarID(int value) {
    ThisAccount().avatarID = value;
    if (Prefs().GetInt(PrefsKeysAccount::LocalAvatarID, 0) != value) {
        Prefs().SetInt(PrefsKeysAccount::LocalAvatarID, value);
        Prefs().Save();
    }
    AvatarIdSyncHandler().Invoke(value);
}

std::int32_t AccountManager::Credits() {
    const auto& c = ThisAccount().combined;
    return c ? c->Credits : 0;
}

// Signed out, the list comes from the local cache. Signed in, it comes from the record, which may
// not exist yet: the status handlers run before UserLoginInitialization creates it, and then the
// list is empty.
std::vector<ItemInstance> AccountManager::Inventory() {
    if (!IsLogin()) return GetLocalInventoryCache(false);
    const auto& c = ThisAccount().combined;
    return c ? c->Inventory : std::vector<ItemInstance>();
}

PlayerLevelProgress AccountManager::LevelProgress() {
    const auto& c = ThisAccount().combined;
    return c ? c->LevelProgress : PlayerLevelProgress();
}

// Refers to the live record, not a copy: a later sign-in replaces what the caller sees through it.
const std::optional<UserCombinedInfoType>& AccountManager::UserCombinedInfo() { return ThisAccount().combined; }

// Items that count as owned by anyone, signed in or not. The set is built once, on the first call.
const std::set<std::string>& AccountManager::DefaultItems() {
    static const std::set<std::string> items = {"item.akm", "item.m4a1", "item.ump",      "item.svd",
                                                "item.benm4", "item.aristrike", "item.heg"};
    return items;
}

// The default items are tested first, which avoids the copy of the list that Inventory() returns.
bool AccountManager::CheckItemOwningStatus(const std::string& itemID) {
    if (DefaultItems().count(itemID)) return true;
    for (const auto& item : Inventory()) {
        if (item.ItemId == itemID) return true;
    }
    return false;
}

// The upload is only started here; the local name changes at once and stays changed if the upload
// fails.
void AccountManager::SetDisplayName(const std::string& name) {
    Log::Info("SetDisplayName(), displayName: " + name);
    if (IsLogin()) UploadDisplayName(name);
    DisplayName(name);
}

// The account stores the id as text, 7 as "7", which ProcessUserData turns back into a number at
// the next sign-in.
void AccountManager::SetAvatarId(int id) {
    Log::Info("SetAvatarId(), avatarId: " + std::to_string(id));
    AvatarID(id);
    if (IsLogin()) UpdateUserData(UserDataKeys::AvatarID, std::to_string(id));
}

// Sends a single key per request. The outcome is only logged, so a caller does not learn of a
// failure.
void AccountManager::UpdateUserData(const std::string& key, const std::string& value) {
    Log::Info("UpdateData(), key: " + key + ", value: " + value);
    Api::UserDataRequest request;
    request.Data[key] = value;
    Client().UpdateUserData(
        request, [](const Api::EmptyResult&) { Log::Info("UpdateUserData success"); },
        [](const Api::ErrorReply& e) { Log::Info("UpdateUserData failed, error: " + e.Report()); });
}

void AccountManager::UploadDisplayName(const std::string& name) {
    Client().UpdateUserTitleDisplayName(
        Api::DisplayNameRequest{name},
        [](const Api::DisplayNameResult& r) { Log::Info("UploadDisplayName success, displayName: " + r.DisplayName); },
        [](const Api::ErrorReply& e) { Log::Warning("UploadDisplayName failed, error: " + e.Report()); });
}

// Changes the local record and tells the handlers; nothing is sent to the backend. Without a
// record the value is not kept, but the handlers still get it.
void AccountManager::UpdateLocalPlayeLevelProgress(const PlayerLevelProgress& progress) {
    auto& c = ThisAccount().combined;
    if (c) {
        c->LevelProgress = progress;
        Log::Info("New local PlayerLevelProgress:" + progress.ToString());
    }
    PlayerLevelProgressSyncHandler().Invoke(progress);
}

// Returns the list in memory unless forceUpdate asks for the stored one. With nothing stored, or
// if decrypting or parsing throws, the result is empty and the copy in memory stays as it was,
// because it is assigned only after both have succeeded.
std::vector<ItemInstance> AccountManager::GetLocalInventoryCache(bool forceUpdate) {
    auto& s = ThisAccount();
    if (!forceUpdate && s.localInventory) return *s.localInventory;
    if (!Prefs().HasKey(PrefsKeysAccount::AccountLocalCached_UserInventory)) return {};
    try {
        std::string raw = Prefs().GetString(PrefsKeysAccount::AccountLocalCached_UserInventory, "");
        Log::Info("GetLocalInventoryCache, rawStr: " + raw);
        // The key must be the one ProcessUserInventory encrypted with, so a change of cacheKey
        // between the two makes the stored text unusable.
        std::string decrypted = AesOperation::DecryptString(s.cacheKey, raw);
        Log::Info("GetLocalInventoryCache, decStr: " + decrypted);
        s.localInventory = InvenroryJsonWrapper::FromJson(decrypted).inventory;
        return *s.localInventory;
    } catch (const std::exception& e) {
        Log::Error(std::string("GetLocalInventoryCache exp: ") + e.what());
        return {};
    }
}

// Saved as the enum's number, so giving the enumerators other values would change the meaning of
// settings already stored.
void AccountManager::SetAndSaveAutoLoginMethod(AutoLoginMethod method) {
    Prefs().SetInt(PrefsKeysAccount::AutoLoginMethod, static_cast<int>(method));
    Prefs().Save();
}

std::string AccountManager::account_localCached_key() { return ThisAccount().cacheKey; }
void AccountManager::account_localCached_key(const std::string& key) { ThisAccount().cacheKey = key; }

// The handlers belong to the account, not to this component, so subscriptions do not depend on
// which AccountManager object is alive.
DataSyncEventHandler<LoginStatus>& AccountManager::LoginStatusSyncHandler() { return ThisAccount().loginStatusHandler; }
DataSyncEventHandler<std::string>& AccountManager::DisplayNameSyncHandler() { return ThisAccount().displayNameHandler; }
DataSyncEventHandler<int>& AccountManager::AvatarIdSyncHandler() { return ThisAccount().avatarIdHandler; }
DataSyncEventHandler<PlayerLevelProgress>& AccountManager::PlayerLevelProgressSyncHandler() {
    return ThisAccount().levelProgressHandler;
}
DataSyncEventHandler<int>& AccountManager::PlayerCreditsSyncHandler() { return ThisAccount().creditsHandler; }
DataSyncEventHandler<std::vector<ItemInstance>>& AccountManager::PlayerInventorySyncHandler() {
    return ThisAccount().inventoryHandler;
}
DataSyncEventHandler<std::optional<Api::UserAccountInfo>>& AccountManager::UserAccountSyncHandler() {
    return ThisAccount().accountHandler;
}

// ---- lifecycle ----------------------------------------------------------------------------------

void AccountManager::Awake() {
    auto& s = ThisAccount();
    // A second manager, such as one in a scene loaded again, removes its whole object and leaves
    // the first in charge. It returns before it touches any shared state.
    if (s.singleton && s.singleton.get() != this) {
        Destroy(&sceneObject());
        return;
    }
    Log::Info("AccountManager started");
    s.singleton = this;
    Engine::DontDestroyOnLoad(&sceneObject());
    // Asks for what UserLoginInitialization reads: the profile with its display name, account
    // info, user data, currency and inventory. Level progress is not among them and is fetched by
    // a call of its own.
    loginInfoRequestParams = {};
    loginInfoRequestParams.GetUserAccountInfo = true;
    loginInfoRequestParams.GetUserData = true;
    loginInfoRequestParams.GetPlayerProfile = true;
    loginInfoRequestParams.ShowDisplayName = true;
    loginInfoRequestParams.GetUserVirtualCurrency = true;
    loginInfoRequestParams.GetUserInventory = true;
}

void AccountManager::OnDestroy() {
    auto& s = ThisAccount();
    // Only the registered manager clears the entry; a duplicate that Awake destroyed must not
    // unregister the first.
    if (s.singleton.get() == this) s.singleton = nullptr;
}

// ---- sign-in ------------------------------------------------------------------------------------

void AccountManager::AutoLogin() {
    int method = Prefs().GetInt(PrefsKeysAccount::AutoLoginMethod, 0);
    const char* name = Name(static_cast<AutoLoginMethod>(method));
    // An unknown number is printed as digits. The temporary string from to_string lives until the
    // end of the whole statement, so its c_str() is still valid when it is copied.
    Log::Info(std::string("Auto login method: ") + (name ? name : std::to_string(method).c_str()));
    switch (static_cast<AutoLoginMethod>(method)) {
        // NoAutoLogin shares the device case, so the player is signed in with the device here too.
        // Methods without a case of their own do nothing.
        case AutoLoginMethod::NoAutoLogin:
        case AutoLoginMethod::AndroidDeviceIdLogin: AndroidDeviceLogin(); break;
        case AutoLoginMethod::GooglePlayGamesLogin:
            GooglePlayGameServiceLogin(GooglePlayGameServiceLoginType::AutoLogin);
            break;
        default: break;
    }
}

void AccountManager::AndroidDeviceLogin() {
    Log::Info("Logging in with android device");
    std::string deviceId;
    // The account is tied to this id, so it is made once and then reused; a new id would lead to a
    // new account. It is saved before the request goes out, so a retry after a failed sign-in
    // sends the same one.
    if (Prefs().HasKey(PrefsKeysAccount::AndroidDeviceId)) {
        Log::Info("Using saved android device id");
        deviceId = Prefs().GetString(PrefsKeysAccount::AndroidDeviceId, "");
    } else {
        Log::Info("Generating new android device id");
        deviceId = Engine::Peer::Current().Device().deviceUniqueIdentifier + "_" + NewGuidString();
        Prefs().SetString(PrefsKeysAccount::AndroidDeviceId, deviceId);
        Prefs().Save();
    }
    const auto& device = Engine::Peer::Current().Device();
    Api::DeviceLoginRequest request;
    request.DeviceId = deviceId;
    request.DeviceModel = device.deviceModel;
    request.OS = device.operatingSystem;
    // The first sign-in with a new id creates the account, so the player needs no separate
    // registration.
    request.CreateAccount = true;
    request.InfoRequestParameters = loginInfoRequestParams;
    // The reply may come after this component is destroyed. The Ref lets the callback test for
    // that; the status, the saved method and the notice are still handled then, and only the
    // initialisation is skipped.
    Engine::Ref<AccountManager> self(this);
    Client().LoginWithAndroidDeviceID(
        request,
        [self](const Api::LoginResult& result) {
            Log::Info("AndroidDeviceLogin success, player id: " + result.PlayerId);  // never the session token
            // The status is set before the payload is processed, so code that runs during the
            // initialisation finds IsLogin() true and reads the account's values, not the local
            // ones.
            s_LoginStatus(LoginStatus::AndroidDeviceLogin);
            SetAndSaveAutoLoginMethod(AutoLoginMethod::AndroidDeviceIdLogin);
            if (self) self->UserLoginInitialization(result.InfoResultPayload);
            Notify("Welcome", "Logged-in with device", 4);
        },
        [](const Api::ErrorReply& e) { Log::Error("AndroidDeviceLogin failed, error: " + e.Report()); });
}

// Runs at the start of each Google sign-in or link. Configure precedes Activate so the settings
// are in place when the platform starts.
void AccountManager::ActivatePlayGames() {
    auto& pg = PlayerAccount::Current().PlayGames();
    pg.Configure("profile", true, false, PlayGamesPlatformDebugLogEnabled);
    Log::Info("Activating the Google Play Games platform");
    pg.Activate();
    Log::Info(std::string("Google Play Games authenticated: ") + (pg.IsAuthenticated() ? "true" : "false"));
}

// Works in three steps, each started from the callback of the one before: authenticate with
// Google, get a server code, then sign in to the backend with that code. A failure at any step
// ends the chain and leaves the login status as it was.
void AccountManager::GooglePlayGameServiceLogin(GooglePlayGameServiceLoginType loginType) {
    Log::Info("GooglePlayGameServiceLogin()");
    ActivatePlayGames();
    auto& pg = PlayerAccount::Current().PlayGames();
    // Drops the current Google session before switching; otherwise the player could be signed in
    // again with the same account.
    if (loginType == GooglePlayGameServiceLoginType::SwitchAccount) pg.SignOut();
    Engine::Ref<AccountManager> self(this);
    pg.Authenticate(loginType == GooglePlayGameServiceLoginType::SwitchAccount, [self, loginType](SignInStatus status) {
        if (status != SignInStatus::Success) {
            Log::Info(std::string("Google authenticate failed: ") + Name(status));
            // An automatic attempt that fails stays silent, since the player did not ask for it.
            // An attempt already in progress is silent too, as it reports its own result.
            if (status == SignInStatus::AlreadyInProgress || loginType == GooglePlayGameServiceLoginType::AutoLogin) return;
            Message("Oops! Something Went Wrong", std::string("Google failed to authorize your login: ") + Name(status));
            return;
        }
        Log::Info("Google Play Games Platform authenticate success");
        PlayerAccount::Current().PlayGames().RequestServerSideAccess(false, [self](const std::string& code) {
            // Unlike the later callbacks, this one needs the component itself for its request
            // parameters, so the chain ends here if it is gone.
            if (!self) return;
            Api::GoogleLoginRequest request;
            request.ServerAuthCode = code;  // not logged
            request.TitleId = PlayerAccount::Current().TitleId();
            // No account is made for an unknown Google user. The backend answers AccountNotFound
            // instead, and the handler below tells the player to link first.
            request.CreateAccount = false;
            request.InfoRequestParameters = self->loginInfoRequestParams;
            Client().LoginWithGoogleAccount(
                request,
                [self](const Api::LoginResult& result) {
                    Log::Info("GooglePlayGameServiceLogin success, player id: " + result.PlayerId);
                    s_LoginStatus(LoginStatus::GooglePlayGameLogin);
                    SetAndSaveAutoLoginMethod(AutoLoginMethod::GooglePlayGamesLogin);
                    if (self) self->UserLoginInitialization(result.InfoResultPayload);
                    Notify("Welcome", "Logged-in with Google Play", 4);
                },
                [](const Api::ErrorReply& e) {
                    Log::Error("GooglePlayGameServiceLogin failed: " + e.error + ", " + e.Report());
                    if (e.code == static_cast<int>(Api::ErrorCode::AccountNotFound)) {
                        Message("Oops!",
                                "Can't login with this Google account. Look like there's no account link to this "
                                "Google account. \n Have you linked your account with Google yet?");
                    } else if (e.code == static_cast<int>(Api::ErrorCode::InvalidGoogleToken)) {
                        Message("Oops!",
                                "There's a problem with Google account login. Look like the Google token has already "
                                "become invalid. \n Please restart the game and try again.");
                    } else {
                        Message("Oops! Something Went Wrong", e.error);
                    }
                });
        });
    });
}

// Ties a Google account to the signed-in player in the same steps as the Google sign-in, but ends
// in a link request and leaves the login status alone. It signs out and passes true to
// Authenticate, just as switching accounts does.
void AccountManager::LinkToGoogleAccount() {
    Log::Info("LinkToGoogleAccount()");
    ActivatePlayGames();
    auto& pg = PlayerAccount::Current().PlayGames();
    pg.SignOut();
    Engine::Ref<AccountManager> self(this);
    pg.Authenticate(true, [self](SignInStatus status) {
        if (status != SignInStatus::Success) {
            Log::Info(std::string("Google authenticate failed: ") + Name(status));
            if (status == SignInStatus::AlreadyInProgress) return;
            Message("Oops! Something Went Wrong", std::string("Google failed to authorize your login: ") + Name(status));
            return;
        }
        PlayerAccount::Current().PlayGames().RequestServerSideAccess(false, [self](const std::string& code) {
            Log::Info("Linking GoogleAccount");
            Client().LinkGoogleAccount(
                Api::LinkGoogleRequest{code, false},
                [self](const Api::EmptyResult&) {
                    Message("Awesome!",
                            "You just successfully linked to your Google account. \nNow you can log in to your account "
                            "on any device using Google login!");
                    // Fetches the account info again, because the record still holds the state
                    // from before the link and IsLinkedToGoogle() reads it from there.
                    if (self) self->GetAccountInfo();
                },
                [](const Api::ErrorReply& e) {
                    Log::Error("LinkToGoogleAccount failed: " + e.Report());
                    // The two codes are opposite cases: here the Google account belongs to another
                    // player, while below this player already has a different Google account.
                    if (e.code == static_cast<int>(Api::ErrorCode::LinkedAccountAlreadyClaimed)) {
                        Message("Oops!",
                                "Look like this Google account is already linked to another account. You may want to "
                                "login into that account or try a different Google account to link to");
                    } else if (e.code == static_cast<int>(Api::ErrorCode::AccountAlreadyLinked)) {
                        Message("Oops!", "Look like this account already link to another Google account. ");
                    } else {
                        Message("Oops! Something Went Wrong", e.error);
                    }
                });
        });
    });
}

void AccountManager::GetAccountInfo() {
    Engine::Ref<AccountManager> self(this);
    Client().GetAccountInfo(
        [self](const Api::AccountInfoResult& result) {
            Log::Info("GetAccountInfo(), player id: " + result.AccountInfo.PlayerId);
            auto& c = ThisAccount().combined;
            // Without a record there is nothing to update, so the reply is dropped and no handler
            // runs.
            if (c && self) {
                c->AccountInfo = result.AccountInfo;
                self->ProcessAccountInfo(result.AccountInfo);
            }
        },
        [](const Api::ErrorReply& e) { Log::Error("GetAccountInfo() error: " + e.Report()); });
}

// Asks a function on the backend, as the level is not part of the sign-in payload. The callback
// uses only static state, so it needs no Ref to this component.
void AccountManager::GetPlayerLevelProgress() {
    Api::ExecuteFunctionRequest request;
    request.GeneratePlayStreamEvent = false;
    Client().ExecuteFunction(
        "getPlayerLevelProgress", request,
        [](const Api::ExecuteFunctionResult& result) {
            Log::Info("GetPlayerLevelProgress: " + result.FunctionResult.dump());
            // The constructor logs bad input and does not throw, so the result is stored and
            // announced in any case, with defaults for the fields it could not read.
            PlayerLevelProgress progress(result.FunctionResult);
            auto& c = ThisAccount().combined;
            if (c) c->LevelProgress = progress;
            PlayerLevelProgressSyncHandler().Invoke(progress);
            Log::Info("playerLevelProgress: " + progress.ToString());
        },
        [](const Api::ErrorReply& e) { Log::Error("GetPlayerLevelProgress error: " + e.Report()); });
}

// Refreshes credits and inventory outside a sign-in, through the same two methods, so the record,
// the handlers and the cache are updated in the same way.
void AccountManager::GetPlayerInventory() {
    Engine::Ref<AccountManager> self(this);
    Client().GetUserInventory(
        [self](const Api::InventoryResult& result) {
            Log::Info("GetPlayerInventory success");
            if (!self) return;
            self->ProcessUserVirtualCurrency(result.VirtualCurrency);
            self->ProcessUserInventory(result.Inventory);
        },
        [](const Api::ErrorReply& e) { Log::Error("GetPlayerInventory error: " + e.Report()); });
}

// ---- sign-in initialisation ---------------------------------------------------------------------

void AccountManager::UserLoginInitialization(const Api::InfoResultPayload& payload) {
    // The empty record must come first: it drops the previous player's data, and the methods below
    // write to the record only if there is one.
    ThisAccount().combined = UserCombinedInfoType{};
    CheckUserDisplayName(payload.PlayerProfile ? payload.PlayerProfile->DisplayName : std::nullopt);
    ProcessAccountInfo(payload.AccountInfo);
    ProcessUserData(payload.UserData);
    ProcessUserVirtualCurrency(payload.UserVirtualCurrency);
    ProcessUserInventory(payload.UserInventory);
    // The reply comes in on its own, so code that needs the level should listen to its sync
    // handler and not read it straight after sign-in.
    GetPlayerLevelProgress();
    if (auto& fetch = PlayerAccount::Current().FetchNews) fetch();
}

// Settles which name wins. An online name replaces the local one: with "Fox" online and "Owl"
// here, the local name becomes "Fox" and nothing is uploaded. If the online name is missing or
// empty, "Owl" is uploaded; with no local name either, the default is saved first and then
// uploaded.
void AccountManager::CheckUserDisplayName(const std::optional<std::string>& userAccountDisplayName) {
    try {
        Log::Info("CheckUserDisplayName(), userAccountDisplayName: " + userAccountDisplayName.value_or(""));
        if (!userAccountDisplayName || userAccountDisplayName->empty()) {
            Log::Info("Uploading local display name to Online.  ");
            if (DisplayName().empty()) DisplayName(defaultDisplayName);
            UploadDisplayName(DisplayName());
        } else {
            Log::Info("Setting Local display name using Online one");
            DisplayName(*userAccountDisplayName);
        }
    } catch (const std::exception& e) {
        Log::Error(std::string("CheckUserDisplayName() exception: ") + e.what());
    }
}

// A missing record clears the stored account info, but the handlers are not told of it.
void AccountManager::ProcessAccountInfo(const std::optional<Api::UserAccountInfo>& record) {
    auto& c = ThisAccount().combined;
    if (c) c->AccountInfo = record;
    if (record) UserAccountSyncHandler().Invoke(record);
}

void AccountManager::ProcessUserData(const std::optional<Api::UserDataMap>& data) {
    auto& c = ThisAccount().combined;
    // Missing data is stored as an empty map, so that the previous contents do not remain.
    if (c) c->UserData = data.value_or(Api::UserDataMap{});
    Log::Info("ProcessUserData()");
    if (!data) return;
    auto it = data->find(UserDataKeys::AvatarID);
    if (it == data->end()) return;
    // Text that is not a whole number leaves the avatar as it is. A valid id goes through
    // AvatarID(), which saves and announces it but does not upload it again as SetAvatarId()
    // would.
    if (auto id = ParseInt32(it->second.Value)) {
        AvatarID(*id);
        Log::Info("Avatar Id: " + std::to_string(*id));
    }
}

// If the balances or the credit currency are missing, the stored amount stays and no handler runs;
// a balance of 0 is stored and announced like any other.
void AccountManager::ProcessUserVirtualCurrency(const std::optional<Api::CurrencyMap>& balances) {
    if (!balances) return;
    auto it = balances->find(credit_code);
    if (it == balances->end()) return;
    auto& c = ThisAccount().combined;
    if (c) c->Credits = it->second;
    Log::Info("ProcessUserVirtualCurrency, cresits:" + std::to_string(it->second));
    PlayerCreditsSyncHandler().Invoke(it->second);
}

void AccountManager::ProcessUserInventory(const std::optional<std::vector<ItemInstance>>& items) {
    // A missing list counts as an empty one, and it replaces the record's inventory and the saved
    // cache as well.
    std::vector<ItemInstance> list = items.value_or(std::vector<ItemInstance>{});
    auto& c = ThisAccount().combined;
    if (c) c->Inventory = list;
    std::string names = "User Inventory Items: ";
    for (const auto& item : list) names += item.DisplayName + ", ";
    Log::Info(names);
    PlayerInventorySyncHandler().Invoke(list);

    std::string json = InvenroryJsonWrapper{list}.ToJson();
    Log::Info("Saving inventory to Local account cache: " + json);
    // By now the record and the handlers have the new list, so a failure costs only the cache. If
    // encrypting throws, SetString is never reached and the previously saved text remains.
    try {
        Prefs().SetString(PrefsKeysAccount::AccountLocalCached_UserInventory,
                          AesOperation::EncryptString(ThisAccount().cacheKey, json));
        Prefs().Save();
    } catch (const std::exception& e) {
        Log::Error(std::string("Saving the inventory cache failed: ") + e.what());
    }
}

}  // namespace Korvane::Account
