/*
 * Answers the back-end's calls: a typical one checks its input, opens a storage transaction, turns
 * the session token into an account id inside it and builds the reply from the rows it reads.
 * Refusals are thrown, also from within a transaction. Impl holds what calls share: settings, rate
 * limiters, the device key, the table of named functions and a short-lived copy of the starting
 * balances. Match rewards run through that table, where an opened ticket bounds the time that can
 * be paid and estimates share their arithmetic with settlements. Calls to Google are made outside
 * transactions.
 */
#include "backend/Service.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

#include "backend/Crypto.h"
#include "backend/Seed.h"
#include "backend/api/Validation.h"

namespace Korvane::Backend {

using namespace Api;

// gmtime_r fills the caller's own tm, so several threads can format times at once. 0 gives
// 1970-01-01T00:00:00Z, 20 characters, which fits the buffer with room to spare.
std::string IsoTime(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Ends the call by throwing, which is why the code after a Refuse has no return or break. The
// retry time travels in the error to the HTTP reply.
void Refuse(ErrorCode code, std::string message, int retryAfterSeconds) {
    throw ServiceError{code, std::move(message), retryAfterSeconds};
}

namespace {

// The setting that keeps the key of the device hashes when the configuration gives none.
constexpr const char* deviceKeySetting = "device_key";
// The daily caps look back this far from the current second; they do not start afresh at midnight.
constexpr std::int64_t earningDaySeconds = 24 * 3600;
// A settlement may claim a match this much longer than its ticket is old (clocks and latency).
constexpr std::int64_t ticketGraceSeconds = 5;

// Printable ASCII without spaces, 1..maxLength.
bool Token(const std::string& s, std::size_t maxLength) {
    if (s.empty() || s.size() > maxLength) return false;
    for (char c : s) {
        // Bytes from 0x80 up are negative where char is signed and large where it is not, so one
        // of the two comparisons refuses them either way.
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

// The limit is in bytes, not characters: with a limit of 128, text made of two-byte characters may
// hold 64 of them.
void RequireText(const std::string& value, const char* name, std::size_t maxBytes) {
    if (value.size() > maxBytes || !CountTextCharacters(value)) {
        Refuse(ErrorCode::InvalidParams, std::string(name) + " must be UTF-8 text without control characters, at most " +
                                             std::to_string(maxBytes) + " bytes");
    }
}

// The keys of a function argument, with their types checked; missing keys are refused.
struct Arguments {
    // Refers to the caller's JSON without copying it, so an Arguments value must not outlive that
    // JSON.
    const Json& j;
    std::int64_t Count(const char* key) const {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) Refuse(ErrorCode::InvalidParams, std::string(key) + " must be an integer");
        // An unsigned value too large for 64 signed bits turns negative here and is refused by the
        // range test below.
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

// Each count is at most 2147483647, so the two kill counts add up to at most 4294967294, which the
// 64-bit field holds. Kills of bots and of players weigh the same from here on.
MatchClaim DeathMatchClaim(const Json& arg) {
    Arguments a{arg};
    return {a.Count("matchTime"), a.Count("botKills") + a.Count("playerKills"), a.Count("scores")};
}

// The 0 is the number of kills: this mode's arguments are not read for any.
MatchClaim SurvivalClaim(const Json& arg) {
    Arguments a{arg};
    return {a.Count("matchTime"), 0, a.Count("scores")};
}

UserAccountInfo AccountInfoOf(const AccountRecord& a) {
    UserAccountInfo info;
    info.PlayerId = a.Id;
    info.Created = IsoTime(a.CreatedAt);
    info.TitleInfo.DisplayName = a.DisplayName;
    info.TitleInfo.Created = info.Created;
    // Without a linked Google id this part stays unset.
    if (a.GoogleId) info.GoogleInfo = GoogleInfo{*a.GoogleId, a.GoogleEmail};
    return info;
}

ItemInstance ItemOf(const InventoryRow& row) {
    ItemInstance item;
    item.CatalogVersion = row.CatalogVersion;
    item.DisplayName = row.DisplayName;
    item.ItemClass = row.ItemClass;
    item.ItemId = row.ItemId;
    item.ItemInstanceId = row.InstanceId;
    item.UnitCurrency = row.UnitCurrency;
    // A plain cast would turn a stored -1 into 4294967295. The clamp makes it 0 and holds larger
    // prices at the 32-bit maximum.
    item.UnitPrice = static_cast<std::uint32_t>(std::clamp<std::int64_t>(row.UnitPrice, 0, UINT32_MAX));
    item.PurchaseDate = IsoTime(row.PurchasedAt);
    return item;
}

// Balances are 64-bit in storage and 32-bit in replies. 3000000000 is shown as 2147483647, where a
// plain cast would give a negative number. The stored balance is not changed.
CurrencyMap CurrencyOf(const std::map<std::string, std::int64_t>& balances) {
    CurrencyMap out;
    for (const auto& [code, amount] : balances) {
        out[code] = static_cast<std::int32_t>(std::clamp<std::int64_t>(amount, INT32_MIN, INT32_MAX));
    }
    return out;
}

// A counted slot of the few outbound Google calls allowed at once.
class CallSlot {
public:
    // Counts itself in first and compares afterwards, so two threads cannot both take the last
    // slot. With a limit of 4, a fifth caller sees 5, counts itself out and is refused. It has to
    // undo the count here, because the destructor does not run for an object whose constructor
    // throws.
    CallSlot(std::atomic<int>& inUse, int limit) : inUse_(inUse) {
        if (++inUse_ > limit) {
            --inUse_;
            Refuse(ErrorCode::ServiceUnavailable, "Google sign-in is busy; try again in a moment", 1);
        }
    }
    ~CallSlot() { --inUse_; }
    CallSlot(const CallSlot&) = delete;
    CallSlot& operator=(const CallSlot&) = delete;

private:
    std::atomic<int>& inUse_;
};

}  // namespace

// Members are built in the order of their declaration, and many take their values from config, so
// config must stay first. The Google client's clock and the registered functions point back into
// this object, so it has to keep its address; Service holds it through a unique_ptr.
struct Service::Impl {
    ServerConfig config;
    std::shared_ptr<Storage> storage;
    Logger log;
    GoogleAuth google;
    Sessions sessions;
    Functions functions;
    RateLimiter signInByAddress;
    RateLimiter signInByDevice;
    RateLimiter malformedByAddress;
    RateLimiter linkByAccount;
    RateLimiter linkByAddress;
    std::atomic<int> googleCalls{0};
    std::string deviceKey;
    // Guards the two members below, the cached copy that StartingBalances() hands out. A read time
    // of 0 means that nothing has been read yet.
    std::mutex startingMutex;
    std::map<std::string, std::int64_t> startingBalances;
    std::int64_t startingReadAt = 0;

    // A SignInBurst of 0 is passed on as 0 to the device and malformed-request limiters, which is
    // how one setting turns all three off. The link limit per address is ten times the one per
    // account: by default 30 calls, refilled at one every six seconds, so that several accounts
    // behind one address can link.
    Impl(const ServerConfig& c, std::shared_ptr<Storage> s)
        : config(c),
          storage(std::move(s)),
          log(config.Log),
          google(config.Google, [this] { return Now(); }),
          sessions(config.SessionLifetimeSeconds),
          signInByAddress(config.SignInBurst, config.SignInPerSecond),
          signInByDevice(config.SignInBurst > 0 ? config.DeviceSignInBurst : 0, config.DeviceSignInPerSecond),
          malformedByAddress(config.SignInBurst > 0 ? config.MalformedBurst : 0, config.MalformedPerSecond),
          linkByAccount(config.LinkBurst, config.LinkPerSecond),
          linkByAddress(config.LinkBurst * 10, config.LinkPerSecond * 10) {
        // Must come before the hashing step, because DeviceHash reads this member.
        deviceKey = DeviceKey();
        std::size_t hashed = storage->Writing([&](StorageTx& tx) {
            return tx.HashDeviceIds([this](const std::string& id) { return DeviceHash(id); });
        });
        if (hashed > 0) log.Info("stored " + std::to_string(hashed) + " device ids as keyed hashes");
        AddFunctions();
    }

    // Sessions, rate limits, rewards and the Google client all take their time from here, so a
    // Clock given in the configuration moves them together.
    std::int64_t Now() const {
        if (config.Clock) return config.Clock();
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    std::string DeviceKey() {
        if (!config.DeviceKey.empty()) return config.DeviceKey;
        std::string fresh = Crypto::RandomHex(32);
        // Uses the key that SettingOr returns and not the fresh one directly, since a key kept
        // from an earlier start has to win. Under another key the same device id hashes
        // differently, and its account would no longer be found.
        return storage->Writing([&](StorageTx& tx) { return tx.SettingOr(deviceKeySetting, fresh); });
    }

    // Device ids sign in like passwords, so only a keyed hash of them is stored.
    std::string DeviceHash(const std::string& deviceId) const { return Crypto::HmacSha256Hex(deviceKey, deviceId); }

    // Take returns the seconds to wait, or 0 when the call may go ahead. A result of 7 refuses the
    // call with "wait 7 s" and gives the same 7 as the retry time.
    void Limit(RateLimiter& limiter, const std::string& key, const char* what) {
        if (int wait = limiter.Take(key, static_cast<double>(Now()))) {
            Refuse(ErrorCode::TooManyRequests, std::string("too many ") + what + "; wait " + std::to_string(wait) + " s",
                   wait);
        }
    }

    // The caller's account, from its session, inside the transaction of the call.
    std::string Authenticate(StorageTx& tx, const Caller& caller) {
        return sessions.Authenticate(tx, caller.SessionToken, Now());
    }

    // A session can outlast its account. The caller is then told it is not signed in, rather than
    // getting an internal error.
    AccountRecord Account(StorageTx& tx, const std::string& id) {
        auto account = tx.GetAccount(id);
        if (!account) Refuse(ErrorCode::NotAuthenticated, "the account of this session no longer exists");
        return *account;
    }

    // The last step of both kinds of sign-in. The session and the payload use the caller's
    // transaction, so the payload can describe an account that the same transaction has just
    // created.
    LoginResult OpenSession(StorageTx& tx, const std::string& accountId, bool created,
                            const LoginInfoRequestParams& params) {
        std::int64_t now = Now();
        auto opened = sessions.Open(tx, accountId, now);
        LoginResult result;
        result.PlayerId = accountId;
        result.SessionToken = opened.Token;
        result.SessionExpires = IsoTime(opened.ExpiresAt);
        result.NewlyCreated = created;
        result.InfoResultPayload = Payload(tx, accountId, params);
        return result;
    }

    // One snapshot supplies all the parts, so they belong to the same reading of the account. A
    // part is filled when its flag asks for it and is otherwise left at its default.
    InfoResultPayload Payload(StorageTx& tx, const std::string& id, const LoginInfoRequestParams& p) {
        InfoResultPayload payload;
        auto snapshot = tx.GetSnapshot(id);
        if (!snapshot) Refuse(ErrorCode::NotAuthenticated, "the account of this session no longer exists");
        const AccountRecord& a = snapshot->Account;
        if (p.GetUserAccountInfo) payload.AccountInfo = AccountInfoOf(a);
        if (p.GetPlayerProfile) {
            PlayerProfile profile{a.Id, std::nullopt};
            // The profile is returned even when the name was not asked for or is empty; then the
            // name alone stays unset.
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
            // A copy read at 1000 serves calls up to 1059, and the call at 1060 reads again. The
            // lock is released before the storage is asked, so a slow read does not block callers.
            // Two of them may then read at the same time, and whichever stores last sets the copy.
            if (startingReadAt != 0 && now - startingReadAt < 60) return startingBalances;
        }
        std::map<std::string, std::int64_t> balances;
        if (auto text = storage->GetSetting(StartingBalancesSetting)) {
            // Text that does not parse, or is not an object, leaves the map empty, and entries
            // that are not integers are skipped. New accounts then start without those balances,
            // and signing in still works.
            auto j = Json::parse(*text, nullptr, false);
            if (j.is_object()) {
                for (auto it = j.begin(); it != j.end(); ++it) {
                    if (it->is_number_integer()) balances[it.key()] = it->get<std::int64_t>();
                }
            }
        }
        // An empty result is kept as well, so balances seeded just after this read can take up to
        // a minute to show.
        std::lock_guard lock(startingMutex);
        startingBalances = balances;
        startingReadAt = now;
        return balances;
    }

    // The cheap tests come first, so a malformed code, or a service without Google settings, takes
    // no slot and makes no outbound call. The slot is held until the method ends, whether by
    // return or by exception. The reason for a failed check goes to the log, and the client gets a
    // fixed message.
    GoogleIdentity VerifyGoogle(const std::string& code) {
        if (!Token(code, 4096)) Refuse(ErrorCode::InvalidParams, "ServerAuthCode must be 1 to 4096 printable characters");
        if (!google.Enabled()) Refuse(ErrorCode::ServiceUnavailable, "Google sign-in is not configured on this service");
        CallSlot slot(googleCalls, config.MaxConcurrentGoogleCalls);
        std::string reason;
        auto identity = google.Verify(code, reason);
        if (!identity) {
            log.Warning("Google sign-in refused: " + reason);
            Refuse(ErrorCode::InvalidGoogleToken, "the Google authorisation code or its token is invalid");
        }
        return *identity;
    }

    // -- match rewards --

    // What a claim earns, given what the transaction sees: never more than the time since the
    // account's last settlement, than its open ticket's age, or than what is left of the daily caps.
    RewardAmounts Amounts(const ModeRewardRules& rules, MatchClaim claim, std::int64_t now,
                          const SettlementContext& c) const {
        // With now at 10000, an account created at 1000 and last settled at 9000 has 1000 seconds
        // available. A ticket opened at 9400 cuts that to 600, and without a ticket it is 0.
        std::int64_t available = now - std::max(c.CreatedAt, c.LastSettledAt);
        available = std::min(available, c.TicketOpenedAt > 0 ? now - c.TicketOpenedAt : 0);
        auto amounts = RewardRules::Compute(rules, claim, available);
        // With a cap of 20000 and 19950 already earned, a match worth 120 pays 50. Once more than
        // the cap has been earned, the remainder is negative and the result is 0. The upper bound
        // is the match's own amount, which must not be negative for std::clamp to be defined.
        amounts.Exp = std::clamp<std::int64_t>(config.Rewards.DailyExpCap - c.EarnedExp, 0, amounts.Exp);
        amounts.Credits = std::clamp<std::int64_t>(config.Rewards.DailyCreditCap - c.EarnedCredits, 0, amounts.Credits);
        return amounts;
    }

    // Puts together by hand the figures that a settlement receives from tx.Settle, then uses the
    // same Amounts. It writes nothing and looks at neither the window limit nor the claim's length
    // against the ticket, so a claim that would be refused at settlement still gets an estimate.
    Json Estimate(StorageTx& tx, const std::string& id, const ModeRewardRules& rules, MatchClaim claim) {
        AccountRecord a = Account(tx, id);
        std::int64_t now = Now();
        SettlementContext c{a.TotalExp, a.CreatedAt, a.LastSettledAt, 0, 0, 0};
        // Without a ticket the time stays 0, which Amounts treats as no seconds available.
        if (auto ticket = tx.GetMatchTicket(id)) c.TicketOpenedAt = ticket->OpenedAt;
        auto earned = tx.EarnedSince(id, now - earningDaySeconds);
        c.EarnedExp = earned.Exp;
        c.EarnedCredits = earned.Credits;
        auto amounts = Amounts(rules, claim, now, c);
        return {{"expEarned", amounts.Exp}, {"creditEarned", amounts.Credits}};
    }

    // Passes the storage all it needs to decide in a single call: account, token, window limits,
    // claimed length and a function for the amounts. Except for a missing account, a settlement
    // that is not granted is still a normal reply, with isSuccess false and a message, and it
    // carries the level progress too.
    Json Settle(StorageTx& tx, const std::string& id, const ModeRewardRules& rules, MatchClaim claim, const Json& arg) {
        Arguments a{arg};
        std::string token = a.AdsToken();
        a.Flag("isWatchedAds");  // checked for shape; watched adverts are not verified, so they earn nothing extra
        // Must be present and in range, though the value is not used.
        a.Count("reawrdAdsProvider");
        std::int64_t now = Now();
        SettlementRequestRow row;
        row.AccountId = id;
        row.Token = token;
        row.Currency = "CD";
        row.Now = now;
        row.WindowSeconds = config.Rewards.SettlementWindowSeconds;
        row.MaxPerWindow = config.Rewards.MaxSettlementsPerWindow;
        row.ClaimedSeconds = claim.MatchTime;
        // With 5 seconds of grace, a ticket 595 seconds old is enough for a claim of 600. Amounts
        // knows nothing of the grace, so 595 seconds is still the most it makes available.
        row.TicketGraceSeconds = ticketGraceSeconds;
        row.EarnedSince = now - earningDaySeconds;
        // Captures this method's locals by reference, so it may be called during tx.Settle but
        // must not be kept after it. It uses the same now as the row, so the time limits and the
        // amounts are measured from one moment.
        row.Compute = [&](const SettlementContext& c) {
            auto amounts = Amounts(rules, claim, now, c);
            return SettlementGrant{amounts.Exp, amounts.Credits};
        };
        auto outcome = tx.Settle(row);
        Json result;
        result["isSuccess"] = outcome.Status == SettlementStatus::Granted;
        switch (outcome.Status) {
            case SettlementStatus::Granted:
                result["messageValue"] = "Granted " + std::to_string(outcome.Grant.Exp) + " exp and " +
                                         std::to_string(outcome.Grant.Credits) + " credits";
                log.Info("account " + id + " settled a match: +" + std::to_string(outcome.Grant.Exp) + " exp, +" +
                         std::to_string(outcome.Grant.Credits) + " CD");
                break;
            case SettlementStatus::AlreadySettled:
                result["messageValue"] = "This match reward has already been settled";
                break;
            case SettlementStatus::TooMany:
                result["messageValue"] = "Too many match rewards in a short time; this one was not granted";
                break;
            case SettlementStatus::NoTicket:
                result["messageValue"] = "No match was opened for this reward; it was not granted";
                break;
            case SettlementStatus::TicketTooYoung:
                result["messageValue"] = "The match was opened more recently than its claimed length; it was not granted";
                break;
            case SettlementStatus::NoAccount: Refuse(ErrorCode::NotAuthenticated, "the account no longer exists");
        }
        // Both values come from the same curve, applied to the two totals in the outcome, so a
        // client can show the step from one to the other.
        result["playerNewLevelProgress"] = config.Rewards.Curve.Of(outcome.NewExp).ToJson();
        result["playerOriginalLevelProgress"] = config.Rewards.Curve.Of(outcome.OriginalExp).ToJson();
        return result;
    }

    // The names are what clients send to ExecuteFunction, so changing one breaks its callers. The
    // access kind chooses the transaction, so a function that writes must be registered as Write.
    // The reference r names an object inside config, so the lambdas that capture it remain valid
    // after this method returns.
    void AddFunctions() {
        using Access = Functions::Access;
        const RewardRules& r = config.Rewards;
        functions.Add("getPlayerLevelProgress", Access::Read, [this](StorageTx& tx, const std::string& id, const Json&) {
            return config.Rewards.Curve.Of(Account(tx, id).TotalExp).ToJson();
        });
        functions.Add("MatchRewardEstimation_DeathMatch", Access::Read,
                      [this, &r](StorageTx& tx, const std::string& id, const Json& arg) {
                          return Estimate(tx, id, r.DeathMatch, DeathMatchClaim(arg));
                      });
        functions.Add("MatchRewardEstimation_ZBSurvival", Access::Read,
                      [this, &r](StorageTx& tx, const std::string& id, const Json& arg) {
                          return Estimate(tx, id, r.ZBSurvival, SurvivalClaim(arg));
                      });
        functions.Add("MatchReward_DeathMatch", Access::Write,
                      [this, &r](StorageTx& tx, const std::string& id, const Json& arg) {
                          return Settle(tx, id, r.DeathMatch, DeathMatchClaim(arg), arg);
                      });
        functions.Add("MatchReward_ZBSurvival", Access::Write,
                      [this, &r](StorageTx& tx, const std::string& id, const Json& arg) {
                          return Settle(tx, id, r.ZBSurvival, SurvivalClaim(arg), arg);
                      });
    }
};

// Impl's constructor already works on the storage, so a database failure shows here and not at the
// first request.
Service::Service(const ServerConfig& config, std::shared_ptr<Storage> storage)
    : impl_(std::make_unique<Impl>(config, std::move(storage))) {}

// Defined in this file because deleting Impl through the unique_ptr needs its full definition.
Service::~Service() = default;

std::int64_t Service::Now() const { return impl_->Now(); }

// Throws when the address has used up its allowance. The refusal that the caller meant to give
// next is then not reached.
void Service::CountMalformedSignIn(const Caller& caller) {
    impl_->Limit(impl_->malformedByAddress, caller.Address, "malformed sign-ins from this address");
}

// A bad session is reported before a bad body, so the message about the body goes to signed-in
// callers. Control never returns from here: either the session check throws or the line after it
// does.
void Service::RefuseMalformed(const Caller& caller, const std::string& message) {
    impl_->storage->Read([&](StorageTx& tx) { impl_->Authenticate(tx, caller); });
    Refuse(ErrorCode::InvalidParams, message);
}

// The checks run from cheap to costly: shape, address limit, device limit, then the transaction. A
// request of the wrong shape is charged to the malformed bucket and uses up no ordinary sign-in.
LoginResult Service::SignInDevice(const Caller& caller, const DeviceLoginRequest& body) {
    Impl& i = *impl_;
    if (!Token(body.DeviceId, 128)) {
        CountMalformedSignIn(caller);
        Refuse(ErrorCode::InvalidParams, "DeviceId must be 1 to 128 printable characters without spaces");
    }
    if (body.DeviceModel.size() > 128 || !CountTextCharacters(body.DeviceModel) || body.OS.size() > 128 ||
        !CountTextCharacters(body.OS)) {
        // Charged before the refusal, because RequireText throws. The condition above repeats its
        // tests, so one of the two calls below is certain to refuse.
        CountMalformedSignIn(caller);
        RequireText(body.DeviceModel, "DeviceModel", 128);
        RequireText(body.OS, "OS", 128);
    }
    i.Limit(i.signInByAddress, caller.Address, "sign-ins from this address");
    // The hash serves both as the limiter's key and as the storage's key, so the plain id goes no
    // further than this line.
    std::string key = i.DeviceHash(body.DeviceId);
    i.Limit(i.signInByDevice, key, "sign-ins of this device");
    // Fetched before the transaction opens, because it asks the storage directly and not through
    // tx.
    auto balances = i.StartingBalances();
    LoginResult result;
    bool created = false;
    i.storage->Write([&](StorageTx& tx) {
        auto signIn = tx.SignInDevice(key, body.CreateAccount, i.Now(), balances);
        if (!signIn.AccountId) Refuse(ErrorCode::AccountNotFound, "no account is linked to this device");
        created = signIn.Created;
        result = i.OpenSession(tx, *signIn.AccountId, signIn.Created, body.InfoRequestParameters);
    });
    // Logged after Write has returned, so an account whose transaction failed is not reported as
    // created.
    if (created) i.log.Info("created account " + result.PlayerId + " for a device");
    return result;
}

LoginResult Service::SignInGoogle(const Caller& caller, const GoogleLoginRequest& body) {
    Impl& i = *impl_;
    if (body.TitleId != i.config.TitleId) {
        CountMalformedSignIn(caller);
        Refuse(ErrorCode::InvalidTitleId, "TitleId does not name this title");
    }
    // Comes before the outbound call, so that repeated sign-ins from one address are stopped
    // without asking Google each time.
    i.Limit(i.signInByAddress, caller.Address, "sign-ins from this address");
    GoogleIdentity identity = i.VerifyGoogle(body.ServerAuthCode);
    // The Google account is known only after the code has been verified, so this limit cannot come
    // earlier. The prefix keeps these keys apart from the device hashes in the same limiter.
    i.Limit(i.signInByDevice, "google:" + identity.Subject, "sign-ins of this Google account");
    LoginResult result;
    i.storage->Write([&](StorageTx& tx) {
        auto account = tx.FindGoogleAccount(identity.Subject);
        // This sign-in never creates an account: one must have been linked through LinkGoogle
        // before.
        if (!account) Refuse(ErrorCode::AccountNotFound, "no account is linked to this Google account");
        result = i.OpenSession(tx, *account, false, body.InfoRequestParameters);
    });
    return result;
}

// Uses two transactions with the Google call between them. The first finds the account, so that
// the limits can be charged to it; the second makes the link. No transaction is open while the
// service waits for Google.
void Service::LinkGoogle(const Caller& caller, const LinkGoogleRequest& body) {
    Impl& i = *impl_;
    if (body.ForceLink) RefuseMalformed(caller, "ForceLink is not supported");
    std::string id = i.storage->Reading([&](StorageTx& tx) { return i.Authenticate(tx, caller); });
    i.Limit(i.linkByAccount, id, "Google link attempts for this account");
    i.Limit(i.linkByAddress, caller.Address, "Google link attempts from this address");
    GoogleIdentity identity = i.VerifyGoogle(body.ServerAuthCode);
    std::string email = TruncateUtf8(identity.Email, 320);
    LinkStatus status = LinkStatus::NoAccount;
    i.storage->Write([&](StorageTx& tx) {
        // The session is checked again in the transaction that links.
        if (i.Authenticate(tx, caller) != id) Refuse(ErrorCode::NotAuthenticated, "the session changed");
        status = tx.LinkGoogle(id, identity.Subject, email);
    });
    // Linking the same Google account again counts as success, so a client may repeat the call.
    // The refusing cases have no break because Refuse throws.
    switch (status) {
        case LinkStatus::Linked: i.log.Info("account " + id + " linked to a Google account"); break;
        case LinkStatus::AlreadyLinkedHere: break;
        case LinkStatus::AccountHasOtherGoogle:
            Refuse(ErrorCode::AccountAlreadyLinked, "this account is already linked to another Google account");
        case LinkStatus::GoogleClaimedByOther:
            Refuse(ErrorCode::LinkedAccountAlreadyClaimed, "this Google account is linked to another account");
        case LinkStatus::NoAccount: Refuse(ErrorCode::NotAuthenticated, "the account no longer exists");
    }
}

AccountInfoResult Service::GetAccount(const Caller& caller) {
    Impl& i = *impl_;
    return i.storage->Reading([&](StorageTx& tx) {
        return AccountInfoResult{AccountInfoOf(i.Account(tx, i.Authenticate(tx, caller)))};
    });
}

InventoryResult Service::GetInventory(const Caller& caller) {
    Impl& i = *impl_;
    return i.storage->Reading([&](StorageTx& tx) {
        std::string id = i.Authenticate(tx, caller);
        InventoryResult result;
        for (const auto& row : tx.GetInventory(id)) result.Inventory.push_back(ItemOf(row));
        result.VirtualCurrency = CurrencyOf(tx.GetBalances(id));
        return result;
    });
}

DisplayNameResult Service::SetDisplayName(const Caller& caller, const DisplayNameRequest& body) {
    Impl& i = *impl_;
    // Tested before a write transaction is opened; RefuseMalformed still checks the session in a
    // read of its own.
    if (auto problem = DisplayNameProblem(body.DisplayName)) RefuseMalformed(caller, *problem);
    i.storage->Write([&](StorageTx& tx) {
        std::string id = i.Authenticate(tx, caller);
        // Called for its refusal alone: the record is dropped, but a missing account stops the
        // call before a name is written.
        i.Account(tx, id);
        tx.SetDisplayName(id, body.DisplayName);
    });
    return DisplayNameResult{body.DisplayName};
}

void Service::UpdateUserData(const Caller& caller, const UserDataRequest& body) {
    Impl& i = *impl_;
    // Bounds a single request. The limit on the account's total needs the keys already stored, so
    // it is left to SetUserData inside the transaction.
    if (body.Data.empty() || body.Data.size() > 16) RefuseMalformed(caller, "Data must hold 1 to 16 keys");
    for (const auto& [key, value] : body.Data) {
        if (!Identifier(key, 64)) RefuseMalformed(caller, "user-data keys are 1 to 64 letters, digits, '_', '.' or '-'");
        if (value.size() > 1024 || !CountTextCharacters(value)) {
            RefuseMalformed(caller, "a user-data value must be UTF-8 text without control characters, at most 1024 bytes");
        }
    }
    bool stored = i.storage->Writing([&](StorageTx& tx) {
        std::string id = i.Authenticate(tx, caller);
        return tx.SetUserData(id, body.Data, i.Now(), i.config.MaxUserDataKeys);
    });
    // Refused out here, after the transaction has ended, with the configured total in the message.
    if (!stored) {
        Refuse(ErrorCode::InvalidParams,
               "an account holds at most " + std::to_string(i.config.MaxUserDataKeys) + " user-data keys");
    }
}

ExecuteFunctionResult Service::ExecuteFunction(const Caller& caller, const std::string& name,
                                               const ExecuteFunctionRequest& body) {
    Impl& i = *impl_;
    const Functions::Entry* entry = i.functions.Find(name);
    // Parameters that are no object, null included, count as an empty one: a function without
    // arguments still runs, and one that needs them names the missing key. The const reference
    // keeps the chosen value alive until the method ends.
    const Json& arg = body.FunctionParameter.is_object() ? body.FunctionParameter : Json::object();
    Json result;
    auto run = [&](StorageTx& tx) {
        std::string id = i.Authenticate(tx, caller);
        // Checked after the session, so only a signed-in caller learns which functions exist.
        if (!entry) Refuse(ErrorCode::NotFound, "there is no function " + TruncateUtf8(name, 64));
        result = entry->Run(tx, id, arg);
    };
    // An unknown name takes the read path, because run still has to check the session before it
    // refuses.
    if (entry && entry->Kind == Functions::Access::Write) {
        i.storage->Write(run);
    } else {
        i.storage->Read(run);
    }
    return ExecuteFunctionResult{name, result};
}

StoreResult Service::GetStore(const Caller& caller, const std::string& storeId) {
    Impl& i = *impl_;
    return i.storage->Reading([&](StorageTx& tx) {
        i.Authenticate(tx, caller);
        if (!Identifier(storeId, 64)) Refuse(ErrorCode::InvalidParams, "the store id is malformed");
        auto prices = tx.GetStore(storeId);
        // A store without prices and a store that does not exist look the same here.
        if (prices.empty()) Refuse(ErrorCode::NotFound, "there is no store " + storeId);
        StoreResult result;
        result.StoreId = storeId;
        for (const auto& p : prices) {
            // Prices arrive as one row per currency, and a new entry starts when the item id
            // changes. Rows A, A, B give two entries, the first with two prices. This needs the
            // rows of an item to be next to each other; A, B, A would list A twice.
            if (result.Store.empty() || result.Store.back().ItemId != p.ItemId) {
                result.Store.push_back({p.ItemId, {}});
                // The first item found in the catalogue sets the version for the whole reply.
                if (result.CatalogVersion.empty()) {
                    if (auto item = tx.GetCatalogItem(p.ItemId)) result.CatalogVersion = item->CatalogVersion;
                }
            }
            // Seeded prices lie between 0 and 2147483647, so the cast keeps their value.
            result.Store.back().VirtualCurrencyPrices[p.Currency] = static_cast<std::uint32_t>(p.Price);
        }
        return result;
    });
}

PurchaseResult Service::Purchase(const Caller& caller, const PurchaseRequest& body) {
    Impl& i = *impl_;
    if (!Identifier(body.ItemId, 64)) RefuseMalformed(caller, "ItemId is malformed");
    if (!Identifier(body.StoreId, 64)) RefuseMalformed(caller, "StoreId is malformed");
    if (!Identifier(body.VirtualCurrency, 8)) RefuseMalformed(caller, "VirtualCurrency is malformed");
    // The client sends the price it expects to pay, and a difference from the store's price comes
    // back as WrongPrice. A negative one is refused before the storage is asked.
    if (body.Price < 0) RefuseMalformed(caller, "Price must not be negative");
    std::string id;
    PurchaseOutcome outcome;
    i.storage->Write([&](StorageTx& tx) {
        id = i.Authenticate(tx, caller);
        outcome = tx.Purchase({id, body.StoreId, body.ItemId, body.VirtualCurrency, body.Price, Crypto::RandomHex(8), i.Now()});
    });
    // Every status but Ok throws, so the log line and the reply below are reached for completed
    // purchases alone.
    switch (outcome.Status) {
        case PurchaseStatus::Ok: break;
        case PurchaseStatus::ItemNotInStore: Refuse(ErrorCode::ItemNotFound, body.ItemId + " is not sold in " + body.StoreId);
        case PurchaseStatus::WrongCurrency:
            Refuse(ErrorCode::WrongVirtualCurrency, body.ItemId + " is not sold for " + body.VirtualCurrency);
        case PurchaseStatus::WrongPrice: Refuse(ErrorCode::WrongPrice, "the price sent is not the store's price of " + body.ItemId);
        case PurchaseStatus::InsufficientFunds: Refuse(ErrorCode::InsufficientFunds, "the balance is too low for " + body.ItemId);
        case PurchaseStatus::AlreadyOwned: Refuse(ErrorCode::ItemAlreadyOwned, "this account already owns " + body.ItemId);
    }
    i.log.Info("account " + id + " bought " + body.ItemId + " for " + std::to_string(body.Price) + " " + body.VirtualCurrency);
    PurchaseResult result;
    result.Items.push_back(ItemOf(outcome.Item));
    return result;
}

NewsResult Service::GetNews(const Caller& caller, std::size_t count) {
    Impl& i = *impl_;
    return i.storage->Reading([&](StorageTx& tx) {
        i.Authenticate(tx, caller);
        NewsResult result;
        for (const auto& n : tx.GetNews(count)) result.News.push_back({n.NewsId, IsoTime(n.PublishedAt), n.Title, n.Body});
        return result;
    });
}

EventsResult Service::PostEvents(const Caller& caller, const std::string& body) {
    Impl& i = *impl_;
    // Declared outside the try block because the transaction below fills in the account and the
    // reply counts its events.
    EventBatchRow batch;
    try {
        // Half of the token's hash names the session; it cannot be turned back into a sign-in.
        batch = ReadEventBatch(body, "", Crypto::Sha256Hex(caller.SessionToken).substr(0, 32), i.Now(), i.config.Events);
    } catch (const FormatError& e) {
        RefuseMalformed(caller, e.what());
    }
    bool stored = false;
    i.storage->Write([&](StorageTx& tx) {
        // The batch was read before the session was checked, so its owner is set here, in the
        // transaction that stores it.
        batch.AccountId = i.Authenticate(tx, caller);
        stored = tx.AddEvents(batch);
    });
    // A refused batch is answered with a retry time of 60 seconds.
    if (!stored) Refuse(ErrorCode::TooManyRequests, "too many events from this account; wait a little", 60);
    return EventsResult{static_cast<std::int32_t>(batch.Events.size())};
}

MatchTicketResult Service::OpenMatch(const Caller& caller) {
    Impl& i = *impl_;
    // The opening time stored here is what Amounts later measures the ticket's age from, so a
    // client should open the match when play begins.
    MatchTicketRow ticket{Crypto::RandomHex(16), i.Now()};
    i.storage->Write([&](StorageTx& tx) {
        std::string id = i.Authenticate(tx, caller);
        tx.OpenMatchTicket(id, ticket);
    });
    return {ticket.Ticket, IsoTime(ticket.OpenedAt)};
}

bool Service::Healthy() { return impl_->storage->Healthy(); }

}  // namespace Korvane::Backend
