#include "backend/api/Api.h"

#include <limits>

namespace Korvane::Backend::Api {

const char* ErrorName(ErrorCode code) {
    switch (code) {
        case ErrorCode::InvalidParams: return "InvalidParams";
        case ErrorCode::AccountNotFound: return "AccountNotFound";
        case ErrorCode::NotAuthenticated: return "NotAuthenticated";
        case ErrorCode::RequestTooLarge: return "RequestTooLarge";
        case ErrorCode::TooManyRequests: return "TooManyRequests";
        case ErrorCode::NotFound: return "NotFound";
        case ErrorCode::InvalidTitleId: return "InvalidTitleId";
        case ErrorCode::ItemNotFound: return "ItemNotFound";
        case ErrorCode::WrongVirtualCurrency: return "WrongVirtualCurrency";
        case ErrorCode::InternalError: return "InternalError";
        case ErrorCode::ServiceUnavailable: return "ServiceUnavailable";
        case ErrorCode::AccountAlreadyLinked: return "AccountAlreadyLinked";
        case ErrorCode::LinkedAccountAlreadyClaimed: return "LinkedAccountAlreadyClaimed";
        case ErrorCode::InvalidGoogleToken: return "InvalidGoogleToken";
        case ErrorCode::WrongPrice: return "WrongPrice";
        case ErrorCode::InsufficientFunds: return "InsufficientFunds";
    }
    return "Unknown";
}

int HttpStatusOf(ErrorCode code) {
    switch (code) {
        case ErrorCode::InvalidParams:
        case ErrorCode::InvalidTitleId:
        case ErrorCode::WrongVirtualCurrency: return 400;
        case ErrorCode::NotAuthenticated:
        case ErrorCode::InvalidGoogleToken: return 401;
        case ErrorCode::AccountNotFound:
        case ErrorCode::NotFound:
        case ErrorCode::ItemNotFound: return 404;
        case ErrorCode::AccountAlreadyLinked:
        case ErrorCode::LinkedAccountAlreadyClaimed:
        case ErrorCode::WrongPrice:
        case ErrorCode::InsufficientFunds: return 409;
        case ErrorCode::RequestTooLarge: return 413;
        case ErrorCode::TooManyRequests: return 429;
        case ErrorCode::InternalError: return 500;
        case ErrorCode::ServiceUnavailable: return 503;
    }
    return 500;
}

std::string ErrorReply::Report() const {
    return error + " (" + std::to_string(code) + "): " + message;
}

namespace {

void RequireObject(const Json& j, const char* what) {
    if (!j.is_object()) throw FormatError(std::string(what) + " must be a JSON object");
}

const Json* Find(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

void Read(const Json& v, const char* key, std::string& out) {
    if (!v.is_string()) throw FormatError(std::string(key) + " must be a string");
    out = v.get<std::string>();
}

void Read(const Json& v, const char* key, bool& out) {
    if (!v.is_boolean()) throw FormatError(std::string(key) + " must be a boolean");
    out = v.get<bool>();
}

template <class Int>
void ReadInteger(const Json& v, const char* key, Int& out) {
    bool ok = false;
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        ok = u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
        if (ok) out = static_cast<Int>(u);
    } else if (v.is_number_integer()) {
        auto s = v.get<std::int64_t>();
        ok = s >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
             s <= static_cast<std::int64_t>(std::numeric_limits<Int>::max());
        if (ok) out = static_cast<Int>(s);
    }
    if (!ok) throw FormatError(std::string(key) + " must be an integer in range");
}

void Read(const Json& v, const char* key, std::int32_t& out) { ReadInteger(v, key, out); }
void Read(const Json& v, const char* key, std::uint32_t& out) { ReadInteger(v, key, out); }

template <class T>
void Read(const Json& v, const char* key, T& out) {
    FromJson(v, out);
    (void)key;
}

template <class T>
void Read(const Json& v, const char* key, std::vector<T>& out) {
    if (!v.is_array()) throw FormatError(std::string(key) + " must be an array");
    out.clear();
    for (const auto& e : v) {
        T item{};
        Read(e, key, item);
        out.push_back(std::move(item));
    }
}

template <class T>
void Read(const Json& v, const char* key, std::map<std::string, T>& out) {
    if (!v.is_object()) throw FormatError(std::string(key) + " must be an object");
    out.clear();
    for (auto it = v.begin(); it != v.end(); ++it) {
        T item{};
        Read(it.value(), key, item);
        out.emplace(it.key(), std::move(item));
    }
}

template <class T>
void Read(const Json& v, const char* key, std::optional<T>& out) {
    T item{};
    Read(v, key, item);
    out = std::move(item);
}

// Optional key: absent or null leaves `out` as it is.
template <class T>
void Opt(const Json& j, const char* key, T& out) {
    if (const Json* v = Find(j, key)) Read(*v, key, out);
}

// Required key.
template <class T>
void Req(const Json& j, const char* key, T& out) {
    const Json* v = Find(j, key);
    if (!v) throw FormatError(std::string(key) + " is required");
    Read(*v, key, out);
}

template <class T>
Json ToJsonValue(const T& v) {
    if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
        return v;
    } else {
        return ToJson(v);
    }
}

template <class T>
Json ToJsonValue(const std::vector<T>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(ToJsonValue(e));
    return a;
}

template <class T>
Json ToJsonValue(const std::map<std::string, T>& v) {
    Json o = Json::object();
    for (const auto& [k, e] : v) o[k] = ToJsonValue(e);
    return o;
}

}  // namespace

Json ToJson(const ErrorReply& v) { return {{"code", v.code}, {"error", v.error}, {"message", v.message}}; }
void FromJson(const Json& j, ErrorReply& out) {
    RequireObject(j, "error");
    Req(j, "code", out.code);
    Opt(j, "error", out.error);
    Opt(j, "message", out.message);
}

Json ToJson(const LoginInfoRequestParams& v) {
    return {{"GetUserAccountInfo", v.GetUserAccountInfo},
            {"GetUserData", v.GetUserData},
            {"GetPlayerProfile", v.GetPlayerProfile},
            {"ProfileConstraints", {{"ShowDisplayName", v.ShowDisplayName}}},
            {"GetUserVirtualCurrency", v.GetUserVirtualCurrency},
            {"GetUserInventory", v.GetUserInventory}};
}
void FromJson(const Json& j, LoginInfoRequestParams& out) {
    RequireObject(j, "InfoRequestParameters");
    Opt(j, "GetUserAccountInfo", out.GetUserAccountInfo);
    Opt(j, "GetUserData", out.GetUserData);
    Opt(j, "GetPlayerProfile", out.GetPlayerProfile);
    if (const Json* c = Find(j, "ProfileConstraints")) {
        RequireObject(*c, "ProfileConstraints");
        Opt(*c, "ShowDisplayName", out.ShowDisplayName);
    }
    Opt(j, "GetUserVirtualCurrency", out.GetUserVirtualCurrency);
    Opt(j, "GetUserInventory", out.GetUserInventory);
}

Json ToJson(const GoogleInfo& v) { return {{"GoogleId", v.GoogleId}, {"GoogleEmail", v.GoogleEmail}}; }
void FromJson(const Json& j, GoogleInfo& out) {
    RequireObject(j, "GoogleInfo");
    Opt(j, "GoogleId", out.GoogleId);
    Opt(j, "GoogleEmail", out.GoogleEmail);
}

Json ToJson(const TitleInfo& v) { return {{"DisplayName", v.DisplayName}, {"Created", v.Created}}; }
void FromJson(const Json& j, TitleInfo& out) {
    RequireObject(j, "TitleInfo");
    Opt(j, "DisplayName", out.DisplayName);
    Opt(j, "Created", out.Created);
}

Json ToJson(const UserAccountInfo& v) {
    Json j = {{"PlayerId", v.PlayerId}, {"Created", v.Created}, {"TitleInfo", ToJson(v.TitleInfo)}};
    if (v.GoogleInfo) j["GoogleInfo"] = ToJson(*v.GoogleInfo);
    return j;
}
void FromJson(const Json& j, UserAccountInfo& out) {
    RequireObject(j, "AccountInfo");
    Opt(j, "PlayerId", out.PlayerId);
    Opt(j, "Created", out.Created);
    Opt(j, "TitleInfo", out.TitleInfo);
    Opt(j, "GoogleInfo", out.GoogleInfo);
}

Json ToJson(const UserDataRecord& v) { return {{"Value", v.Value}, {"LastUpdated", v.LastUpdated}}; }
void FromJson(const Json& j, UserDataRecord& out) {
    RequireObject(j, "UserData record");
    Opt(j, "Value", out.Value);
    Opt(j, "LastUpdated", out.LastUpdated);
}

Json ToJson(const ItemInstance& v) {
    return {{"Annotation", v.Annotation},         {"BundleContents", ToJsonValue(v.BundleContents)},
            {"BundleParent", v.BundleParent},     {"CatalogVersion", v.CatalogVersion},
            {"DisplayName", v.DisplayName},       {"ItemClass", v.ItemClass},
            {"ItemId", v.ItemId},                 {"ItemInstanceId", v.ItemInstanceId},
            {"UnitCurrency", v.UnitCurrency},     {"UnitPrice", v.UnitPrice},
            {"PurchaseDate", v.PurchaseDate}};
}
void FromJson(const Json& j, ItemInstance& out) {
    RequireObject(j, "item");
    Opt(j, "Annotation", out.Annotation);
    Opt(j, "BundleContents", out.BundleContents);
    Opt(j, "BundleParent", out.BundleParent);
    Opt(j, "CatalogVersion", out.CatalogVersion);
    Opt(j, "DisplayName", out.DisplayName);
    Opt(j, "ItemClass", out.ItemClass);
    Req(j, "ItemId", out.ItemId);
    Opt(j, "ItemInstanceId", out.ItemInstanceId);
    Opt(j, "UnitCurrency", out.UnitCurrency);
    Opt(j, "UnitPrice", out.UnitPrice);
    Opt(j, "PurchaseDate", out.PurchaseDate);
}

Json ToJson(const PlayerProfile& v) {
    Json j = {{"PlayerId", v.PlayerId}};
    if (v.DisplayName) j["DisplayName"] = *v.DisplayName;
    return j;
}
void FromJson(const Json& j, PlayerProfile& out) {
    RequireObject(j, "PlayerProfile");
    Opt(j, "PlayerId", out.PlayerId);
    Opt(j, "DisplayName", out.DisplayName);
}

Json ToJson(const InfoResultPayload& v) {
    Json j = Json::object();
    if (v.AccountInfo) j["AccountInfo"] = ToJson(*v.AccountInfo);
    if (v.UserData) j["UserData"] = ToJsonValue(*v.UserData);
    if (v.PlayerProfile) j["PlayerProfile"] = ToJson(*v.PlayerProfile);
    if (v.UserVirtualCurrency) j["UserVirtualCurrency"] = ToJsonValue(*v.UserVirtualCurrency);
    if (v.UserInventory) j["UserInventory"] = ToJsonValue(*v.UserInventory);
    return j;
}
void FromJson(const Json& j, InfoResultPayload& out) {
    RequireObject(j, "InfoResultPayload");
    Opt(j, "AccountInfo", out.AccountInfo);
    Opt(j, "UserData", out.UserData);
    Opt(j, "PlayerProfile", out.PlayerProfile);
    Opt(j, "UserVirtualCurrency", out.UserVirtualCurrency);
    Opt(j, "UserInventory", out.UserInventory);
}

Json ToJson(const DeviceLoginRequest& v) {
    return {{"DeviceId", v.DeviceId},
            {"DeviceModel", v.DeviceModel},
            {"OS", v.OS},
            {"CreateAccount", v.CreateAccount},
            {"InfoRequestParameters", ToJson(v.InfoRequestParameters)}};
}
void FromJson(const Json& j, DeviceLoginRequest& out) {
    RequireObject(j, "the body");
    Req(j, "DeviceId", out.DeviceId);
    Opt(j, "DeviceModel", out.DeviceModel);
    Opt(j, "OS", out.OS);
    Opt(j, "CreateAccount", out.CreateAccount);
    Opt(j, "InfoRequestParameters", out.InfoRequestParameters);
}

Json ToJson(const GoogleLoginRequest& v) {
    return {{"ServerAuthCode", v.ServerAuthCode},
            {"TitleId", v.TitleId},
            {"CreateAccount", v.CreateAccount},
            {"InfoRequestParameters", ToJson(v.InfoRequestParameters)}};
}
void FromJson(const Json& j, GoogleLoginRequest& out) {
    RequireObject(j, "the body");
    Req(j, "ServerAuthCode", out.ServerAuthCode);
    Opt(j, "TitleId", out.TitleId);
    Opt(j, "CreateAccount", out.CreateAccount);
    Opt(j, "InfoRequestParameters", out.InfoRequestParameters);
}

Json ToJson(const LoginResult& v) {
    return {{"PlayerId", v.PlayerId},
            {"SessionToken", v.SessionToken},
            {"SessionExpires", v.SessionExpires},
            {"NewlyCreated", v.NewlyCreated},
            {"InfoResultPayload", ToJson(v.InfoResultPayload)}};
}
void FromJson(const Json& j, LoginResult& out) {
    RequireObject(j, "the body");
    Req(j, "PlayerId", out.PlayerId);
    Req(j, "SessionToken", out.SessionToken);
    Opt(j, "SessionExpires", out.SessionExpires);
    Opt(j, "NewlyCreated", out.NewlyCreated);
    Opt(j, "InfoResultPayload", out.InfoResultPayload);
}

Json ToJson(const LinkGoogleRequest& v) {
    return {{"ServerAuthCode", v.ServerAuthCode}, {"ForceLink", v.ForceLink}};
}
void FromJson(const Json& j, LinkGoogleRequest& out) {
    RequireObject(j, "the body");
    Req(j, "ServerAuthCode", out.ServerAuthCode);
    Opt(j, "ForceLink", out.ForceLink);
}

Json ToJson(const AccountInfoResult& v) { return {{"AccountInfo", ToJson(v.AccountInfo)}}; }
void FromJson(const Json& j, AccountInfoResult& out) {
    RequireObject(j, "the body");
    Req(j, "AccountInfo", out.AccountInfo);
}

Json ToJson(const InventoryResult& v) {
    return {{"Inventory", ToJsonValue(v.Inventory)}, {"VirtualCurrency", ToJsonValue(v.VirtualCurrency)}};
}
void FromJson(const Json& j, InventoryResult& out) {
    RequireObject(j, "the body");
    Opt(j, "Inventory", out.Inventory);
    Opt(j, "VirtualCurrency", out.VirtualCurrency);
}

Json ToJson(const DisplayNameRequest& v) { return {{"DisplayName", v.DisplayName}}; }
void FromJson(const Json& j, DisplayNameRequest& out) {
    RequireObject(j, "the body");
    Req(j, "DisplayName", out.DisplayName);
}

Json ToJson(const DisplayNameResult& v) { return {{"DisplayName", v.DisplayName}}; }
void FromJson(const Json& j, DisplayNameResult& out) {
    RequireObject(j, "the body");
    Opt(j, "DisplayName", out.DisplayName);
}

Json ToJson(const UserDataRequest& v) { return {{"Data", ToJsonValue(v.Data)}}; }
void FromJson(const Json& j, UserDataRequest& out) {
    RequireObject(j, "the body");
    Req(j, "Data", out.Data);
}

Json ToJson(const ExecuteFunctionRequest& v) {
    return {{"FunctionParameter", v.FunctionParameter}, {"GeneratePlayStreamEvent", v.GeneratePlayStreamEvent}};
}
void FromJson(const Json& j, ExecuteFunctionRequest& out) {
    RequireObject(j, "the body");
    if (const Json* p = Find(j, "FunctionParameter")) {
        RequireObject(*p, "FunctionParameter");
        out.FunctionParameter = *p;
    }
    Opt(j, "GeneratePlayStreamEvent", out.GeneratePlayStreamEvent);
}

Json ToJson(const ExecuteFunctionResult& v) {
    return {{"FunctionName", v.FunctionName}, {"FunctionResult", v.FunctionResult}};
}
void FromJson(const Json& j, ExecuteFunctionResult& out) {
    RequireObject(j, "the body");
    Opt(j, "FunctionName", out.FunctionName);
    if (const Json* r = Find(j, "FunctionResult")) out.FunctionResult = *r;
}

Json ToJson(const StoreItem& v) {
    return {{"ItemId", v.ItemId}, {"VirtualCurrencyPrices", ToJsonValue(v.VirtualCurrencyPrices)}};
}
void FromJson(const Json& j, StoreItem& out) {
    RequireObject(j, "store item");
    Req(j, "ItemId", out.ItemId);
    Opt(j, "VirtualCurrencyPrices", out.VirtualCurrencyPrices);
}

Json ToJson(const StoreResult& v) {
    return {{"StoreId", v.StoreId}, {"CatalogVersion", v.CatalogVersion}, {"Store", ToJsonValue(v.Store)}};
}
void FromJson(const Json& j, StoreResult& out) {
    RequireObject(j, "the body");
    Opt(j, "StoreId", out.StoreId);
    Opt(j, "CatalogVersion", out.CatalogVersion);
    Opt(j, "Store", out.Store);
}

Json ToJson(const PurchaseRequest& v) {
    return {{"ItemId", v.ItemId}, {"Price", v.Price}, {"VirtualCurrency", v.VirtualCurrency}, {"StoreId", v.StoreId}};
}
void FromJson(const Json& j, PurchaseRequest& out) {
    RequireObject(j, "the body");
    Req(j, "ItemId", out.ItemId);
    Req(j, "Price", out.Price);
    Req(j, "VirtualCurrency", out.VirtualCurrency);
    Req(j, "StoreId", out.StoreId);
}

Json ToJson(const PurchaseResult& v) { return {{"Items", ToJsonValue(v.Items)}}; }
void FromJson(const Json& j, PurchaseResult& out) {
    RequireObject(j, "the body");
    Opt(j, "Items", out.Items);
}

Json ToJson(const NewsItem& v) {
    return {{"NewsId", v.NewsId}, {"Timestamp", v.Timestamp}, {"Title", v.Title}, {"Body", v.Body}};
}
void FromJson(const Json& j, NewsItem& out) {
    RequireObject(j, "news item");
    Opt(j, "NewsId", out.NewsId);
    Opt(j, "Timestamp", out.Timestamp);
    Opt(j, "Title", out.Title);
    Opt(j, "Body", out.Body);
}

Json ToJson(const NewsResult& v) { return {{"News", ToJsonValue(v.News)}}; }
void FromJson(const Json& j, NewsResult& out) {
    RequireObject(j, "the body");
    Opt(j, "News", out.News);
}

Json ToJson(const EmptyResult&) { return Json::object(); }
void FromJson(const Json& j, EmptyResult&) { RequireObject(j, "the body"); }

}  // namespace Korvane::Backend::Api
