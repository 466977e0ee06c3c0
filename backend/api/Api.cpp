/*
 * Converts the API's records to and from JSON, and maps error codes to names and HTTP statuses. A
 * record is described once, by a constant Shape that pairs JSON keys with members, and that list
 * drives both directions. FromJson goes through ReadRecord and ReadField to the Read overload for
 * the member's type; ToJson goes through WriteRecord and Put to ToJsonValue. Members that are
 * records themselves lead back into FromJson or ToJson. Input that does not fit throws FormatError
 * and can leave the output partly filled.
 */
#include "backend/api/Api.h"

#include <limits>
#include <tuple>
#include <type_traits>

namespace Korvane::Backend::Api {

// A new code needs a case here and in HttpStatusOf; without one it is reported as "Unknown" with
// status 500.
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
        case ErrorCode::ItemAlreadyOwned: return "ItemAlreadyOwned";
    }
    return "Unknown";
}

// Groups codes by what the caller can do about them. The 409 group holds well-formed requests that
// clash with current state, such as a price that no longer matches, while a wrong currency counts
// as a bad request and gives 400.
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
        case ErrorCode::InsufficientFunds:
        case ErrorCode::ItemAlreadyOwned: return 409;
        case ErrorCode::RequestTooLarge: return 413;
        case ErrorCode::TooManyRequests: return 429;
        case ErrorCode::InternalError: return 500;
        case ErrorCode::ServiceUnavailable: return 503;
    }
    // Reached for a value that matches no case, for instance an integer cast to ErrorCode; it is
    // treated as a server error.
    return 500;
}

std::string ErrorReply::Report() const {
    return error + " (" + std::to_string(code) + "): " + message;
}

namespace {

void RequireObject(const Json& j, const char* what) {
    if (!j.is_object()) throw FormatError(std::string(what) + " must be a JSON object");
}

// Treats a key holding null like a missing one, which is what makes null acceptable for optional
// fields and not enough for required ones. The result points into j, so it is valid only while j
// lives unchanged.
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

// Accepts JSON integers only: 3.0 is stored as a floating-point number, matches neither branch and
// is refused. The range is checked in 64 bits before narrowing, so out keeps its old value on
// failure. The casts of the limits assume that they fit in int64, as they do for the two 32-bit
// types used below.
template <class Int>
void ReadInteger(const Json& v, const char* key, Int& out) {
    bool ok = false;
    // This test has to come first, because is_number_integer is also true for unsigned values, and
    // one above the int64 maximum would turn negative if fetched as signed.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // For a uint32 member 4294967295 passes and 4294967296 is refused, rather than wrapping to
        // 0.
        ok = u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
        if (ok) out = static_cast<Int>(u);
    } else if (v.is_number_integer()) {
        auto s = v.get<std::int64_t>();
        // Parsed negative numbers arrive here. With -1, an int32 member accepts it, while a uint32
        // member has a minimum of 0 and refuses it.
        ok = s >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
             s <= static_cast<std::int64_t>(std::numeric_limits<Int>::max());
        if (ok) out = static_cast<Int>(s);
    }
    if (!ok) throw FormatError(std::string(key) + " must be an integer in range");
}

void Read(const Json& v, const char* key, std::int32_t& out) { ReadInteger(v, key, out); }
void Read(const Json& v, const char* key, std::uint32_t& out) { ReadInteger(v, key, out); }

// A raw JSON field takes whatever non-null value it is given.
void Read(const Json& v, const char*, Json& out) { out = v; }

// Fallback for members that are records; the overloads for plain values and containers are better
// matches for their own types. The key is not passed on, so errors from inside name the inner
// record or its fields instead.
template <class T>
void Read(const Json& v, const char* key, T& out) {
    FromJson(v, out);
    (void)key;
}

// The array replaces whatever the member held. Elements do not pass through Find, so a null string
// or record element is refused instead of skipped. Errors about plain elements carry the array's
// key, without an index.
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

// Reads an object whose keys are data, not field names, so any key is accepted and only the values
// are checked. Like the array overload, it drops earlier contents first, and a bad value leaves
// the entries read before it.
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
    // Reading into a separate item leaves the optional unchanged if the value is refused. Any
    // accepted value sets it, even "" or 0, so an empty optional still means that the key was
    // absent or null.
    T item{};
    Read(v, key, item);
    out = std::move(item);
}

// Matters for reading only; WriteRecord does not look at it.
enum class Need { Optional, Required };

// One field of a record: its key, its member, and how it is read.
template <class R, class T>
struct Field {
    const char* Key;
    // A member pointer rather than a reference, so one constant description works for any
    // instance, both to assign while reading and to fetch while writing.
    T R::*Member;
    Need Presence = Need::Optional;
    const char* Parent = nullptr;  // key of the object that holds this field, if it is not the record itself
    bool Object = false;           // the value must be a JSON object
};

template <class R, class T>
constexpr Field<R, T> Optional(const char* key, T R::*member) {
    return {key, member, Need::Optional};
}

template <class R, class T>
constexpr Field<R, T> Required(const char* key, T R::*member) {
    return {key, member, Need::Required};
}

template <class R, class T>
constexpr Field<R, T> OptionalObject(const char* key, T R::*member) {
    return {key, member, Need::Optional, nullptr, true};
}

// Flattens one level: the key sits inside the parent object in JSON but directly in the record in
// C++. Such a field is optional, and so is its parent, but a parent that is present must be an
// object.
template <class R, class T>
constexpr Field<R, T> Nested(const char* parent, const char* key, T R::*member) {
    return {key, member, Need::Optional, parent};
}

// A record's fields in the order they are read; `what` names the record in errors.
template <class R, class... F>
struct Shape {
    const char* What;
    std::tuple<F...> Fields;
};

// R is given explicitly by the macro below, which lets a record without fields, such as
// EmptyResult, have a shape although there is no member pointer to deduce it from.
template <class R, class... T>
constexpr Shape<R, Field<R, T>...> Record(const char* what, Field<R, T>... fields) {
    return {what, {fields...}};
}

// Absent or null optional keys leave the member as it is.
template <class R, class T>
void ReadField(const Json& j, R& out, const Field<R, T>& f) {
    // The object searched for the key: the record itself, or the parent object for a nested field.
    const Json* scope = &j;
    if (f.Parent) {
        scope = Find(j, f.Parent);
        if (!scope) return;
        RequireObject(*scope, f.Parent);
    }
    const Json* v = Find(*scope, f.Key);
    if (!v) {
        // Only presence is checked here: an empty string or empty array satisfies a required
        // field, so limits on content are left to the caller.
        if (f.Presence == Need::Required) throw FormatError(std::string(f.Key) + " is required");
        return;
    }
    // Reading into a raw Json member checks no kind, so the object rule is enforced before the
    // read. A FunctionParameter of [1, 2] stops here.
    if (f.Object) RequireObject(*v, f.Key);
    Read(*v, f.Key, out.*f.Member);
}

template <class R, class... F>
void ReadRecord(const Json& j, R& out, const Shape<R, F...>& shape) {
    // Must precede the field lookups, since a search in an array or number finds nothing and would
    // be reported as a missing field, or accepted if all fields are optional.
    RequireObject(j, shape.What);
    // The comma fold runs left to right, so the first bad field in listed order decides the error:
    // an empty PurchaseRequest object gives "ItemId is required". Members before the failing one
    // are already assigned. Keys that no field names are ignored.
    std::apply([&](const auto&... f) { (ReadField(j, out, f), ...); }, shape.Fields);
}

template <class T>
Json ToJsonValue(const T& v) {
    // The branch is chosen at compile time, so no ToJson overload has to exist for strings,
    // numbers or booleans.
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Json> || std::is_arithmetic_v<T>) {
        return v;
    } else {
        return ToJson(v);
    }
}

template <class T>
Json ToJsonValue(const std::vector<T>& v) {
    // Starting from an explicit array makes an empty vector come out as [] and not null.
    Json a = Json::array();
    for (const auto& e : v) a.push_back(ToJsonValue(e));
    return a;
}

template <class T>
Json ToJsonValue(const std::map<std::string, T>& v) {
    // As with arrays, an empty map is written as {} and not null, so a reader that expects an
    // object accepts it.
    Json o = Json::object();
    for (const auto& [k, e] : v) o[k] = ToJsonValue(e);
    return o;
}

// Writes the value even if it is empty or zero; only the overload for optionals can leave a key
// out.
template <class T>
void Put(Json& j, const char* key, const T& v) {
    j[key] = ToJsonValue(v);
}

// An empty optional is left out rather than written as null.
template <class T>
void Put(Json& j, const char* key, const std::optional<T>& v) {
    if (v) j[key] = ToJsonValue(*v);
}

template <class R, class... F>
Json WriteRecord(const R& v, const Shape<R, F...>& shape) {
    Json j = Json::object();
    // Indexing with the parent key creates the entry on first use, and writing the field turns it
    // into an object, so fields sharing a parent end up together. ShowDisplayName thus becomes
    // {"ProfileConstraints": {"ShowDisplayName": ...}}, the same path that ReadField follows.
    std::apply([&](const auto&... f) { (Put(f.Parent ? j[f.Parent] : j, f.Key, v.*f.Member), ...); }, shape.Fields);
    return j;
}

}  // namespace

// Defines the shape and both conversions for one record from a single field list, so reading and
// writing cannot disagree about keys. The shape is local to this source file, while ToJson and
// FromJson sit outside the unnamed namespace so other sources can link to them.
#define KORVANE_API_JSON(Type, ...)                                                       \
    namespace {                                                                           \
    constexpr auto k##Type##Shape = Record<Type>(__VA_ARGS__);                            \
    }                                                                                     \
    Json ToJson(const Type& v) { return WriteRecord(v, k##Type##Shape); }                 \
    void FromJson(const Json& j, Type& out) { ReadRecord(j, out, k##Type##Shape); }

// In this and the following lists, the first string names the record in errors and the entries
// give the reading order. A member left out of its list is neither read nor written. Here only the
// code is required, so a reply without a name or message still parses.
KORVANE_API_JSON(ErrorReply, "error", Required("code", &ErrorReply::code), Optional("error", &ErrorReply::error),
                 Optional("message", &ErrorReply::message))

KORVANE_API_JSON(LoginInfoRequestParams, "InfoRequestParameters",
                 Optional("GetUserAccountInfo", &LoginInfoRequestParams::GetUserAccountInfo),
                 Optional("GetUserData", &LoginInfoRequestParams::GetUserData),
                 Optional("GetPlayerProfile", &LoginInfoRequestParams::GetPlayerProfile),
                 Nested("ProfileConstraints", "ShowDisplayName", &LoginInfoRequestParams::ShowDisplayName),
                 Optional("GetUserVirtualCurrency", &LoginInfoRequestParams::GetUserVirtualCurrency),
                 Optional("GetUserInventory", &LoginInfoRequestParams::GetUserInventory))

KORVANE_API_JSON(GoogleInfo, "GoogleInfo", Optional("GoogleId", &GoogleInfo::GoogleId),
                 Optional("GoogleEmail", &GoogleInfo::GoogleEmail))

KORVANE_API_JSON(TitleInfo, "TitleInfo", Optional("DisplayName", &TitleInfo::DisplayName),
                 Optional("Created", &TitleInfo::Created))

KORVANE_API_JSON(UserAccountInfo, "AccountInfo", Optional("PlayerId", &UserAccountInfo::PlayerId),
                 Optional("Created", &UserAccountInfo::Created), Optional("TitleInfo", &UserAccountInfo::TitleInfo),
                 Optional("GoogleInfo", &UserAccountInfo::GoogleInfo))

KORVANE_API_JSON(UserDataRecord, "UserData record", Optional("Value", &UserDataRecord::Value),
                 Optional("LastUpdated", &UserDataRecord::LastUpdated))

KORVANE_API_JSON(ItemInstance, "item", Optional("Annotation", &ItemInstance::Annotation),
                 Optional("BundleContents", &ItemInstance::BundleContents),
                 Optional("BundleParent", &ItemInstance::BundleParent),
                 Optional("CatalogVersion", &ItemInstance::CatalogVersion),
                 Optional("DisplayName", &ItemInstance::DisplayName), Optional("ItemClass", &ItemInstance::ItemClass),
                 Required("ItemId", &ItemInstance::ItemId), Optional("ItemInstanceId", &ItemInstance::ItemInstanceId),
                 Optional("UnitCurrency", &ItemInstance::UnitCurrency), Optional("UnitPrice", &ItemInstance::UnitPrice),
                 Optional("PurchaseDate", &ItemInstance::PurchaseDate))

KORVANE_API_JSON(PlayerProfile, "PlayerProfile", Optional("PlayerId", &PlayerProfile::PlayerId),
                 Optional("DisplayName", &PlayerProfile::DisplayName))

KORVANE_API_JSON(InfoResultPayload, "InfoResultPayload", Optional("AccountInfo", &InfoResultPayload::AccountInfo),
                 Optional("UserData", &InfoResultPayload::UserData),
                 Optional("PlayerProfile", &InfoResultPayload::PlayerProfile),
                 Optional("UserVirtualCurrency", &InfoResultPayload::UserVirtualCurrency),
                 Optional("UserInventory", &InfoResultPayload::UserInventory))

KORVANE_API_JSON(DeviceLoginRequest, "the body", Required("DeviceId", &DeviceLoginRequest::DeviceId),
                 Optional("DeviceModel", &DeviceLoginRequest::DeviceModel), Optional("OS", &DeviceLoginRequest::OS),
                 Optional("CreateAccount", &DeviceLoginRequest::CreateAccount),
                 Optional("InfoRequestParameters", &DeviceLoginRequest::InfoRequestParameters))

KORVANE_API_JSON(GoogleLoginRequest, "the body", Required("ServerAuthCode", &GoogleLoginRequest::ServerAuthCode),
                 Optional("TitleId", &GoogleLoginRequest::TitleId),
                 Optional("CreateAccount", &GoogleLoginRequest::CreateAccount),
                 Optional("InfoRequestParameters", &GoogleLoginRequest::InfoRequestParameters))

KORVANE_API_JSON(LoginResult, "the body", Required("PlayerId", &LoginResult::PlayerId),
                 Required("SessionToken", &LoginResult::SessionToken),
                 Optional("SessionExpires", &LoginResult::SessionExpires),
                 Optional("NewlyCreated", &LoginResult::NewlyCreated),
                 Optional("InfoResultPayload", &LoginResult::InfoResultPayload))

KORVANE_API_JSON(LinkGoogleRequest, "the body", Required("ServerAuthCode", &LinkGoogleRequest::ServerAuthCode),
                 Optional("ForceLink", &LinkGoogleRequest::ForceLink))

KORVANE_API_JSON(AccountInfoResult, "the body", Required("AccountInfo", &AccountInfoResult::AccountInfo))

KORVANE_API_JSON(InventoryResult, "the body", Optional("Inventory", &InventoryResult::Inventory),
                 Optional("VirtualCurrency", &InventoryResult::VirtualCurrency))

KORVANE_API_JSON(DisplayNameRequest, "the body", Required("DisplayName", &DisplayNameRequest::DisplayName))

KORVANE_API_JSON(DisplayNameResult, "the body", Optional("DisplayName", &DisplayNameResult::DisplayName))

KORVANE_API_JSON(UserDataRequest, "the body", Required("Data", &UserDataRequest::Data))

KORVANE_API_JSON(ExecuteFunctionRequest, "the body",
                 OptionalObject("FunctionParameter", &ExecuteFunctionRequest::FunctionParameter),
                 Optional("GeneratePlayStreamEvent", &ExecuteFunctionRequest::GeneratePlayStreamEvent))

KORVANE_API_JSON(ExecuteFunctionResult, "the body", Optional("FunctionName", &ExecuteFunctionResult::FunctionName),
                 Optional("FunctionResult", &ExecuteFunctionResult::FunctionResult))

KORVANE_API_JSON(StoreItem, "store item", Required("ItemId", &StoreItem::ItemId),
                 Optional("VirtualCurrencyPrices", &StoreItem::VirtualCurrencyPrices))

KORVANE_API_JSON(StoreResult, "the body", Optional("StoreId", &StoreResult::StoreId),
                 Optional("CatalogVersion", &StoreResult::CatalogVersion), Optional("Store", &StoreResult::Store))

KORVANE_API_JSON(PurchaseRequest, "the body", Required("ItemId", &PurchaseRequest::ItemId),
                 Required("Price", &PurchaseRequest::Price),
                 Required("VirtualCurrency", &PurchaseRequest::VirtualCurrency),
                 Required("StoreId", &PurchaseRequest::StoreId))

KORVANE_API_JSON(PurchaseResult, "the body", Optional("Items", &PurchaseResult::Items))

KORVANE_API_JSON(AnalyticsEvent, "event", Required("Name", &AnalyticsEvent::Name),
                 Optional("Parameters", &AnalyticsEvent::Parameters), Optional("Time", &AnalyticsEvent::Time))

KORVANE_API_JSON(EventsRequest, "the body", Required("Events", &EventsRequest::Events))

KORVANE_API_JSON(EventsResult, "the body", Optional("Accepted", &EventsResult::Accepted))

KORVANE_API_JSON(NewsItem, "news item", Optional("NewsId", &NewsItem::NewsId),
                 Optional("Timestamp", &NewsItem::Timestamp), Optional("Title", &NewsItem::Title),
                 Optional("Body", &NewsItem::Body))

KORVANE_API_JSON(NewsResult, "the body", Optional("News", &NewsResult::News))

KORVANE_API_JSON(MatchTicketResult, "the body", Required("MatchTicket", &MatchTicketResult::MatchTicket),
                 Optional("OpenedAt", &MatchTicketResult::OpenedAt))

KORVANE_API_JSON(EmptyResult, "the body")

#undef KORVANE_API_JSON

}  // namespace Korvane::Backend::Api
