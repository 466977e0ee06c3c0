// The back-end's HTTP/JSON service: every route of backend/API.md checked and answered over a Storage.
//
// Sections:
//   input checks          text, token and identifier rules every request's fields pass
//   sign-in rate limit    attempts per address over a sliding window
//   the service           the routes, the listener and its threads, start and stop
#include "backend/Server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "backend/Crypto.h"
#include "backend/Seed.h"
#include "backend/api/Api.h"

namespace Korvane::Backend {

using namespace Api;

std::string IsoTime(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

LogSink StderrLogSink() {
    return [](LogLevel level, const std::string& text) {
        const char* name = level == LogLevel::Info ? "info" : level == LogLevel::Warning ? "warning" : "error";
        auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::string line = IsoTime(now) + " " + name + ": " + text + "\n";
        std::cerr << line << std::flush;
    };
}

namespace {

// A refusal that reaches the caller as {"code", "error", "message"}.
struct ServiceError {
    ErrorCode Code;
    std::string Message;
};

[[noreturn]] void Refuse(ErrorCode code, std::string message) { throw ServiceError{code, std::move(message)}; }

// ---- input checks -------------------------------------------------------------------------------

bool ValidUtf8NoControls(const std::string& s, std::size_t& codePoints) {
    codePoints = 0;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t length;
        std::uint32_t cp;
        if (c < 0x80) {
            length = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + length > s.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return false;
        ++codePoints;
        i += length;
    }
    return true;
}

// Printable ASCII without spaces, 1..maxLength.
bool Token(const std::string& s, std::size_t maxLength) {
    if (s.empty() || s.size() > maxLength) return false;
    for (char c : s) {
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

// Letters, digits, '_', '.', '-', 1..maxLength: ids, keys, store ids.
bool Identifier(const std::string& s, std::size_t maxLength) {
    if (s.empty() || s.size() > maxLength) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

void RequireText(const std::string& value, const char* name, std::size_t maxBytes) {
    std::size_t cps;
    if (value.size() > maxBytes || !ValidUtf8NoControls(value, cps)) {
        Refuse(ErrorCode::InvalidParams, std::string(name) + " must be UTF-8 text without control characters, at most " +
                                             std::to_string(maxBytes) + " bytes");
    }
}

// The keys of a function argument, with their types checked; missing keys are refused.
struct Arguments {
    const Json& j;
    std::int64_t Count(const char* key) const {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) Refuse(ErrorCode::InvalidParams, std::string(key) + " must be an integer");
        auto v = it->get<std::int64_t>();
        if (v < 0 || v > std::numeric_limits<std::int32_t>::max()) {
            Refuse(ErrorCode::InvalidParams, std::string(key) + " must be from 0 to 2147483647");
        }
        return v;
    }
    bool Flag(const char* key) const {
        auto it = j.find(key);
        if (it == j.end() || !it->is_boolean()) Refuse(ErrorCode::InvalidParams, std::string(key) + " must be a boolean");
        return it->get<bool>();
    }
    std::string AdsToken() const {
        auto it = j.find("rewardAdsToken");
        if (it == j.end() || !it->is_string() || !Identifier(it->get<std::string>(), 64)) {
            Refuse(ErrorCode::InvalidParams, "rewardAdsToken must be 1 to 64 letters, digits or '-'");
        }
        return it->get<std::string>();
    }
};

// ---- sign-in rate limit -------------------------------------------------------------------------

class RateLimiter {
public:
    RateLimiter(double burst, double perSecond) : burst_(burst), perSecond_(perSecond) {}
    bool Allow(const std::string& address, double now) {
        if (burst_ <= 0) return true;
        std::lock_guard lock(mutex_);
        if (buckets_.size() > 50000) Prune(now);
        auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
        Bucket& b = it->second;
        if (!fresh) {
            b.Tokens = std::min(burst_, b.Tokens + (now - b.At) * perSecond_);
            b.At = now;
        }
        if (b.Tokens < 1) return false;
        b.Tokens -= 1;
        return true;
    }

private:
    struct Bucket {
        double Tokens;
        double At;
    };
    void Prune(double now) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            if (it->second.Tokens + (now - it->second.At) * perSecond_ >= burst_) {
                it = buckets_.erase(it);
            } else {
                ++it;
            }
        }
    }
    double burst_, perSecond_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace

// ---- the service --------------------------------------------------------------------------------

struct BackendServer::Impl {
    ServerConfig config;
    std::shared_ptr<Storage> storage;
    Logger log;
    GoogleAuth google;
    RateLimiter signInLimit;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    int port = 0;
    int listenSocket = -1;
    std::atomic<bool> listenerDone{false};
    std::mutex sweepMutex;
    std::mutex startingMutex;
    std::map<std::string, std::int64_t> startingBalances;
    std::int64_t startingReadAt = 0;
    std::int64_t lastSweep = 0;

    Impl(ServerConfig c, std::shared_ptr<Storage> s)
        : config(std::move(c)),
          storage(std::move(s)),
          log(config.Log),
          google(config.Google, [this] { return Now(); }),
          signInLimit(config.SignInBurst, config.SignInPerSecond) {}

    std::int64_t Now() const {
        if (config.Clock) return config.Clock();
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // -- sessions --

    LoginResult OpenSession(const std::string& accountId, bool created, const LoginInfoRequestParams& params) {
        auto raw = Crypto::RandomBytes(32);
        std::string token = Crypto::Base64UrlEncode(raw.data(), raw.size());
        std::int64_t now = Now();
        storage->CreateSession(Crypto::Sha256Hex(token), accountId, now + config.SessionLifetimeSeconds);
        SweepSessions(now);
        LoginResult result;
        result.PlayerId = accountId;
        result.SessionToken = token;
        result.SessionExpires = IsoTime(now + config.SessionLifetimeSeconds);
        result.NewlyCreated = created;
        result.InfoResultPayload = Payload(accountId, params);
        return result;
    }

    void SweepSessions(std::int64_t now) {
        {
            std::lock_guard lock(sweepMutex);
            if (now - lastSweep < 3600) return;
            lastSweep = now;
        }
        storage->DeleteExpiredSessions(now);
    }

    std::string Authenticate(const httplib::Request& req) {
        std::string header = req.get_header_value("Authorization");
        static constexpr std::string_view prefix = "Bearer ";
        if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) {
            Refuse(ErrorCode::NotAuthenticated, "this call needs Authorization: Bearer <session token>");
        }
        std::string token = header.substr(prefix.size());
        if (token.size() != 43 || !Crypto::Base64UrlDecode(token)) {
            Refuse(ErrorCode::NotAuthenticated, "the session token is malformed");
        }
        auto account = storage->FindSession(Crypto::Sha256Hex(token), Now());
        if (!account) Refuse(ErrorCode::NotAuthenticated, "the session is unknown or has expired; sign in again");
        return *account;
    }

    void LimitSignIn(const httplib::Request& req) {
        if (!signInLimit.Allow(req.remote_addr, static_cast<double>(Now()))) {
            Refuse(ErrorCode::TooManyRequests, "too many sign-ins from this address; wait a little");
        }
    }

    // -- records --

    AccountRecord Account(const std::string& id) {
        auto account = storage->GetAccount(id);
        if (!account) Refuse(ErrorCode::NotAuthenticated, "the account of this session no longer exists");
        return *account;
    }

    static UserAccountInfo AccountInfoOf(const AccountRecord& a) {
        UserAccountInfo info;
        info.PlayerId = a.Id;
        info.Created = IsoTime(a.CreatedAt);
        info.TitleInfo.DisplayName = a.DisplayName;
        info.TitleInfo.Created = info.Created;
        if (a.GoogleId) info.GoogleInfo = GoogleInfo{*a.GoogleId, a.GoogleEmail};
        return info;
    }

    static ItemInstance ItemOf(const InventoryRow& row) {
        ItemInstance item;
        item.CatalogVersion = row.CatalogVersion;
        item.DisplayName = row.DisplayName;
        item.ItemClass = row.ItemClass;
        item.ItemId = row.ItemId;
        item.ItemInstanceId = row.InstanceId;
        item.UnitCurrency = row.UnitCurrency;
        item.UnitPrice = static_cast<std::uint32_t>(std::clamp<std::int64_t>(row.UnitPrice, 0, UINT32_MAX));
        item.PurchaseDate = IsoTime(row.PurchasedAt);
        return item;
    }

    static CurrencyMap CurrencyOf(const std::map<std::string, std::int64_t>& balances) {
        CurrencyMap out;
        for (const auto& [code, amount] : balances) {
            out[code] = static_cast<std::int32_t>(std::clamp<std::int64_t>(amount, INT32_MIN, INT32_MAX));
        }
        return out;
    }

    std::vector<ItemInstance> Items(const std::string& id) {
        std::vector<ItemInstance> out;
        for (const auto& row : storage->GetInventory(id)) out.push_back(ItemOf(row));
        return out;
    }

    InfoResultPayload Payload(const std::string& id, const LoginInfoRequestParams& p) {
        InfoResultPayload payload;
        auto snapshot = storage->GetSnapshot(id);
        if (!snapshot) Refuse(ErrorCode::NotAuthenticated, "the account of this session no longer exists");
        const AccountRecord& a = snapshot->Account;
        if (p.GetUserAccountInfo) payload.AccountInfo = AccountInfoOf(a);
        if (p.GetPlayerProfile) {
            PlayerProfile profile{a.Id, std::nullopt};
            if (p.ShowDisplayName && !a.DisplayName.empty()) profile.DisplayName = a.DisplayName;
            payload.PlayerProfile = profile;
        }
        if (p.GetUserData) {
            UserDataMap data;
            for (const auto& [key, row] : snapshot->UserData) data[key] = {row.Value, IsoTime(row.UpdatedAt)};
            payload.UserData = std::move(data);
        }
        if (p.GetUserVirtualCurrency) payload.UserVirtualCurrency = CurrencyOf(snapshot->Balances);
        if (p.GetUserInventory) {
            std::vector<ItemInstance> items;
            for (const auto& row : snapshot->Inventory) items.push_back(ItemOf(row));
            payload.UserInventory = std::move(items);
        }
        return payload;
    }

    // The starting balances of new accounts; re-read at most once a minute, so a new seed takes effect.
    std::map<std::string, std::int64_t> StartingBalances() {
        std::int64_t now = Now();
        {
            std::lock_guard lock(startingMutex);
            if (startingReadAt != 0 && now - startingReadAt < 60) return startingBalances;
        }
        auto balances = ReadStartingBalances();
        std::lock_guard lock(startingMutex);
        startingBalances = balances;
        startingReadAt = now;
        return balances;
    }

    std::map<std::string, std::int64_t> ReadStartingBalances() {
        std::map<std::string, std::int64_t> out;
        if (auto text = storage->GetSetting(StartingBalancesSetting)) {
            auto j = Json::parse(*text, nullptr, false);
            if (j.is_object()) {
                for (auto it = j.begin(); it != j.end(); ++it) {
                    if (it->is_number_integer()) out[it.key()] = it->get<std::int64_t>();
                }
            }
        }
        return out;
    }

    // -- calls --

    Json SignInDevice(const httplib::Request& req) {
        LimitSignIn(req);
        auto body = Parse<DeviceLoginRequest>(req.body);
        if (!Token(body.DeviceId, 128)) {
            Refuse(ErrorCode::InvalidParams, "DeviceId must be 1 to 128 printable characters without spaces");
        }
        RequireText(body.DeviceModel, "DeviceModel", 128);
        RequireText(body.OS, "OS", 128);
        auto signIn = storage->SignInDevice(body.DeviceId, body.CreateAccount, Now(), StartingBalances());
        if (!signIn.AccountId) Refuse(ErrorCode::AccountNotFound, "no account is linked to this device");
        if (signIn.Created) log.Info("created account " + *signIn.AccountId + " for a device");
        return ToJson(OpenSession(*signIn.AccountId, signIn.Created, body.InfoRequestParameters));
    }

    GoogleIdentity VerifyGoogle(const std::string& code) {
        if (!Token(code, 4096)) Refuse(ErrorCode::InvalidParams, "ServerAuthCode must be 1 to 4096 printable characters");
        if (!google.Enabled()) Refuse(ErrorCode::ServiceUnavailable, "Google sign-in is not configured on this service");
        std::string reason;
        auto identity = google.Verify(code, reason);
        if (!identity) {
            log.Warning("Google sign-in refused: " + reason);
            Refuse(ErrorCode::InvalidGoogleToken, "the Google authorisation code or its token is invalid");
        }
        return *identity;
    }

    Json SignInGoogle(const httplib::Request& req) {
        LimitSignIn(req);
        auto body = Parse<GoogleLoginRequest>(req.body);
        if (body.TitleId != config.TitleId) Refuse(ErrorCode::InvalidTitleId, "TitleId does not name this title");
        GoogleIdentity identity = VerifyGoogle(body.ServerAuthCode);
        auto account = storage->FindGoogleAccount(identity.Subject);
        if (!account) Refuse(ErrorCode::AccountNotFound, "no account is linked to this Google account");
        return ToJson(OpenSession(*account, false, body.InfoRequestParameters));
    }

    Json LinkGoogle(const std::string& id, const httplib::Request& req) {
        auto body = Parse<LinkGoogleRequest>(req.body);
        if (body.ForceLink) Refuse(ErrorCode::InvalidParams, "ForceLink is not supported");
        GoogleIdentity identity = VerifyGoogle(body.ServerAuthCode);
        switch (storage->LinkGoogle(id, identity.Subject, identity.Email)) {
            case LinkStatus::Linked: log.Info("account " + id + " linked to a Google account"); break;
            case LinkStatus::AlreadyLinkedHere: break;
            case LinkStatus::AccountHasOtherGoogle:
                Refuse(ErrorCode::AccountAlreadyLinked, "this account is already linked to another Google account");
            case LinkStatus::GoogleClaimedByOther:
                Refuse(ErrorCode::LinkedAccountAlreadyClaimed, "this Google account is linked to another account");
            case LinkStatus::NoAccount: Refuse(ErrorCode::NotAuthenticated, "the account no longer exists");
        }
        return ToJson(EmptyResult{});
    }

    Json SetDisplayName(const std::string& id, const httplib::Request& req) {
        auto body = Parse<DisplayNameRequest>(req.body);
        std::size_t cps = 0;
        bool blank = body.DisplayName.find_first_not_of(' ') == std::string::npos;
        if (!ValidUtf8NoControls(body.DisplayName, cps) || cps < 1 || cps > 25 || blank) {
            Refuse(ErrorCode::InvalidParams, "DisplayName must be 1 to 25 characters, not blank, without control characters");
        }
        Account(id);
        storage->SetDisplayName(id, body.DisplayName);
        return ToJson(DisplayNameResult{body.DisplayName});
    }

    Json UpdateUserData(const std::string& id, const httplib::Request& req) {
        auto body = Parse<UserDataRequest>(req.body);
        if (body.Data.empty() || body.Data.size() > 16) Refuse(ErrorCode::InvalidParams, "Data must hold 1 to 16 keys");
        for (const auto& [key, value] : body.Data) {
            if (!Identifier(key, 64)) {
                Refuse(ErrorCode::InvalidParams, "user-data keys are 1 to 64 letters, digits, '_', '.' or '-'");
            }
            RequireText(value, "a user-data value", 1024);
        }
        if (!storage->SetUserData(id, body.Data, Now(), config.MaxUserDataKeys)) {
            Refuse(ErrorCode::InvalidParams, "an account holds at most " + std::to_string(config.MaxUserDataKeys) +
                                                 " user-data keys");
        }
        return ToJson(EmptyResult{});
    }

    Json Inventory(const std::string& id) {
        InventoryResult result;
        result.Inventory = Items(id);
        result.VirtualCurrency = CurrencyOf(storage->GetBalances(id));
        return ToJson(result);
    }

    Json Store(const std::string& storeId) {
        if (!Identifier(storeId, 64)) Refuse(ErrorCode::InvalidParams, "the store id is malformed");
        auto prices = storage->GetStore(storeId);
        if (prices.empty()) Refuse(ErrorCode::NotFound, "there is no store " + storeId);
        StoreResult result;
        result.StoreId = storeId;
        for (const auto& p : prices) {
            if (result.Store.empty() || result.Store.back().ItemId != p.ItemId) {
                result.Store.push_back({p.ItemId, {}});
                if (result.CatalogVersion.empty()) {
                    if (auto item = storage->GetCatalogItem(p.ItemId)) result.CatalogVersion = item->CatalogVersion;
                }
            }
            result.Store.back().VirtualCurrencyPrices[p.Currency] = static_cast<std::uint32_t>(p.Price);
        }
        return ToJson(result);
    }

    Json Purchase(const std::string& id, const httplib::Request& req) {
        auto body = Parse<PurchaseRequest>(req.body);
        if (!Identifier(body.ItemId, 64)) Refuse(ErrorCode::InvalidParams, "ItemId is malformed");
        if (!Identifier(body.StoreId, 64)) Refuse(ErrorCode::InvalidParams, "StoreId is malformed");
        if (!Identifier(body.VirtualCurrency, 8)) Refuse(ErrorCode::InvalidParams, "VirtualCurrency is malformed");
        if (body.Price < 0) Refuse(ErrorCode::InvalidParams, "Price must not be negative");
        PurchaseRequestRow row{id, body.StoreId, body.ItemId, body.VirtualCurrency, body.Price, Crypto::RandomHex(8), Now()};
        auto outcome = storage->Purchase(row);
        switch (outcome.Status) {
            case PurchaseStatus::Ok: break;
            case PurchaseStatus::ItemNotInStore:
                Refuse(ErrorCode::ItemNotFound, body.ItemId + " is not sold in " + body.StoreId);
            case PurchaseStatus::WrongCurrency:
                Refuse(ErrorCode::WrongVirtualCurrency, body.ItemId + " is not sold for " + body.VirtualCurrency);
            case PurchaseStatus::WrongPrice:
                Refuse(ErrorCode::WrongPrice, "the price sent is not the store's price of " + body.ItemId);
            case PurchaseStatus::InsufficientFunds:
                Refuse(ErrorCode::InsufficientFunds, "the balance is too low for " + body.ItemId);
        }
        log.Info("account " + id + " bought " + body.ItemId + " for " + std::to_string(body.Price) + " " +
                 body.VirtualCurrency);
        PurchaseResult result;
        result.Items.push_back(ItemOf(outcome.Item));
        return ToJson(result);
    }

    Json News(const httplib::Request& req) {
        std::size_t count = 10;
        if (req.has_param("count")) {
            std::string text = req.get_param_value("count");
            if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(text) < 1 || std::stoi(text) > 100) {
                Refuse(ErrorCode::InvalidParams, "count must be from 1 to 100");
            }
            count = static_cast<std::size_t>(std::stoi(text));
        }
        NewsResult result;
        for (const auto& n : storage->GetNews(count)) {
            result.News.push_back({n.NewsId, IsoTime(n.PublishedAt), n.Title, n.Body});
        }
        return ToJson(result);
    }

    // -- server-side functions --

    Json Function(const std::string& id, const std::string& name, const httplib::Request& req) {
        auto body = Parse<ExecuteFunctionRequest>(req.body);
        const Json& arg = body.FunctionParameter.is_object() ? body.FunctionParameter : Json::object();
        Json result;
        if (name == "getPlayerLevelProgress") {
            result = config.Rewards.Curve.Of(Account(id).TotalExp).ToJson();
        } else if (name == "MatchRewardEstimation_DeathMatch") {
            result = Estimate(id, config.Rewards.DeathMatch, DeathMatchClaim(arg));
        } else if (name == "MatchRewardEstimation_ZBSurvival") {
            result = Estimate(id, config.Rewards.ZBSurvival, SurvivalClaim(arg));
        } else if (name == "MatchReward_DeathMatch") {
            result = Settle(id, config.Rewards.DeathMatch, DeathMatchClaim(arg), arg);
        } else if (name == "MatchReward_ZBSurvival") {
            result = Settle(id, config.Rewards.ZBSurvival, SurvivalClaim(arg), arg);
        } else {
            Refuse(ErrorCode::NotFound, "there is no function " + name);
        }
        return ToJson(ExecuteFunctionResult{name, result});
    }

    static MatchClaim DeathMatchClaim(const Json& arg) {
        Arguments a{arg};
        return {a.Count("matchTime"), a.Count("botKills") + a.Count("playerKills"), a.Count("scores")};
    }

    static MatchClaim SurvivalClaim(const Json& arg) {
        Arguments a{arg};
        return {a.Count("matchTime"), 0, a.Count("scores")};
    }

    static std::int64_t SecondsAvailable(std::int64_t now, std::int64_t createdAt, std::int64_t lastSettledAt) {
        return now - std::max(createdAt, lastSettledAt);
    }

    Json Estimate(const std::string& id, const ModeRewardRules& rules, MatchClaim claim) {
        AccountRecord a = Account(id);
        auto amounts = RewardRules::Compute(rules, claim, SecondsAvailable(Now(), a.CreatedAt, a.LastSettledAt));
        return {{"expEarned", amounts.Exp}, {"creditEarned", amounts.Credits}};
    }

    Json Settle(const std::string& id, const ModeRewardRules& rules, MatchClaim claim, const Json& arg) {
        Arguments a{arg};
        std::string token = a.AdsToken();
        a.Flag("isWatchedAds");  // checked for shape; watched adverts are not verified, so they earn nothing extra
        a.Count("reawrdAdsProvider");
        std::int64_t now = Now();
        SettlementRequestRow row;
        row.AccountId = id;
        row.Token = token;
        row.Currency = "CD";
        row.Now = now;
        row.WindowSeconds = config.Rewards.SettlementWindowSeconds;
        row.MaxPerWindow = config.Rewards.MaxSettlementsPerWindow;
        row.Compute = [&](const SettlementContext& c) {
            auto amounts = RewardRules::Compute(rules, claim, SecondsAvailable(now, c.CreatedAt, c.LastSettledAt));
            return SettlementGrant{amounts.Exp, amounts.Credits};
        };
        auto outcome = storage->Settle(row);
        Json result;
        switch (outcome.Status) {
            case SettlementStatus::Granted:
                result["isSuccess"] = true;
                result["messageValue"] = "Granted " + std::to_string(outcome.Grant.Exp) + " exp and " +
                                         std::to_string(outcome.Grant.Credits) + " credits";
                break;
            case SettlementStatus::AlreadySettled:
                result["isSuccess"] = false;
                result["messageValue"] = "This match reward has already been settled";
                break;
            case SettlementStatus::TooMany:
                result["isSuccess"] = false;
                result["messageValue"] = "Too many match rewards in a short time; this one was not granted";
                break;
            case SettlementStatus::NoAccount: Refuse(ErrorCode::NotAuthenticated, "the account no longer exists");
        }
        result["playerNewLevelProgress"] = config.Rewards.Curve.Of(outcome.NewExp).ToJson();
        result["playerOriginalLevelProgress"] = config.Rewards.Curve.Of(outcome.OriginalExp).ToJson();
        if (outcome.Status == SettlementStatus::Granted) {
            log.Info("account " + id + " settled a match: +" + std::to_string(outcome.Grant.Exp) + " exp, +" +
                     std::to_string(outcome.Grant.Credits) + " CD");
        }
        return result;
    }

    // -- HTTP --

    static void Reply(httplib::Response& res, const Json& body) {
        res.status = 200;
        res.set_content(body.dump(), "application/json");
    }

    static void ReplyError(httplib::Response& res, ErrorCode code, const std::string& message) {
        res.status = HttpStatusOf(code);
        ErrorReply e{res.status, static_cast<int>(code), ErrorName(code), message};
        res.set_content(ToJson(e).dump(), "application/json");
    }

    template <class Fn>
    httplib::Server::Handler Open(Fn fn) {
        return [this, fn](const httplib::Request& req, httplib::Response& res) {
            Guard(res, [&] { Reply(res, fn(req)); });
        };
    }

    template <class Fn>
    httplib::Server::Handler Signed(Fn fn) {
        return [this, fn](const httplib::Request& req, httplib::Response& res) {
            Guard(res, [&] {
                std::string id = Authenticate(req);
                Reply(res, fn(id, req));
            });
        };
    }

    template <class Fn>
    void Guard(httplib::Response& res, Fn&& fn) {
        try {
            fn();
        } catch (const ServiceError& e) {
            ReplyError(res, e.Code, e.Message);
        } catch (const FormatError& e) {
            ReplyError(res, ErrorCode::InvalidParams, e.what());
        } catch (const StorageError& e) {
            log.Error(std::string("storage: ") + e.what());
            ReplyError(res, ErrorCode::ServiceUnavailable, "the service's database is unavailable; try again later");
        } catch (const std::exception& e) {
            log.Error(std::string("unexpected: ") + e.what());
            ReplyError(res, ErrorCode::InternalError, "the service failed to handle this request");
        }
    }

    static std::string Printable(const std::string& s) {
        std::string out;
        for (char c : s.substr(0, 200)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
        return out;
    }

    void Routes() {
        httplib::Server& s = *http;
        s.set_payload_max_length(config.MaxBodyBytes);
        s.set_keep_alive_max_count(100);
        s.set_tcp_nodelay(true);
        s.set_socket_options([this](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            listenSocket = sock;
        });
        s.new_task_queue = [threads = static_cast<std::size_t>(std::max(1, config.Threads))] {
            return new httplib::ThreadPool(threads);
        };
        // Only method, path, status and address reach the log: never headers, bodies or query values.
        s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            log.Info(req.method + " " + Printable(req.path) + " " + std::to_string(res.status) + " from " +
                     req.remote_addr);
        });
        s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            int status = res.status;
            ErrorCode code = status == 413   ? ErrorCode::RequestTooLarge
                             : status == 404 ? ErrorCode::NotFound
                             : status < 500  ? ErrorCode::InvalidParams
                                             : ErrorCode::InternalError;
            ErrorReply e{status, static_cast<int>(code), ErrorName(code),
                         status == 413 ? "the request body is too large" : status == 404 ? "there is no such route"
                                                                                         : "the request was refused"};
            res.set_content(ToJson(e).dump(), "application/json");
            res.status = status;
            return httplib::Server::HandlerResponse::Handled;
        }));
        s.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            log.Error("a request handler threw");
            ReplyError(res, ErrorCode::InternalError, "the service failed to handle this request");
        });

        s.Post(Api::Routes::AuthDevice, Open([this](const httplib::Request& r) { return SignInDevice(r); }));
        s.Post(Api::Routes::AuthGoogle, Open([this](const httplib::Request& r) { return SignInGoogle(r); }));
        s.Post(Api::Routes::LinkGoogle,
               Signed([this](const std::string& id, const httplib::Request& r) { return LinkGoogle(id, r); }));
        s.Get(Api::Routes::Account, Signed([this](const std::string& id, const httplib::Request&) {
                  return ToJson(AccountInfoResult{AccountInfoOf(Account(id))});
              }));
        s.Get(Api::Routes::Inventory,
              Signed([this](const std::string& id, const httplib::Request&) { return Inventory(id); }));
        s.Put(Api::Routes::DisplayName,
              Signed([this](const std::string& id, const httplib::Request& r) { return SetDisplayName(id, r); }));
        s.Patch(Api::Routes::UserData,
                Signed([this](const std::string& id, const httplib::Request& r) { return UpdateUserData(id, r); }));
        s.Post(R"(/v1/functions/([^/]+))", Signed([this](const std::string& id, const httplib::Request& r) {
                   return Function(id, r.matches[1].str(), r);
               }));
        s.Get(R"(/v1/stores/([^/]+))",
              Signed([this](const std::string&, const httplib::Request& r) { return Store(r.matches[1].str()); }));
        s.Post(Api::Routes::Purchases,
               Signed([this](const std::string& id, const httplib::Request& r) { return Purchase(id, r); }));
        s.Get(Api::Routes::News, Signed([this](const std::string&, const httplib::Request& r) { return News(r); }));
        s.Get(Api::Routes::Health, [this](const httplib::Request&, httplib::Response& res) {
            if (storage->Healthy()) {
                Reply(res, {{"status", "ok"}});
            } else {
                ReplyError(res, ErrorCode::ServiceUnavailable, "the database does not answer");
            }
        });
    }
};

BackendServer::BackendServer(ServerConfig config, std::shared_ptr<Storage> storage)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(storage))) {}

BackendServer::~BackendServer() { Stop(); }

int BackendServer::Start() {
    Impl& i = *impl_;
    if (i.http) throw std::runtime_error("the service is already running");
    bool tls = !i.config.CertFile.empty() || !i.config.KeyFile.empty();
    if (tls) {
        if (i.config.CertFile.empty() || i.config.KeyFile.empty()) {
            throw std::runtime_error("TLS needs both a certificate and a key");
        }
        auto server = std::make_unique<httplib::SSLServer>(i.config.CertFile.c_str(), i.config.KeyFile.c_str());
        if (!server->is_valid()) throw std::runtime_error("cannot load the TLS certificate or key");
        i.http = std::move(server);
    } else {
        i.http = std::make_unique<httplib::Server>();
    }
    i.Routes();
    int port = i.config.Port == 0 ? i.http->bind_to_any_port(i.config.Host)
                                  : (i.http->bind_to_port(i.config.Host, i.config.Port) ? i.config.Port : -1);
    if (port < 0) {
        i.http.reset();
        throw std::runtime_error("cannot listen on " + i.config.Host + ":" + std::to_string(i.config.Port));
    }
    i.port = port;
    // The library listens with a backlog of 5, which drops connections under a burst of clients.
    if (i.listenSocket >= 0) ::listen(i.listenSocket, SOMAXCONN);
    i.listenerDone = false;
    i.thread = std::thread([&i] {
        i.http->listen_after_bind();
        i.listenerDone = true;
    });
    // stop() is ignored until the listener runs, so Start returns only once it does.
    while (!i.http->is_running() && !i.listenerDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    i.log.Info(std::string("korvane-backend listening on ") + (tls ? "https://" : "http://") + i.config.Host + ":" +
               std::to_string(port));
    return port;
}

void BackendServer::Stop() {
    Impl& i = *impl_;
    if (!i.http) return;
    i.http->stop();
    if (i.thread.joinable()) i.thread.join();
    i.http.reset();
}

int BackendServer::Port() const { return impl_->port; }

bool BackendServer::Tls() const { return !impl_->config.CertFile.empty(); }

}  // namespace Korvane::Backend
