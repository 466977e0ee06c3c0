#pragma once
// Request and reply records of the back-end's HTTP/JSON API and their JSON form. Shared by the
// service and the game's client; see backend/API.md for the routes.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Korvane::Backend::Api {

using Json = nlohmann::json;

// Error codes the service answers with; the game reads 1001, 1011, 1012, 1026, 1053, 1059 and 1060.
enum class ErrorCode : int {
    InvalidParams = 1000,
    AccountNotFound = 1001,
    NotAuthenticated = 1002,
    RequestTooLarge = 1003,
    TooManyRequests = 1004,
    NotFound = 1005,
    InvalidTitleId = 1006,
    ItemNotFound = 1007,
    WrongVirtualCurrency = 1008,
    InternalError = 1009,
    ServiceUnavailable = 1010,
    AccountAlreadyLinked = 1011,
    LinkedAccountAlreadyClaimed = 1012,
    InvalidGoogleToken = 1026,
    WrongPrice = 1053,
    InsufficientFunds = 1059,
    ItemAlreadyOwned = 1060,
};

const char* ErrorName(ErrorCode code);
int HttpStatusOf(ErrorCode code);

// The error body: {"code": N, "error": "Name", "message": "..."}.
struct ErrorReply {
    int httpStatus = 0;  // 0 when the request never reached the service
    int code = 0;
    std::string error;
    std::string message;

    // One line for logs: "AccountNotFound (1001): no account is linked to this Google account".
    std::string Report() const;
};

// Raised by the readers below when a JSON value does not have the expected shape.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Which parts of the account a sign-in reply carries.
struct LoginInfoRequestParams {
    bool GetUserAccountInfo = false;
    bool GetUserData = false;
    bool GetPlayerProfile = false;
    bool ShowDisplayName = false;  // profile constraint: include the display name
    bool GetUserVirtualCurrency = false;
    bool GetUserInventory = false;
};

struct GoogleInfo {
    std::string GoogleId;
    std::string GoogleEmail;
};

struct TitleInfo {
    std::string DisplayName;
    std::string Created;  // ISO 8601, UTC
};

struct UserAccountInfo {
    std::string PlayerId;
    std::string Created;
    Api::TitleInfo TitleInfo;
    std::optional<Api::GoogleInfo> GoogleInfo;  // present when linked to a Google account
};

struct UserDataRecord {
    std::string Value;
    std::string LastUpdated;
};

// One owned item.
struct ItemInstance {
    std::string Annotation;
    std::vector<std::string> BundleContents;
    std::string BundleParent;
    std::string CatalogVersion;
    std::string DisplayName;
    std::string ItemClass;
    std::string ItemId;
    std::string ItemInstanceId;
    std::string UnitCurrency;
    std::uint32_t UnitPrice = 0;
    std::string PurchaseDate;
};

struct PlayerProfile {
    std::string PlayerId;
    std::optional<std::string> DisplayName;  // absent when the account has none yet
};

using UserDataMap = std::map<std::string, UserDataRecord>;
using CurrencyMap = std::map<std::string, std::int32_t>;

struct InfoResultPayload {
    std::optional<UserAccountInfo> AccountInfo;
    std::optional<UserDataMap> UserData;
    std::optional<Api::PlayerProfile> PlayerProfile;
    std::optional<CurrencyMap> UserVirtualCurrency;
    std::optional<std::vector<ItemInstance>> UserInventory;
};

struct DeviceLoginRequest {
    std::string DeviceId;
    std::string DeviceModel;
    std::string OS;
    bool CreateAccount = false;
    LoginInfoRequestParams InfoRequestParameters;
};

struct GoogleLoginRequest {
    std::string ServerAuthCode;
    std::string TitleId;
    bool CreateAccount = false;
    LoginInfoRequestParams InfoRequestParameters;
};

struct LoginResult {
    std::string PlayerId;
    std::string SessionToken;
    std::string SessionExpires;  // ISO 8601, UTC
    bool NewlyCreated = false;
    Api::InfoResultPayload InfoResultPayload;
};

struct LinkGoogleRequest {
    std::string ServerAuthCode;
    bool ForceLink = false;
};

struct AccountInfoResult {
    UserAccountInfo AccountInfo;
};

struct InventoryResult {
    std::vector<ItemInstance> Inventory;
    CurrencyMap VirtualCurrency;
};

struct DisplayNameRequest {
    std::string DisplayName;
};

struct DisplayNameResult {
    std::string DisplayName;
};

struct UserDataRequest {
    std::map<std::string, std::string> Data;
};

struct ExecuteFunctionRequest {
    Json FunctionParameter;  // null or an object
    bool GeneratePlayStreamEvent = false;
};

struct ExecuteFunctionResult {
    std::string FunctionName;
    Json FunctionResult;  // an object
};

struct StoreItem {
    std::string ItemId;
    std::map<std::string, std::uint32_t> VirtualCurrencyPrices;
};

struct StoreResult {
    std::string StoreId;
    std::string CatalogVersion;
    std::vector<StoreItem> Store;
};

struct PurchaseRequest {
    std::string ItemId;
    std::int32_t Price = 0;
    std::string VirtualCurrency;
    std::string StoreId;
};

struct PurchaseResult {
    std::vector<ItemInstance> Items;
};

// One analytics event; Time is ISO 8601 and optional (the service's clock when absent).
struct AnalyticsEvent {
    std::string Name;
    std::map<std::string, Json> Parameters;  // strings or integers
    std::optional<std::string> Time;
};

struct EventsRequest {
    std::vector<AnalyticsEvent> Events;
};

struct EventsResult {
    std::int32_t Accepted = 0;
};

struct NewsItem {
    std::string NewsId;
    std::string Timestamp;
    std::string Title;
    std::string Body;  // a JSON object as text: {"body", "img", "link"}
};

struct NewsResult {
    std::vector<NewsItem> News;
};

// The reply of opening a match ticket; a match's reward settlement needs the account's open ticket.
struct MatchTicketResult {
    std::string MatchTicket;
    std::string OpenedAt;
};

struct EmptyResult {};

// JSON form. ToJson never fails; FromJson throws FormatError naming the offending key.
#define KORVANE_API_JSON(Type)          \
    Json ToJson(const Type& value);     \
    void FromJson(const Json& j, Type& out);

KORVANE_API_JSON(ErrorReply)
KORVANE_API_JSON(LoginInfoRequestParams)
KORVANE_API_JSON(GoogleInfo)
KORVANE_API_JSON(TitleInfo)
KORVANE_API_JSON(UserAccountInfo)
KORVANE_API_JSON(UserDataRecord)
KORVANE_API_JSON(ItemInstance)
KORVANE_API_JSON(PlayerProfile)
KORVANE_API_JSON(InfoResultPayload)
KORVANE_API_JSON(DeviceLoginRequest)
KORVANE_API_JSON(GoogleLoginRequest)
KORVANE_API_JSON(LoginResult)
KORVANE_API_JSON(LinkGoogleRequest)
KORVANE_API_JSON(AccountInfoResult)
KORVANE_API_JSON(InventoryResult)
KORVANE_API_JSON(DisplayNameRequest)
KORVANE_API_JSON(DisplayNameResult)
KORVANE_API_JSON(UserDataRequest)
KORVANE_API_JSON(ExecuteFunctionRequest)
KORVANE_API_JSON(ExecuteFunctionResult)
KORVANE_API_JSON(StoreItem)
KORVANE_API_JSON(StoreResult)
KORVANE_API_JSON(PurchaseRequest)
KORVANE_API_JSON(PurchaseResult)
KORVANE_API_JSON(AnalyticsEvent)
KORVANE_API_JSON(EventsRequest)
KORVANE_API_JSON(EventsResult)
KORVANE_API_JSON(NewsItem)
KORVANE_API_JSON(NewsResult)
KORVANE_API_JSON(MatchTicketResult)
KORVANE_API_JSON(EmptyResult)

#undef KORVANE_API_JSON

// Parses a whole body; throws FormatError for text that is not a JSON object of that shape.
template <class T>
T Parse(const std::string& body) {
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded()) throw FormatError("the body is not valid JSON");
    T out{};
    FromJson(j, out);
    return out;
}

// Routes, shared by server and client.
namespace Routes {
inline constexpr const char* AuthDevice = "/v1/auth/device";
inline constexpr const char* AuthGoogle = "/v1/auth/google";
inline constexpr const char* LinkGoogle = "/v1/account/link/google";
inline constexpr const char* Account = "/v1/account";
inline constexpr const char* Inventory = "/v1/inventory";
inline constexpr const char* DisplayName = "/v1/account/display-name";
inline constexpr const char* UserData = "/v1/account/user-data";
inline constexpr const char* Functions = "/v1/functions/";  // + name
inline constexpr const char* Stores = "/v1/stores/";        // + store id
inline constexpr const char* Purchases = "/v1/purchases";
inline constexpr const char* News = "/v1/news";
inline constexpr const char* Matches = "/v1/matches";  // opens a match ticket
inline constexpr const char* Health = "/v1/health";
inline constexpr const char* Events = "/v1/events";
}  // namespace Routes

}  // namespace Korvane::Backend::Api
