#include <algorithm>

#include "backend/Crypto.h"
#include "backend/storage/SqlDriver.h"
#include "backend/storage/Storage.h"

namespace Korvane::Backend {

const std::string& SqlRow::Text(std::size_t i) const {
    static const std::string empty;
    const auto& c = Columns.at(i);
    return c ? *c : empty;
}

std::int64_t SqlRow::Int(std::size_t i) const {
    const auto& c = Columns.at(i);
    return c && !c->empty() ? std::stoll(*c) : 0;
}

namespace {

// Written so that SQLite and PostgreSQL accept the same text.
const char* const schema[] = {
    "CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, created_at BIGINT NOT NULL,"
    " display_name TEXT NOT NULL DEFAULT '', google_id TEXT UNIQUE, google_email TEXT NOT NULL DEFAULT '',"
    " total_exp BIGINT NOT NULL DEFAULT 0, last_settled_at BIGINT NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS device_links (device_id TEXT PRIMARY KEY,"
    " account_id TEXT NOT NULL REFERENCES accounts(id))",
    "CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, account_id TEXT NOT NULL"
    " REFERENCES accounts(id), expires_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS sessions_by_expiry ON sessions(expires_at)",
    "CREATE TABLE IF NOT EXISTS user_data (account_id TEXT NOT NULL REFERENCES accounts(id), data_key TEXT NOT NULL,"
    " data_value TEXT NOT NULL, updated_at BIGINT NOT NULL, PRIMARY KEY (account_id, data_key))",
    "CREATE TABLE IF NOT EXISTS balances (account_id TEXT NOT NULL REFERENCES accounts(id), currency TEXT NOT NULL,"
    " amount BIGINT NOT NULL, PRIMARY KEY (account_id, currency))",
    "CREATE TABLE IF NOT EXISTS catalog_items (item_id TEXT PRIMARY KEY, display_name TEXT NOT NULL,"
    " item_class TEXT NOT NULL, catalog_version TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS store_items (store_id TEXT NOT NULL, item_id TEXT NOT NULL"
    " REFERENCES catalog_items(item_id), currency TEXT NOT NULL, price BIGINT NOT NULL, position BIGINT NOT NULL,"
    " PRIMARY KEY (store_id, item_id, currency))",
    "CREATE TABLE IF NOT EXISTS inventory (instance_id TEXT PRIMARY KEY, account_id TEXT NOT NULL"
    " REFERENCES accounts(id), item_id TEXT NOT NULL, display_name TEXT NOT NULL, item_class TEXT NOT NULL,"
    " catalog_version TEXT NOT NULL, unit_currency TEXT NOT NULL, unit_price BIGINT NOT NULL,"
    " purchased_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS inventory_by_account ON inventory(account_id, purchased_at)",
    "CREATE TABLE IF NOT EXISTS settlements (token TEXT PRIMARY KEY, account_id TEXT NOT NULL"
    " REFERENCES accounts(id), settled_at BIGINT NOT NULL, exp BIGINT NOT NULL, credits BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS settlements_by_account ON settlements(account_id, settled_at)",
    "CREATE TABLE IF NOT EXISTS news (news_id TEXT PRIMARY KEY, published_at BIGINT NOT NULL, title TEXT NOT NULL,"
    " body TEXT NOT NULL, position BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS settings (setting_key TEXT PRIMARY KEY, setting_value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS consumable_items (item_id TEXT PRIMARY KEY REFERENCES catalog_items(item_id))",
    "CREATE TABLE IF NOT EXISTS events (account_id TEXT NOT NULL REFERENCES accounts(id), session_key TEXT NOT NULL,"
    " name TEXT NOT NULL, parameters TEXT NOT NULL, event_time BIGINT NOT NULL, received_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS events_by_account ON events(account_id, received_at)",
    "CREATE INDEX IF NOT EXISTS events_by_time ON events(event_time)",
};

constexpr const char* addBalance =
    "INSERT INTO balances (account_id, currency, amount) VALUES ($1, $2, $3)"
    " ON CONFLICT (account_id, currency) DO UPDATE SET amount = balances.amount + excluded.amount";

// A device id taken by a concurrent sign-in between our look-up and our insert.
struct DeviceRace {};

class SqlStorage final : public Storage {
public:
    explicit SqlStorage(std::unique_ptr<SqlDriver> driver) : db_(std::move(driver)) {}

    void Migrate() override {
        db_->Transact([](SqlTx& tx) {
            for (const char* statement : schema) tx.Exec(statement);
        });
    }

    bool Healthy() override {
        try {
            db_->Transact([](SqlTx& tx) { tx.Exec("SELECT 1"); });
            return true;
        } catch (const StorageError&) {
            return false;
        }
    }

    DeviceSignIn SignInDevice(const std::string& deviceId, bool create, std::int64_t now,
                              const std::map<std::string, std::int64_t>& startingBalances) override {
        for (int attempt = 0;; ++attempt) {
            DeviceSignIn result;
            try {
                db_->Transact([&](SqlTx& tx) {
                    result = {};
                    auto found = tx.Exec("SELECT account_id FROM device_links WHERE device_id = $1", {deviceId});
                    if (!found.Rows.empty()) {
                        result.AccountId = found.Rows[0].Text(0);
                        return;
                    }
                    if (!create) return;
                    std::string id = Crypto::RandomHex(8);
                    tx.Exec("INSERT INTO accounts (id, created_at) VALUES ($1, $2)", {id, now});
                    auto linked = tx.Exec(
                        "INSERT INTO device_links (device_id, account_id) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                        {deviceId, id});
                    if (linked.Affected == 0) throw DeviceRace{};
                    for (const auto& [currency, amount] : startingBalances) {
                        tx.Exec(addBalance, {id, currency, amount});
                    }
                    result.AccountId = id;
                    result.Created = true;
                });
                return result;
            } catch (const DeviceRace&) {
                if (attempt >= 2) throw StorageError("device sign-in kept racing");
            }
        }
    }

    std::optional<std::string> FindGoogleAccount(const std::string& googleId) override {
        std::optional<std::string> id;
        db_->Transact([&](SqlTx& tx) {
            auto r = tx.Exec("SELECT id FROM accounts WHERE google_id = $1", {googleId});
            if (!r.Rows.empty()) id = r.Rows[0].Text(0);
        });
        return id;
    }

    LinkStatus LinkGoogle(const std::string& accountId, const std::string& googleId,
                          const std::string& email) override {
        LinkStatus status = LinkStatus::Linked;
        db_->Transact([&](SqlTx& tx) {
            auto me = tx.Exec(std::string("SELECT google_id FROM accounts WHERE id = $1") + db_->LockRowSuffix(),
                              {accountId});
            if (me.Rows.empty()) {
                status = LinkStatus::NoAccount;
                return;
            }
            if (!me.Rows[0].IsNull(0)) {
                status = me.Rows[0].Text(0) == googleId ? LinkStatus::AlreadyLinkedHere
                                                        : LinkStatus::AccountHasOtherGoogle;
                return;
            }
            auto owner = tx.Exec("SELECT id FROM accounts WHERE google_id = $1", {googleId});
            if (!owner.Rows.empty()) {
                status = LinkStatus::GoogleClaimedByOther;
                return;
            }
            tx.Exec("UPDATE accounts SET google_id = $2, google_email = $3 WHERE id = $1", {accountId, googleId, email});
            status = LinkStatus::Linked;
        });
        return status;
    }

    std::optional<AccountRecord> GetAccount(const std::string& accountId) override {
        std::optional<AccountRecord> account;
        db_->Transact([&](SqlTx& tx) { account = ReadAccount(tx, accountId); });
        return account;
    }

    std::optional<AccountSnapshot> GetSnapshot(const std::string& accountId) override {
        std::optional<AccountSnapshot> snapshot;
        db_->Transact([&](SqlTx& tx) {
            snapshot.reset();
            auto account = ReadAccount(tx, accountId);
            if (!account) return;
            AccountSnapshot s;
            s.Account = std::move(*account);
            s.UserData = ReadUserData(tx, accountId);
            s.Balances = ReadBalances(tx, accountId);
            s.Inventory = ReadInventoryRows(tx, accountId);
            snapshot = std::move(s);
        });
        return snapshot;
    }

    void SetDisplayName(const std::string& accountId, const std::string& name) override {
        db_->Transact([&](SqlTx& tx) {
            tx.Exec("UPDATE accounts SET display_name = $2 WHERE id = $1", {accountId, name});
        });
    }

    bool SetUserData(const std::string& accountId, const std::map<std::string, std::string>& data, std::int64_t now,
                     std::size_t maxKeys) override {
        struct TooManyKeys {};
        try {
        db_->Transact([&](SqlTx& tx) {
            for (const auto& [key, value] : data) {
                tx.Exec(
                    "INSERT INTO user_data (account_id, data_key, data_value, updated_at) VALUES ($1, $2, $3, $4)"
                    " ON CONFLICT (account_id, data_key) DO UPDATE SET data_value = excluded.data_value,"
                    " updated_at = excluded.updated_at",
                    {accountId, key, value, now});
            }
            auto count = tx.Exec("SELECT COUNT(*) FROM user_data WHERE account_id = $1", {accountId});
            if (static_cast<std::size_t>(count.Rows[0].Int(0)) > maxKeys) throw TooManyKeys{};  // rolls back
        });
        } catch (const TooManyKeys&) {
            return false;
        }
        return true;
    }

    std::map<std::string, UserDataRow> GetUserData(const std::string& accountId) override {
        std::map<std::string, UserDataRow> out;
        db_->Transact([&](SqlTx& tx) { out = ReadUserData(tx, accountId); });
        return out;
    }

    std::map<std::string, std::int64_t> GetBalances(const std::string& accountId) override {
        std::map<std::string, std::int64_t> out;
        db_->Transact([&](SqlTx& tx) { out = ReadBalances(tx, accountId); });
        return out;
    }

    std::vector<InventoryRow> GetInventory(const std::string& accountId) override {
        std::vector<InventoryRow> out;
        db_->Transact([&](SqlTx& tx) { out = ReadInventoryRows(tx, accountId); });
        return out;
    }

    void GrantCurrency(const std::string& accountId, const std::string& currency, std::int64_t amount) override {
        db_->Transact([&](SqlTx& tx) { tx.Exec(addBalance, {accountId, currency, amount}); });
    }

    void CreateSession(const std::string& tokenHash, const std::string& accountId, std::int64_t expiresAt) override {
        db_->Transact([&](SqlTx& tx) {
            tx.Exec("INSERT INTO sessions (token_hash, account_id, expires_at) VALUES ($1, $2, $3)",
                    {tokenHash, accountId, expiresAt});
        });
    }

    std::optional<std::string> FindSession(const std::string& tokenHash, std::int64_t now) override {
        std::optional<std::string> id;
        db_->Transact([&](SqlTx& tx) {
            auto r = tx.Exec("SELECT account_id FROM sessions WHERE token_hash = $1 AND expires_at > $2", {tokenHash, now});
            if (!r.Rows.empty()) id = r.Rows[0].Text(0);
        });
        return id;
    }

    void DeleteExpiredSessions(std::int64_t now) override {
        db_->Transact([&](SqlTx& tx) { tx.Exec("DELETE FROM sessions WHERE expires_at <= $1", {now}); });
    }

    void UpsertCatalogItem(const CatalogItem& item) override {
        db_->Transact([&](SqlTx& tx) {
            tx.Exec(
                "INSERT INTO catalog_items (item_id, display_name, item_class, catalog_version) VALUES ($1, $2, $3, $4)"
                " ON CONFLICT (item_id) DO UPDATE SET display_name = excluded.display_name,"
                " item_class = excluded.item_class, catalog_version = excluded.catalog_version",
                {item.ItemId, item.DisplayName, item.ItemClass, item.CatalogVersion});
            if (item.Consumable) {
                tx.Exec("INSERT INTO consumable_items (item_id) VALUES ($1) ON CONFLICT (item_id) DO NOTHING", {item.ItemId});
            } else {
                tx.Exec("DELETE FROM consumable_items WHERE item_id = $1", {item.ItemId});
            }
        });
    }

    std::optional<CatalogItem> GetCatalogItem(const std::string& itemId) override {
        std::optional<CatalogItem> item;
        db_->Transact([&](SqlTx& tx) {
            auto r = tx.Exec(
                "SELECT c.item_id, c.display_name, c.item_class, c.catalog_version, k.item_id FROM catalog_items c"
                " LEFT JOIN consumable_items k ON k.item_id = c.item_id WHERE c.item_id = $1",
                {itemId});
            if (!r.Rows.empty()) {
                const auto& row = r.Rows[0];
                item = CatalogItem{row.Text(0), row.Text(1), row.Text(2), row.Text(3), !row.IsNull(4)};
            }
        });
        return item;
    }

    void ReplaceStore(const std::string& storeId, const std::vector<StorePrice>& prices) override {
        db_->Transact([&](SqlTx& tx) {
            tx.Exec("DELETE FROM store_items WHERE store_id = $1", {storeId});
            std::int64_t position = 0;
            for (const auto& p : prices) {
                tx.Exec("INSERT INTO store_items (store_id, item_id, currency, price, position) VALUES ($1, $2, $3, $4, $5)",
                        {storeId, p.ItemId, p.Currency, p.Price, position++});
            }
        });
    }

    std::vector<StorePrice> GetStore(const std::string& storeId) override {
        std::vector<StorePrice> out;
        db_->Transact([&](SqlTx& tx) {
            out.clear();
            auto r = tx.Exec("SELECT item_id, currency, price FROM store_items WHERE store_id = $1 ORDER BY position",
                             {storeId});
            for (const auto& row : r.Rows) out.push_back({row.Text(0), row.Text(1), row.Int(2)});
        });
        return out;
    }

    PurchaseOutcome Purchase(const PurchaseRequestRow& q) override {
        PurchaseOutcome outcome;
        db_->Transact([&](SqlTx& tx) {
            outcome = {};
            auto offers = tx.Exec(
                "SELECT s.currency, s.price, c.display_name, c.item_class, c.catalog_version FROM store_items s"
                " JOIN catalog_items c ON c.item_id = s.item_id WHERE s.store_id = $1 AND s.item_id = $2",
                {q.StoreId, q.ItemId});
            const SqlRow* offer = nullptr;
            for (const auto& row : offers.Rows) {
                if (row.Text(0) == q.Currency) offer = &row;
            }
            if (offers.Rows.empty()) {
                outcome.Status = PurchaseStatus::ItemNotInStore;
                return;
            }
            if (!offer) {
                outcome.Status = PurchaseStatus::WrongCurrency;
                return;
            }
            if (offer->Int(1) != q.Price) {
                outcome.Status = PurchaseStatus::WrongPrice;
                return;
            }
            // Locking the account row first makes two purchases of one item by one account take turns,
            // so the second sees the first's inventory row.
            tx.Exec(std::string("SELECT id FROM accounts WHERE id = $1") + db_->LockRowSuffix(), {q.AccountId});
            auto owned = tx.Exec(
                "SELECT 1 FROM inventory i WHERE i.account_id = $1 AND i.item_id = $2"
                " AND NOT EXISTS (SELECT 1 FROM consumable_items k WHERE k.item_id = i.item_id) LIMIT 1",
                {q.AccountId, q.ItemId});
            if (!owned.Rows.empty()) {
                outcome.Status = PurchaseStatus::AlreadyOwned;
                return;
            }
            // The conditional update is the whole double-spend guard: it cannot go below zero.
            if (q.Price > 0) {
                auto paid = tx.Exec(
                    "UPDATE balances SET amount = amount - $3 WHERE account_id = $1 AND currency = $2 AND amount >= $3",
                    {q.AccountId, q.Currency, q.Price});
                if (paid.Affected == 0) {
                    outcome.Status = PurchaseStatus::InsufficientFunds;
                    return;
                }
            }
            InventoryRow item{q.InstanceId, q.ItemId,   offer->Text(2), offer->Text(3),
                              offer->Text(4), q.Currency, q.Price,        q.Now};
            tx.Exec(
                "INSERT INTO inventory (instance_id, account_id, item_id, display_name, item_class, catalog_version,"
                " unit_currency, unit_price, purchased_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                {item.InstanceId, q.AccountId, item.ItemId, item.DisplayName, item.ItemClass, item.CatalogVersion,
                 item.UnitCurrency, item.UnitPrice, item.PurchasedAt});
            auto balance =
                tx.Exec("SELECT amount FROM balances WHERE account_id = $1 AND currency = $2", {q.AccountId, q.Currency});
            outcome.Balance = balance.Rows.empty() ? 0 : balance.Rows[0].Int(0);
            outcome.Item = std::move(item);
        });
        return outcome;
    }

    bool AddEvents(const EventBatchRow& b) override {
        bool stored = false;
        db_->Transact([&](SqlTx& tx) {
            stored = false;
            tx.Exec(std::string("SELECT id FROM accounts WHERE id = $1") + db_->LockRowSuffix(), {b.AccountId});
            auto recent = tx.Exec("SELECT COUNT(*) FROM events WHERE account_id = $1 AND received_at > $2",
                                  {b.AccountId, b.Now - b.WindowSeconds});
            std::int64_t count = recent.Rows.empty() ? 0 : recent.Rows[0].Int(0);
            if (count + static_cast<std::int64_t>(b.Events.size()) > b.MaxPerWindow) return;
            for (const auto& e : b.Events) {
                tx.Exec("INSERT INTO events (account_id, session_key, name, parameters, event_time, received_at)"
                        " VALUES ($1, $2, $3, $4, $5, $6)",
                        {b.AccountId, b.SessionKey, e.Name, e.Parameters, e.Time, b.Now});
            }
            stored = true;
        });
        return stored;
    }

    std::vector<EventCount> CountEvents() override {
        std::vector<EventCount> out;
        db_->Transact([&](SqlTx& tx) {
            out.clear();
            auto r = tx.Exec(
                "SELECT event_time / 86400 AS day, name, COUNT(*) FROM events GROUP BY event_time / 86400, name"
                " ORDER BY day, name");
            for (const auto& row : r.Rows) out.push_back({row.Int(0), row.Text(1), row.Int(2)});
        });
        return out;
    }

    SettlementOutcome Settle(const SettlementRequestRow& q) override {
        SettlementOutcome outcome;
        db_->Transact([&](SqlTx& tx) {
            outcome = {};
            // Locking the account serialises its settlements, so the window count below is exact.
            auto account = tx.Exec(
                std::string("SELECT total_exp, created_at, last_settled_at FROM accounts WHERE id = $1") +
                    db_->LockRowSuffix(),
                {q.AccountId});
            if (account.Rows.empty()) {
                outcome.Status = SettlementStatus::NoAccount;
                return;
            }
            SettlementContext context{account.Rows[0].Int(0), account.Rows[0].Int(1), account.Rows[0].Int(2)};
            outcome.OriginalExp = outcome.NewExp = context.TotalExp;
            if (!tx.Exec("SELECT 1 FROM settlements WHERE token = $1", {q.Token}).Rows.empty()) {
                outcome.Status = SettlementStatus::AlreadySettled;
                return;
            }
            auto recent = tx.Exec("SELECT COUNT(*) FROM settlements WHERE account_id = $1 AND settled_at > $2",
                                  {q.AccountId, q.Now - q.WindowSeconds});
            if (recent.Rows[0].Int(0) >= q.MaxPerWindow) {
                outcome.Status = SettlementStatus::TooMany;
                return;
            }
            SettlementGrant grant = q.Compute(context);
            auto inserted = tx.Exec(
                "INSERT INTO settlements (token, account_id, settled_at, exp, credits) VALUES ($1, $2, $3, $4, $5)"
                " ON CONFLICT (token) DO NOTHING",
                {q.Token, q.AccountId, q.Now, grant.Exp, grant.Credits});
            if (inserted.Affected == 0) {
                outcome.Status = SettlementStatus::AlreadySettled;
                return;
            }
            tx.Exec("UPDATE accounts SET total_exp = total_exp + $2, last_settled_at = $3 WHERE id = $1",
                    {q.AccountId, grant.Exp, q.Now});
            if (grant.Credits != 0) tx.Exec(addBalance, {q.AccountId, q.Currency, grant.Credits});
            outcome.NewExp = context.TotalExp + grant.Exp;
            outcome.Grant = grant;
        });
        return outcome;
    }

    void SetSetting(const std::string& key, const std::string& value) override {
        db_->Transact([&](SqlTx& tx) {
            tx.Exec("INSERT INTO settings (setting_key, setting_value) VALUES ($1, $2)"
                    " ON CONFLICT (setting_key) DO UPDATE SET setting_value = excluded.setting_value",
                    {key, value});
        });
    }

    std::optional<std::string> GetSetting(const std::string& key) override {
        std::optional<std::string> value;
        db_->Transact([&](SqlTx& tx) {
            auto r = tx.Exec("SELECT setting_value FROM settings WHERE setting_key = $1", {key});
            if (!r.Rows.empty()) value = r.Rows[0].Text(0);
        });
        return value;
    }

    void ReplaceNews(const std::vector<NewsRow>& news) override {
        db_->Transact([&](SqlTx& tx) {
            tx.Exec("DELETE FROM news");
            std::int64_t position = 0;
            for (const auto& n : news) {
                tx.Exec("INSERT INTO news (news_id, published_at, title, body, position) VALUES ($1, $2, $3, $4, $5)",
                        {n.NewsId, n.PublishedAt, n.Title, n.Body, position++});
            }
        });
    }

    std::vector<NewsRow> GetNews(std::size_t count) override {
        std::vector<NewsRow> out;
        db_->Transact([&](SqlTx& tx) {
            out.clear();
            auto r = tx.Exec("SELECT news_id, published_at, title, body FROM news ORDER BY position LIMIT $1",
                             {static_cast<std::int64_t>(count)});
            for (const auto& row : r.Rows) out.push_back({row.Text(0), row.Int(1), row.Text(2), row.Text(3)});
        });
        return out;
    }

private:
    static std::optional<AccountRecord> ReadAccount(SqlTx& tx, const std::string& accountId) {
        auto r = tx.Exec(
            "SELECT id, created_at, display_name, google_id, google_email, total_exp, last_settled_at"
            " FROM accounts WHERE id = $1",
            {accountId});
        if (r.Rows.empty()) return std::nullopt;
        const auto& row = r.Rows[0];
        AccountRecord a;
        a.Id = row.Text(0);
        a.CreatedAt = row.Int(1);
        a.DisplayName = row.Text(2);
        if (!row.IsNull(3)) a.GoogleId = row.Text(3);
        a.GoogleEmail = row.Text(4);
        a.TotalExp = row.Int(5);
        a.LastSettledAt = row.Int(6);
        return a;
    }

    static std::map<std::string, UserDataRow> ReadUserData(SqlTx& tx, const std::string& accountId) {
        std::map<std::string, UserDataRow> out;
        auto r = tx.Exec("SELECT data_key, data_value, updated_at FROM user_data WHERE account_id = $1", {accountId});
        for (const auto& row : r.Rows) out[row.Text(0)] = {row.Text(1), row.Int(2)};
        return out;
    }

    static std::map<std::string, std::int64_t> ReadBalances(SqlTx& tx, const std::string& accountId) {
        std::map<std::string, std::int64_t> out;
        auto r = tx.Exec("SELECT currency, amount FROM balances WHERE account_id = $1", {accountId});
        for (const auto& row : r.Rows) out[row.Text(0)] = row.Int(1);
        return out;
    }

    static std::vector<InventoryRow> ReadInventoryRows(SqlTx& tx, const std::string& accountId) {
        std::vector<InventoryRow> out;
        auto r = tx.Exec(
            "SELECT instance_id, item_id, display_name, item_class, catalog_version, unit_currency, unit_price,"
            " purchased_at FROM inventory WHERE account_id = $1 ORDER BY purchased_at, instance_id",
            {accountId});
        for (const auto& row : r.Rows) {
            out.push_back({row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Text(5), row.Int(6),
                           row.Int(7)});
        }
        return out;
    }

    std::unique_ptr<SqlDriver> db_;
};

}  // namespace

std::unique_ptr<Storage> OpenStorage(const std::string& url) {
    std::unique_ptr<SqlDriver> driver;
    if (url.rfind("sqlite:", 0) == 0) {
        std::string path = url.substr(7);
        if (path.empty()) throw StorageError("sqlite: needs a file path");
        driver = OpenSqliteDriver(path);
    } else if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        driver = OpenPostgresDriver(url);
    } else {
        throw StorageError("unknown database address (use sqlite:FILE or postgresql://...)");
    }
    auto storage = std::make_unique<SqlStorage>(std::move(driver));
    storage->Migrate();
    return storage;
}

}  // namespace Korvane::Backend
