#pragma once
// Everything the service keeps, behind one interface with two implementations: SQLite (embedded
// default, one file, WAL) and PostgreSQL (several service processes may share it). Operations that
// move credits are single transactions. Times are Unix seconds.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Korvane::Backend {

// Raised for storage failures (connection lost, disk full); the service answers 5xx and changes nothing.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct AccountRecord {
    std::string Id;
    std::int64_t CreatedAt = 0;
    std::string DisplayName;  // empty when the account has none yet
    std::optional<std::string> GoogleId;
    std::string GoogleEmail;
    std::int64_t TotalExp = 0;
    std::int64_t LastSettledAt = 0;  // 0 before the first settlement
};

struct UserDataRow {
    std::string Value;
    std::int64_t UpdatedAt = 0;
};

struct InventoryRow {
    std::string InstanceId;
    std::string ItemId;
    std::string DisplayName;
    std::string ItemClass;
    std::string CatalogVersion;
    std::string UnitCurrency;
    std::int64_t UnitPrice = 0;
    std::int64_t PurchasedAt = 0;
};

struct CatalogItem {
    std::string ItemId;
    std::string DisplayName;
    std::string ItemClass;
    std::string CatalogVersion;
    bool Consumable = false;  // may be bought again while owned
};

struct StorePrice {
    std::string ItemId;
    std::string Currency;
    std::int64_t Price = 0;
};

struct NewsRow {
    std::string NewsId;
    std::int64_t PublishedAt = 0;
    std::string Title;
    std::string Body;
};

// An account with everything a sign-in reply can carry, read in one transaction.
struct AccountSnapshot {
    AccountRecord Account;
    std::map<std::string, UserDataRow> UserData;
    std::map<std::string, std::int64_t> Balances;
    std::vector<InventoryRow> Inventory;
};

struct DeviceSignIn {
    std::optional<std::string> AccountId;  // none when the device is unknown and creation was not asked
    bool Created = false;
};

enum class LinkStatus { Linked, AlreadyLinkedHere, AccountHasOtherGoogle, GoogleClaimedByOther, NoAccount };

struct PurchaseRequestRow {
    std::string AccountId;
    std::string StoreId;
    std::string ItemId;
    std::string Currency;
    std::int64_t Price = 0;
    std::string InstanceId;
    std::int64_t Now = 0;
};

enum class PurchaseStatus { Ok, ItemNotInStore, WrongCurrency, WrongPrice, InsufficientFunds, AlreadyOwned };

struct PurchaseOutcome {
    PurchaseStatus Status = PurchaseStatus::Ok;
    InventoryRow Item;
    std::int64_t Balance = 0;
};

// What a settlement sees inside its transaction, and what it grants.
struct SettlementContext {
    std::int64_t TotalExp = 0;
    std::int64_t CreatedAt = 0;
    std::int64_t LastSettledAt = 0;
    std::int64_t TicketOpenedAt = 0;  // the open match ticket's
    std::int64_t EarnedExp = 0;       // from settlements after SettlementRequestRow::EarnedSince
    std::int64_t EarnedCredits = 0;
};
struct SettlementGrant {
    std::int64_t Exp = 0;
    std::int64_t Credits = 0;
};

struct SettlementRequestRow {
    std::string AccountId;
    std::string Token;
    std::string Currency;
    std::int64_t Now = 0;
    std::int64_t WindowSeconds = 0;  // settlements counted over this trailing window…
    std::int64_t MaxPerWindow = 0;   // …may not exceed this many
    std::function<SettlementGrant(const SettlementContext&)> Compute;
    std::int64_t ClaimedSeconds = 0;  // the open ticket must be at least this old, less TicketGraceSeconds
    std::int64_t TicketGraceSeconds = 0;
    std::int64_t EarnedSince = 0;
};

enum class SettlementStatus { Granted, AlreadySettled, TooMany, NoTicket, TicketTooYoung, NoAccount };

struct SettlementOutcome {
    SettlementStatus Status = SettlementStatus::Granted;
    std::int64_t OriginalExp = 0;
    std::int64_t NewExp = 0;
    SettlementGrant Grant;
};

// One analytics event as stored; Parameters is a JSON object as text.
struct EventRow {
    std::string Name;
    std::string Parameters;
    std::int64_t Time = 0;  // when it happened on the device (or when it arrived)
};

struct EventBatchRow {
    std::string AccountId;
    std::string SessionKey;  // names the session without being able to sign in with it
    std::vector<EventRow> Events;
    std::int64_t Now = 0;
    std::int64_t WindowSeconds = 0;  // events kept per account over this trailing window…
    std::int64_t MaxPerWindow = 0;   // …may not exceed this many
};

struct EventCount {
    std::int64_t Day = 0;  // Unix day number (seconds / 86400)
    std::string Name;
    std::int64_t Count = 0;
};

// What opening a match ticket and settling against it see.
struct MatchTicketRow {
    std::string Ticket;
    std::int64_t OpenedAt = 0;
};

// The records, seen from inside one transaction. Every call of one Storage::Write or Storage::Read
// runs in the same transaction.
class StorageTx {
public:
    virtual ~StorageTx() = default;

    // Accounts. deviceKey is the keyed hash of the device id, never the id itself.
    virtual DeviceSignIn SignInDevice(const std::string& deviceKey, bool create, std::int64_t now,
                                      const std::map<std::string, std::int64_t>& startingBalances) = 0;
    virtual std::optional<std::string> FindGoogleAccount(const std::string& googleId) = 0;
    virtual LinkStatus LinkGoogle(const std::string& accountId, const std::string& googleId,
                                  const std::string& email) = 0;
    virtual std::optional<AccountRecord> GetAccount(const std::string& accountId) = 0;
    virtual std::optional<AccountSnapshot> GetSnapshot(const std::string& accountId) = 0;
    virtual void SetDisplayName(const std::string& accountId, const std::string& name) = 0;
    // Writes every pair; false (and nothing written) when the account would hold more than maxKeys keys.
    virtual bool SetUserData(const std::string& accountId, const std::map<std::string, std::string>& data,
                             std::int64_t now, std::size_t maxKeys) = 0;
    virtual std::map<std::string, UserDataRow> GetUserData(const std::string& accountId) = 0;
    virtual std::map<std::string, std::int64_t> GetBalances(const std::string& accountId) = 0;
    virtual std::vector<InventoryRow> GetInventory(const std::string& accountId) = 0;
    // Adds (or with a negative amount, removes) currency; for the admin command and tests.
    virtual void GrantCurrency(const std::string& accountId, const std::string& currency, std::int64_t amount) = 0;

    // Sessions, stored by the hash of their token.
    virtual void CreateSession(const std::string& tokenHash, const std::string& accountId, std::int64_t expiresAt) = 0;
    virtual std::optional<std::string> FindSession(const std::string& tokenHash, std::int64_t now) = 0;
    virtual void DeleteExpiredSessions(std::int64_t now) = 0;

    // Catalogue, stores, purchases.
    virtual void UpsertCatalogItem(const CatalogItem& item) = 0;
    virtual std::optional<CatalogItem> GetCatalogItem(const std::string& itemId) = 0;
    // Replaces the whole price list of a store, keeping the given order.
    virtual void ReplaceStore(const std::string& storeId, const std::vector<StorePrice>& prices) = 0;
    virtual std::vector<StorePrice> GetStore(const std::string& storeId) = 0;
    virtual PurchaseOutcome Purchase(const PurchaseRequestRow& request) = 0;

    // Match tickets: an account holds at most one open ticket; opening another replaces it.
    virtual void OpenMatchTicket(const std::string& accountId, const MatchTicketRow& ticket) = 0;
    virtual std::optional<MatchTicketRow> GetMatchTicket(const std::string& accountId) = 0;
    // Match rewards: at most one settlement per token, at most MaxPerWindow per account and window,
    // and only against the account's open ticket, which it uses up.
    virtual SettlementOutcome Settle(const SettlementRequestRow& request) = 0;
    // What the account earned from settlements after `since`.
    virtual SettlementGrant EarnedSince(const std::string& accountId, std::int64_t since) = 0;

    // Analytics: stores the whole batch, or nothing (false) when it would pass the account's window limit.
    virtual bool AddEvents(const EventBatchRow& batch) = 0;
    // Counts per day of the event's time and name, oldest day first.
    virtual std::vector<EventCount> CountEvents() = 0;

    // Settings and news.
    virtual void SetSetting(const std::string& key, const std::string& value) = 0;
    virtual std::optional<std::string> GetSetting(const std::string& key) = 0;
    // The setting's value; when it has none yet, `value` is stored first. Concurrent callers all get
    // the one value stored first.
    virtual std::string SettingOr(const std::string& key, const std::string& value) = 0;
    virtual void ReplaceNews(const std::vector<NewsRow>& news) = 0;
    virtual std::vector<NewsRow> GetNews(std::size_t count) = 0;

    // Replaces every stored device id that is not hashed yet by hash(id); returns how many.
    virtual std::size_t HashDeviceIds(const std::function<std::string(const std::string&)>& hash) = 0;
};

class Storage {
public:
    virtual ~Storage() = default;

    // Creates the tables when they do not exist yet.
    virtual void Migrate() = 0;
    virtual bool Healthy() = 0;

    // Runs fn in one write transaction and returns once it is durable. When fn throws, its changes
    // are rolled back and the exception goes on. fn may run more than once after a conflict.
    virtual void Write(const std::function<void(StorageTx&)>& fn) = 0;
    // Runs fn in one read-only transaction, which sees one consistent state.
    virtual void Read(const std::function<void(StorageTx&)>& fn) = 0;

    // The value fn returns, computed in one transaction.
    template <class Fn>
    auto Writing(Fn fn) {
        decltype(fn(std::declval<StorageTx&>())) result{};
        Write([&](StorageTx& tx) { result = fn(tx); });
        return result;
    }
    template <class Fn>
    auto Reading(Fn fn) {
        decltype(fn(std::declval<StorageTx&>())) result{};
        Read([&](StorageTx& tx) { result = fn(tx); });
        return result;
    }

    // Single calls, one transaction each (seeding, the admin command, tests).
    DeviceSignIn SignInDevice(const std::string& deviceKey, bool create, std::int64_t now,
                              const std::map<std::string, std::int64_t>& startingBalances) {
        return Writing([&](StorageTx& tx) { return tx.SignInDevice(deviceKey, create, now, startingBalances); });
    }
    std::optional<std::string> FindGoogleAccount(const std::string& googleId) {
        return Reading([&](StorageTx& tx) { return tx.FindGoogleAccount(googleId); });
    }
    LinkStatus LinkGoogle(const std::string& accountId, const std::string& googleId, const std::string& email) {
        return Writing([&](StorageTx& tx) { return tx.LinkGoogle(accountId, googleId, email); });
    }
    std::optional<AccountRecord> GetAccount(const std::string& accountId) {
        return Reading([&](StorageTx& tx) { return tx.GetAccount(accountId); });
    }
    std::optional<AccountSnapshot> GetSnapshot(const std::string& accountId) {
        return Reading([&](StorageTx& tx) { return tx.GetSnapshot(accountId); });
    }
    void SetDisplayName(const std::string& accountId, const std::string& name) {
        Write([&](StorageTx& tx) { tx.SetDisplayName(accountId, name); });
    }
    bool SetUserData(const std::string& accountId, const std::map<std::string, std::string>& data, std::int64_t now,
                     std::size_t maxKeys) {
        return Writing([&](StorageTx& tx) { return tx.SetUserData(accountId, data, now, maxKeys); });
    }
    std::map<std::string, UserDataRow> GetUserData(const std::string& accountId) {
        return Reading([&](StorageTx& tx) { return tx.GetUserData(accountId); });
    }
    std::map<std::string, std::int64_t> GetBalances(const std::string& accountId) {
        return Reading([&](StorageTx& tx) { return tx.GetBalances(accountId); });
    }
    std::vector<InventoryRow> GetInventory(const std::string& accountId) {
        return Reading([&](StorageTx& tx) { return tx.GetInventory(accountId); });
    }
    void GrantCurrency(const std::string& accountId, const std::string& currency, std::int64_t amount) {
        Write([&](StorageTx& tx) { tx.GrantCurrency(accountId, currency, amount); });
    }
    void CreateSession(const std::string& tokenHash, const std::string& accountId, std::int64_t expiresAt) {
        Write([&](StorageTx& tx) { tx.CreateSession(tokenHash, accountId, expiresAt); });
    }
    std::optional<std::string> FindSession(const std::string& tokenHash, std::int64_t now) {
        return Reading([&](StorageTx& tx) { return tx.FindSession(tokenHash, now); });
    }
    void DeleteExpiredSessions(std::int64_t now) {
        Write([&](StorageTx& tx) { tx.DeleteExpiredSessions(now); });
    }
    void UpsertCatalogItem(const CatalogItem& item) {
        Write([&](StorageTx& tx) { tx.UpsertCatalogItem(item); });
    }
    std::optional<CatalogItem> GetCatalogItem(const std::string& itemId) {
        return Reading([&](StorageTx& tx) { return tx.GetCatalogItem(itemId); });
    }
    void ReplaceStore(const std::string& storeId, const std::vector<StorePrice>& prices) {
        Write([&](StorageTx& tx) { tx.ReplaceStore(storeId, prices); });
    }
    std::vector<StorePrice> GetStore(const std::string& storeId) {
        return Reading([&](StorageTx& tx) { return tx.GetStore(storeId); });
    }
    PurchaseOutcome Purchase(const PurchaseRequestRow& request) {
        return Writing([&](StorageTx& tx) { return tx.Purchase(request); });
    }
    void OpenMatchTicket(const std::string& accountId, const MatchTicketRow& ticket) {
        Write([&](StorageTx& tx) { tx.OpenMatchTicket(accountId, ticket); });
    }
    SettlementOutcome Settle(const SettlementRequestRow& request) {
        return Writing([&](StorageTx& tx) { return tx.Settle(request); });
    }
    bool AddEvents(const EventBatchRow& batch) {
        return Writing([&](StorageTx& tx) { return tx.AddEvents(batch); });
    }
    std::vector<EventCount> CountEvents() {
        return Reading([&](StorageTx& tx) { return tx.CountEvents(); });
    }
    void SetSetting(const std::string& key, const std::string& value) {
        Write([&](StorageTx& tx) { tx.SetSetting(key, value); });
    }
    std::optional<std::string> GetSetting(const std::string& key) {
        return Reading([&](StorageTx& tx) { return tx.GetSetting(key); });
    }
    void ReplaceNews(const std::vector<NewsRow>& news) {
        Write([&](StorageTx& tx) { tx.ReplaceNews(news); });
    }
    std::vector<NewsRow> GetNews(std::size_t count) {
        return Reading([&](StorageTx& tx) { return tx.GetNews(count); });
    }
};

// Opens "sqlite:PATH" or "postgresql://…" (also "postgres://…") and migrates it; throws StorageError.
std::unique_ptr<Storage> OpenStorage(const std::string& url);

}  // namespace Korvane::Backend
