/*
 * Keeps accounts, sessions, balances, the catalog, purchases, settlements, events and settings in
 * SQL tables that either driver can serve. SqlStorage opens a transaction through its driver and
 * passes the caller a SqlStorageTx, whose methods run their statements inside it, so several calls
 * in one callback commit or roll back together. Methods that check something and then write depend
 * on the account row lock, on conditional statements or on unique keys to stay right under
 * concurrency. OpenStorage picks the driver from the address and creates the tables before handing
 * the storage out.
 */
#include <algorithm>

#include "backend/Crypto.h"
#include "backend/storage/SqlDriver.h"
#include "backend/storage/Storage.h"

namespace Korvane::Backend {

// Returns a reference, so NULL needs a string that outlives the call, hence the static one.
// Otherwise the reference points into the row and lasts as long as the row does. An index past the
// last column throws std::out_of_range.
const std::string& SqlRow::Text(std::size_t i) const {
    static const std::string empty;
    const auto& c = Columns.at(i);
    return c ? *c : empty;
}

// Both drivers deliver numbers as text. NULL and an empty string give 0, while text that does not
// start with a number makes std::stoll throw.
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
    "CREATE TABLE IF NOT EXISTS match_tickets (account_id TEXT PRIMARY KEY REFERENCES accounts(id),"
    " ticket TEXT NOT NULL, opened_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS consumable_items (item_id TEXT PRIMARY KEY REFERENCES catalog_items(item_id))",
    "CREATE TABLE IF NOT EXISTS events (account_id TEXT NOT NULL REFERENCES accounts(id), session_key TEXT NOT NULL,"
    " name TEXT NOT NULL, parameters TEXT NOT NULL, event_time BIGINT NOT NULL, received_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS events_by_account ON events(account_id, received_at)",
    "CREATE INDEX IF NOT EXISTS events_by_time ON events(event_time)",
};

// Set once every device id in device_links is stored as its keyed hash.
constexpr const char* deviceIdsHashedSetting = "device_ids_hashed";

// Adds to a balance, creating the row when the account has none in that currency. With 100 stored,
// a grant of 50 leaves 150; with no row it stores 50. In the update, balances.amount is the stored
// value and excluded.amount the one just offered.
constexpr const char* addBalance =
    "INSERT INTO balances (account_id, currency, amount) VALUES ($1, $2, $3)"
    " ON CONFLICT (account_id, currency) DO UPDATE SET amount = balances.amount + excluded.amount";

// The records over one open SQL transaction.
class SqlStorageTx final : public StorageTx {
public:
    // Holds references only: tx must outlive this object, and lockRow is expected to be a string
    // that stays valid, such as a literal.
    SqlStorageTx(SqlTx& tx, const char* lockRow) : tx_(tx), lockRow_(lockRow) {}

    // Finds the account linked to a device or, when create is set, makes one. An unknown device
    // with create unset comes back with no AccountId and Created false. Created is true just for
    // the call that made the account, so a sign-in that lost the race reports the winner's account
    // as an existing one.
    DeviceSignIn SignInDevice(const std::string& deviceKey, bool create, std::int64_t now,
                              const std::map<std::string, std::int64_t>& startingBalances) override {
        DeviceSignIn result;
        if (auto linked = LinkedAccount(deviceKey)) {
            result.AccountId = linked;
            return result;
        }
        if (!create) return result;
        std::string id = Crypto::RandomHex(8);
        // The account goes in before its link because device_links references accounts.
        tx_.Exec("INSERT INTO accounts (id, created_at) VALUES ($1, $2)", {id, now});
        // The primary key on device_id decides between simultaneous sign-ins. PostgreSQL makes the
        // second insert wait for the first transaction; if that one commits, this insert changes
        // no row and Affected is 0.
        auto linked = tx_.Exec(
            "INSERT INTO device_links (device_id, account_id) VALUES ($1, $2) ON CONFLICT DO NOTHING", {deviceKey, id});
        if (linked.Affected == 0) {
            // A concurrent sign-in of the same device won: use its account and drop ours.
            tx_.Exec("DELETE FROM accounts WHERE id = $1", {id});
            result.AccountId = LinkedAccount(deviceKey);
            if (!result.AccountId) throw StorageError("device sign-in raced with a transaction that did not commit");
            return result;
        }
        // Granted only once the link is won. The losing branch above can then delete its account
        // without balance rows still referring to it.
        for (const auto& [currency, amount] : startingBalances) tx_.Exec(addBalance, {id, currency, amount});
        result.AccountId = id;
        result.Created = true;
        return result;
    }

    std::optional<std::string> FindGoogleAccount(const std::string& googleId) override {
        auto r = tx_.Exec("SELECT id FROM accounts WHERE google_id = $1", {googleId});
        if (r.Rows.empty()) return std::nullopt;
        return r.Rows[0].Text(0);
    }

    // Links a Google id to an account that has none. Repeating the same link is harmless and
    // reports AlreadyLinkedHere, without updating the stored email. A different id already on the
    // account is kept and the call refused.
    LinkStatus LinkGoogle(const std::string& accountId, const std::string& googleId,
                          const std::string& email) override {
        // The row lock makes two link attempts on one account take turns, so the second sees the
        // id the first one stored.
        auto me = tx_.Exec(std::string("SELECT google_id FROM accounts WHERE id = $1") + lockRow_, {accountId});
        if (me.Rows.empty()) return LinkStatus::NoAccount;
        if (!me.Rows[0].IsNull(0)) {
            return me.Rows[0].Text(0) == googleId ? LinkStatus::AlreadyLinkedHere : LinkStatus::AccountHasOtherGoogle;
        }
        // Gives a clear status when another account already holds the id. Two accounts claiming it
        // at the same moment can both get past this query; the UNIQUE constraint on google_id then
        // makes the later UPDATE fail.
        if (!tx_.Exec("SELECT id FROM accounts WHERE google_id = $1", {googleId}).Rows.empty()) {
            return LinkStatus::GoogleClaimedByOther;
        }
        tx_.Exec("UPDATE accounts SET google_id = $2, google_email = $3 WHERE id = $1", {accountId, googleId, email});
        return LinkStatus::Linked;
    }

    std::optional<AccountRecord> GetAccount(const std::string& accountId) override {
        auto r = tx_.Exec(
            "SELECT id, created_at, display_name, google_id, google_email, total_exp, last_settled_at"
            " FROM accounts WHERE id = $1",
            {accountId});
        if (r.Rows.empty()) return std::nullopt;
        const auto& row = r.Rows[0];
        AccountRecord a;
        a.Id = row.Text(0);
        a.CreatedAt = row.Int(1);
        a.DisplayName = row.Text(2);
        // GoogleId stays unset for an account with no link, so callers can tell that from an empty
        // string.
        if (!row.IsNull(3)) a.GoogleId = row.Text(3);
        a.GoogleEmail = row.Text(4);
        a.TotalExp = row.Int(5);
        a.LastSettledAt = row.Int(6);
        return a;
    }

    // Checks the account first, so an unknown id gives nullopt instead of a snapshot with empty
    // lists.
    std::optional<AccountSnapshot> GetSnapshot(const std::string& accountId) override {
        auto account = GetAccount(accountId);
        if (!account) return std::nullopt;
        AccountSnapshot s;
        s.Account = std::move(*account);
        s.UserData = GetUserData(accountId);
        s.Balances = GetBalances(accountId);
        s.Inventory = GetInventory(accountId);
        return s;
    }

    // An unknown account id matches no row and passes silently.
    void SetDisplayName(const std::string& accountId, const std::string& name) override {
        tx_.Exec("UPDATE accounts SET display_name = $2 WHERE id = $1", {accountId, name});
    }

    // Writes all the given entries or, when the account would end up with more than maxKeys keys,
    // none of them. Keys that are stored but absent from data are left as they are.
    bool SetUserData(const std::string& accountId, const std::map<std::string, std::string>& data, std::int64_t now,
                     std::size_t maxKeys) override {
        // Counted before writing, so a refusal leaves nothing behind in a transaction that goes on.
        std::size_t keys = 0;
        auto existing = tx_.Exec("SELECT data_key FROM user_data WHERE account_id = $1", {accountId});
        for (const auto& row : existing.Rows) {
            // Counts just the stored keys that data does not overwrite, so no key is counted
            // twice. With a, b and c stored and c and d coming in, keys is 2 and the total is 2 +
            // 2 = 4.
            if (!data.count(row.Text(0))) ++keys;
        }
        if (keys + data.size() > maxKeys) return false;
        for (const auto& [key, value] : data) {
            tx_.Exec(
                "INSERT INTO user_data (account_id, data_key, data_value, updated_at) VALUES ($1, $2, $3, $4)"
                " ON CONFLICT (account_id, data_key) DO UPDATE SET data_value = excluded.data_value,"
                " updated_at = excluded.updated_at",
                {accountId, key, value, now});
        }
        return true;
    }

    std::map<std::string, UserDataRow> GetUserData(const std::string& accountId) override {
        std::map<std::string, UserDataRow> out;
        auto r = tx_.Exec("SELECT data_key, data_value, updated_at FROM user_data WHERE account_id = $1", {accountId});
        for (const auto& row : r.Rows) out[row.Text(0)] = {row.Text(1), row.Int(2)};
        return out;
    }

    std::map<std::string, std::int64_t> GetBalances(const std::string& accountId) override {
        std::map<std::string, std::int64_t> out;
        auto r = tx_.Exec("SELECT currency, amount FROM balances WHERE account_id = $1", {accountId});
        for (const auto& row : r.Rows) out[row.Text(0)] = row.Int(1);
        return out;
    }

    // Oldest purchase first. The instance_id breaks ties between items bought in the same second,
    // which keeps the order stable from one call to the next.
    std::vector<InventoryRow> GetInventory(const std::string& accountId) override {
        std::vector<InventoryRow> out;
        auto r = tx_.Exec(
            "SELECT instance_id, item_id, display_name, item_class, catalog_version, unit_currency, unit_price,"
            " purchased_at FROM inventory WHERE account_id = $1 ORDER BY purchased_at, instance_id",
            {accountId});
        for (const auto& row : r.Rows) {
            out.push_back({row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Text(5), row.Int(6),
                           row.Int(7)});
        }
        return out;
    }

    void GrantCurrency(const std::string& accountId, const std::string& currency, std::int64_t amount) override {
        tx_.Exec(addBalance, {accountId, currency, amount});
    }

    void CreateSession(const std::string& tokenHash, const std::string& accountId, std::int64_t expiresAt) override {
        tx_.Exec("INSERT INTO sessions (token_hash, account_id, expires_at) VALUES ($1, $2, $3)",
                 {tokenHash, accountId, expiresAt});
    }

    // A session ends at the very second of expires_at: with 1000 stored it is found at 999 and no
    // longer at 1000. DeleteExpiredSessions uses the exact opposite condition, so it never removes
    // a session this would still return.
    std::optional<std::string> FindSession(const std::string& tokenHash, std::int64_t now) override {
        auto r = tx_.Exec("SELECT account_id FROM sessions WHERE token_hash = $1 AND expires_at > $2", {tokenHash, now});
        if (r.Rows.empty()) return std::nullopt;
        return r.Rows[0].Text(0);
    }

    void DeleteExpiredSessions(std::int64_t now) override {
        tx_.Exec("DELETE FROM sessions WHERE expires_at <= $1", {now});
    }

    // Inserts or updates the item, then brings its consumable mark into line.
    void UpsertCatalogItem(const CatalogItem& item) override {
        tx_.Exec(
            "INSERT INTO catalog_items (item_id, display_name, item_class, catalog_version) VALUES ($1, $2, $3, $4)"
            " ON CONFLICT (item_id) DO UPDATE SET display_name = excluded.display_name,"
            " item_class = excluded.item_class, catalog_version = excluded.catalog_version",
            {item.ItemId, item.DisplayName, item.ItemClass, item.CatalogVersion});
        // The mark is a row in a separate table whose presence means true, so clearing it takes a
        // DELETE. The catalog row has to be written first because consumable_items references it.
        if (item.Consumable) {
            tx_.Exec("INSERT INTO consumable_items (item_id) VALUES ($1) ON CONFLICT (item_id) DO NOTHING", {item.ItemId});
        } else {
            tx_.Exec("DELETE FROM consumable_items WHERE item_id = $1", {item.ItemId});
        }
    }

    // The LEFT JOIN keeps items without a consumable row and gives NULL in the fifth column for
    // them, which is how Consumable becomes false.
    std::optional<CatalogItem> GetCatalogItem(const std::string& itemId) override {
        auto r = tx_.Exec(
            "SELECT c.item_id, c.display_name, c.item_class, c.catalog_version, k.item_id FROM catalog_items c"
            " LEFT JOIN consumable_items k ON k.item_id = c.item_id WHERE c.item_id = $1",
            {itemId});
        if (r.Rows.empty()) return std::nullopt;
        const auto& row = r.Rows[0];
        return CatalogItem{row.Text(0), row.Text(1), row.Text(2), row.Text(3), !row.IsNull(4)};
    }

    // Swaps the whole offer list of one store; an empty list leaves the store empty. An item
    // missing from the catalog, or the same item and currency listed twice, breaks a key
    // constraint, and the exception undoes the DELETE along with the rest of the transaction.
    void ReplaceStore(const std::string& storeId, const std::vector<StorePrice>& prices) override {
        tx_.Exec("DELETE FROM store_items WHERE store_id = $1", {storeId});
        // Numbers the offers 0, 1, 2 and so on in the order given, which GetStore sorts by.
        std::int64_t position = 0;
        for (const auto& p : prices) {
            tx_.Exec("INSERT INTO store_items (store_id, item_id, currency, price, position) VALUES ($1, $2, $3, $4, $5)",
                     {storeId, p.ItemId, p.Currency, p.Price, position++});
        }
    }

    std::vector<StorePrice> GetStore(const std::string& storeId) override {
        std::vector<StorePrice> out;
        auto r = tx_.Exec("SELECT item_id, currency, price FROM store_items WHERE store_id = $1 ORDER BY position",
                          {storeId});
        for (const auto& row : r.Rows) out.push_back({row.Text(0), row.Text(1), row.Int(2)});
        return out;
    }

    // Checks the offer, then ownership, then funds, and writes nothing until these pass; the
    // payment itself is the funds check. Refusals are returned as a status rather than thrown, so
    // the surrounding transaction goes on and can still commit.
    PurchaseOutcome Purchase(const PurchaseRequestRow& q) override {
        PurchaseOutcome outcome;
        // Fetches the item's offers in every currency, so that an item missing from the store can
        // be told apart from one sold in another currency.
        auto offers = tx_.Exec(
            "SELECT s.currency, s.price, c.display_name, c.item_class, c.catalog_version FROM store_items s"
            " JOIN catalog_items c ON c.item_id = s.item_id WHERE s.store_id = $1 AND s.item_id = $2",
            {q.StoreId, q.ItemId});
        // Points into offers.Rows, so offers must stay alive and unchanged until the inventory row
        // is built. The store_items primary key allows at most one offer per currency.
        const SqlRow* offer = nullptr;
        for (const auto& row : offers.Rows) {
            if (row.Text(0) == q.Currency) offer = &row;
        }
        if (offers.Rows.empty()) {
            outcome.Status = PurchaseStatus::ItemNotInStore;
            return outcome;
        }
        if (!offer) {
            outcome.Status = PurchaseStatus::WrongCurrency;
            return outcome;
        }
        // The price in the request must equal the stored one. If the store changed after the buyer
        // saw it, the purchase is refused instead of charging another amount.
        if (offer->Int(1) != q.Price) {
            outcome.Status = PurchaseStatus::WrongPrice;
            return outcome;
        }
        // Locking the account row first makes two purchases by one account take turns, so the second
        // sees the first's inventory row.
        tx_.Exec(std::string("SELECT id FROM accounts WHERE id = $1") + lockRow_, {q.AccountId});
        // An item counts as owned only if it is not marked consumable, so consumables can be
        // bought again and again. The mark is read as it stands now, not as it was when the item
        // was bought.
        auto owned = tx_.Exec(
            "SELECT 1 FROM inventory i WHERE i.account_id = $1 AND i.item_id = $2"
            " AND NOT EXISTS (SELECT 1 FROM consumable_items k WHERE k.item_id = i.item_id) LIMIT 1",
            {q.AccountId, q.ItemId});
        if (!owned.Rows.empty()) {
            outcome.Status = PurchaseStatus::AlreadyOwned;
            return outcome;
        }
        // The conditional update is the whole double-spend guard: it cannot go below zero.
        if (q.Price > 0) {
            auto paid = tx_.Exec(
                "UPDATE balances SET amount = amount - $3 WHERE account_id = $1 AND currency = $2 AND amount >= $3",
                {q.AccountId, q.Currency, q.Price});
            // No row changed means that the balance is below the price or that the account has no
            // balance in this currency. With 80 stored and a price of 100, amount >= $3 fails and
            // nothing is deducted.
            if (paid.Affected == 0) {
                outcome.Status = PurchaseStatus::InsufficientFunds;
                return outcome;
            }
        }
        // Name, class, version and price are copied into the inventory, so later changes to the
        // catalog or the store do not alter what was bought.
        InventoryRow item{q.InstanceId, q.ItemId, offer->Text(2), offer->Text(3), offer->Text(4), q.Currency, q.Price, q.Now};
        tx_.Exec(
            "INSERT INTO inventory (instance_id, account_id, item_id, display_name, item_class, catalog_version,"
            " unit_currency, unit_price, purchased_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
            {item.InstanceId, q.AccountId, item.ItemId, item.DisplayName, item.ItemClass, item.CatalogVersion,
             item.UnitCurrency, item.UnitPrice, item.PurchasedAt});
        // Read back after the payment, so the caller gets the balance as this transaction leaves
        // it. A missing row, possible after a free purchase, is reported as 0.
        auto balance =
            tx_.Exec("SELECT amount FROM balances WHERE account_id = $1 AND currency = $2", {q.AccountId, q.Currency});
        outcome.Balance = balance.Rows.empty() ? 0 : balance.Rows[0].Int(0);
        outcome.Item = std::move(item);
        return outcome;
    }

    // Stores the whole batch or none of it, depending on how many events the account sent within
    // the window.
    bool AddEvents(const EventBatchRow& b) override {
        // Makes batches of one account take turns; without the lock two of them could read the
        // same count and together go over the limit.
        tx_.Exec(std::string("SELECT id FROM accounts WHERE id = $1") + lockRow_, {b.AccountId});
        // Counts by received_at, which is set from Now, and not by the time each event carries, so
        // event times have no effect on the limit.
        auto recent = tx_.Exec("SELECT COUNT(*) FROM events WHERE account_id = $1 AND received_at > $2",
                               {b.AccountId, b.Now - b.WindowSeconds});
        const std::int64_t count = recent.Rows.empty() ? 0 : recent.Rows[0].Int(0);
        // The batch counts in full. With a limit of 100 and 95 recent events, a batch of 5 is
        // stored and one of 6 is refused.
        if (count + static_cast<std::int64_t>(b.Events.size()) > b.MaxPerWindow) return false;
        for (const auto& e : b.Events) {
            tx_.Exec("INSERT INTO events (account_id, session_key, name, parameters, event_time, received_at)"
                     " VALUES ($1, $2, $3, $4, $5, $6)",
                     {b.AccountId, b.SessionKey, e.Name, e.Parameters, e.Time, b.Now});
        }
        return true;
    }

    std::vector<EventCount> CountEvents() override {
        std::vector<EventCount> out;
        // Integer division turns a time in seconds into a day number counted in UTC: 172799 /
        // 86400 is 1 and 172800 / 86400 is 2.
        auto r = tx_.Exec(
            "SELECT event_time / 86400 AS day, name, COUNT(*) FROM events GROUP BY event_time / 86400, name"
            " ORDER BY day, name");
        for (const auto& row : r.Rows) out.push_back({row.Int(0), row.Text(1), row.Int(2)});
        return out;
    }

    // An account has at most one ticket, as account_id is the primary key. Opening another
    // replaces the old one and restarts its age, which Settle measures.
    void OpenMatchTicket(const std::string& accountId, const MatchTicketRow& ticket) override {
        tx_.Exec(
            "INSERT INTO match_tickets (account_id, ticket, opened_at) VALUES ($1, $2, $3)"
            " ON CONFLICT (account_id) DO UPDATE SET ticket = excluded.ticket, opened_at = excluded.opened_at",
            {accountId, ticket.Ticket, ticket.OpenedAt});
    }

    std::optional<MatchTicketRow> GetMatchTicket(const std::string& accountId) override {
        auto r = tx_.Exec("SELECT ticket, opened_at FROM match_tickets WHERE account_id = $1", {accountId});
        if (r.Rows.empty()) return std::nullopt;
        return MatchTicketRow{r.Rows[0].Text(0), r.Rows[0].Int(1)};
    }

    // Pays out one settlement: checks the token, the ticket and the rate limit, lets q.Compute
    // decide the grant, then records it and uses up the ticket. The refusals return before
    // anything is written. Compute runs inside the transaction and may be called again if the
    // driver reruns it after a conflict.
    SettlementOutcome Settle(const SettlementRequestRow& q) override {
        SettlementOutcome outcome;
        // Locking the account serialises its settlements, so the window count below is exact.
        auto account = tx_.Exec(
            std::string("SELECT total_exp, created_at, last_settled_at FROM accounts WHERE id = $1") + lockRow_,
            {q.AccountId});
        if (account.Rows.empty()) {
            outcome.Status = SettlementStatus::NoAccount;
            return outcome;
        }
        SettlementContext context{account.Rows[0].Int(0), account.Rows[0].Int(1), account.Rows[0].Int(2)};
        // Set before the checks, so a refusal on an existing account still reports its current
        // total as both the old and the new value.
        outcome.OriginalExp = outcome.NewExp = context.TotalExp;
        // Must come before the ticket check. The first settlement deletes the ticket, so a
        // repeated request would otherwise be told NoTicket instead of AlreadySettled.
        if (!tx_.Exec("SELECT 1 FROM settlements WHERE token = $1", {q.Token}).Rows.empty()) {
            outcome.Status = SettlementStatus::AlreadySettled;
            return outcome;
        }
        auto ticket = GetMatchTicket(q.AccountId);
        if (!ticket) {
            outcome.Status = SettlementStatus::NoTicket;
            return outcome;
        }
        // The claimed duration may exceed the ticket's age by no more than the grace. With a
        // ticket opened at 1000, now 1500 and a grace of 30, a claim of 530 seconds passes and one
        // of 531 is refused.
        if (q.Now - ticket->OpenedAt + q.TicketGraceSeconds < q.ClaimedSeconds) {
            outcome.Status = SettlementStatus::TicketTooYoung;
            return outcome;
        }
        context.TicketOpenedAt = ticket->OpenedAt;
        // Summed before this settlement is inserted, so Compute sees earlier earnings only.
        auto earned = EarnedSince(q.AccountId, q.EarnedSince);
        context.EarnedExp = earned.Exp;
        context.EarnedCredits = earned.Credits;
        auto recent = tx_.Exec("SELECT COUNT(*) FROM settlements WHERE account_id = $1 AND settled_at > $2",
                               {q.AccountId, q.Now - q.WindowSeconds});
        // Reaching the limit is already too many: with MaxPerWindow at 10, ten recent settlements
        // block the eleventh. COUNT(*) yields one row even when nothing matches, so Rows[0]
        // exists.
        if (recent.Rows[0].Int(0) >= q.MaxPerWindow) {
            outcome.Status = SettlementStatus::TooMany;
            return outcome;
        }
        SettlementGrant grant = q.Compute(context);
        auto inserted = tx_.Exec(
            "INSERT INTO settlements (token, account_id, settled_at, exp, credits) VALUES ($1, $2, $3, $4, $5)"
            " ON CONFLICT (token) DO NOTHING",
            {q.Token, q.AccountId, q.Now, grant.Exp, grant.Credits});
        // The account lock does not cover other accounts, so one of them may have stored the same
        // token since the check above. The primary key settles it, and returning here leaves the
        // ticket, the experience and the balance untouched.
        if (inserted.Affected == 0) {
            outcome.Status = SettlementStatus::AlreadySettled;
            return outcome;
        }
        // One ticket pays for one settlement; the next needs a new ticket.
        tx_.Exec("DELETE FROM match_tickets WHERE account_id = $1", {q.AccountId});
        tx_.Exec("UPDATE accounts SET total_exp = total_exp + $2, last_settled_at = $3 WHERE id = $1",
                 {q.AccountId, grant.Exp, q.Now});
        // Skipping zero avoids creating an empty balance row.
        if (grant.Credits != 0) tx_.Exec(addBalance, {q.AccountId, q.Currency, grant.Credits});
        outcome.NewExp = context.TotalExp + grant.Exp;
        outcome.Grant = grant;
        return outcome;
    }

    // Totals for settlements strictly later than since. SUM over no rows is NULL, which COALESCE
    // turns into 0, and an aggregate without GROUP BY yields exactly one row, so Rows[0] is there
    // for an account that has settled nothing.
    SettlementGrant EarnedSince(const std::string& accountId, std::int64_t since) override {
        auto r = tx_.Exec(
            "SELECT COALESCE(SUM(exp), 0), COALESCE(SUM(credits), 0) FROM settlements"
            " WHERE account_id = $1 AND settled_at > $2",
            {accountId, since});
        return {r.Rows[0].Int(0), r.Rows[0].Int(1)};
    }

    // Overwrites an existing value, unlike AddSetting, which keeps the first one.
    void SetSetting(const std::string& key, const std::string& value) override {
        tx_.Exec("INSERT INTO settings (setting_key, setting_value) VALUES ($1, $2)"
                 " ON CONFLICT (setting_key) DO UPDATE SET setting_value = excluded.setting_value",
                 {key, value});
    }

    std::optional<std::string> GetSetting(const std::string& key) override {
        auto r = tx_.Exec("SELECT setting_value FROM settings WHERE setting_key = $1", {key});
        if (r.Rows.empty()) return std::nullopt;
        return r.Rows[0].Text(0);
    }

    // Replaces all news. The order of the list, not published_at, decides what GetNews returns
    // first, so the caller has to sort it beforehand. A repeated NewsId breaks the primary key and
    // the exception undoes the replacement.
    void ReplaceNews(const std::vector<NewsRow>& news) override {
        tx_.Exec("DELETE FROM news");
        std::int64_t position = 0;
        for (const auto& n : news) {
            tx_.Exec("INSERT INTO news (news_id, published_at, title, body, position) VALUES ($1, $2, $3, $4, $5)",
                     {n.NewsId, n.PublishedAt, n.Title, n.Body, position++});
        }
    }

    std::vector<NewsRow> GetNews(std::size_t count) override {
        std::vector<NewsRow> out;
        auto r = tx_.Exec("SELECT news_id, published_at, title, body FROM news ORDER BY position LIMIT $1",
                          {static_cast<std::int64_t>(count)});
        for (const auto& row : r.Rows) out.push_back({row.Text(0), row.Int(1), row.Text(2), row.Text(3)});
        return out;
    }

    // Rewrites the device ids through hash once per database and returns how many it converted;
    // later calls return 0. The marker and the new rows commit together, so a failure in between
    // leaves neither, and a second run cannot hash ids that are already hashed.
    std::size_t HashDeviceIds(const std::function<std::string(const std::string&)>& hash) override {
        // Claiming the marker first makes a second service starting at the same time wait for this
        // transaction and then find the work done.
        if (!AddSetting(deviceIdsHashedSetting, "1")) return 0;
        auto rows = tx_.Exec("SELECT device_id, account_id FROM device_links");
        // All old rows go before the new ones are inserted, so a new id cannot collide with one
        // not yet converted. The links exist only in rows until the loop ends, protected by the
        // transaction.
        tx_.Exec("DELETE FROM device_links");
        for (const auto& row : rows.Rows) {
            tx_.Exec("INSERT INTO device_links (device_id, account_id) VALUES ($1, $2)", {hash(row.Text(0)), row.Text(1)});
        }
        return rows.Rows.size();
    }

    // Stores value if the key is unset and returns whatever is stored in the end. Services
    // starting together with different values all get the one committed first. It may insert, so
    // it belongs in Write.
    std::string SettingOr(const std::string& key, const std::string& value) override {
        AddSetting(key, value);
        return GetSetting(key).value_or(value);
    }

private:
    // False when the key was already set (by anyone, committed first).
    bool AddSetting(const std::string& key, const std::string& value) {
        // An existing key turns the insert into a no-op with Affected 0, so the test and the write
        // are a single step that two callers cannot both win.
        return tx_.Exec("INSERT INTO settings (setting_key, setting_value) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                        {key, value})
                   .Affected == 1;
    }

    std::optional<std::string> LinkedAccount(const std::string& deviceKey) {
        auto found = tx_.Exec("SELECT account_id FROM device_links WHERE device_id = $1", {deviceKey});
        if (found.Rows.empty()) return std::nullopt;
        return found.Rows[0].Text(0);
    }

    SqlTx& tx_;
    const char* lockRow_;
};

// Each Write or Read builds its own SqlStorageTx on the stack, so a callback must not keep a
// reference to it after returning.
class SqlStorage final : public Storage {
public:
    explicit SqlStorage(std::unique_ptr<SqlDriver> driver) : db_(std::move(driver)) {}

    // Runs at every start; IF NOT EXISTS makes repeats harmless. It also means that a changed
    // column in the schema does not reach a table that already exists. Tables are created in list
    // order, so one that is referenced has to come before those referring to it.
    void Migrate() override {
        db_->Transact([](SqlTx& tx) {
            for (const char* statement : schema) tx.Exec(statement);
        });
    }

    // Runs a trivial query through the driver, which tests the connection as well as the database.
    // Just StorageError counts as unhealthy; other exceptions pass through.
    bool Healthy() override {
        try {
            db_->Read([](SqlTx& tx) { tx.Exec("SELECT 1"); });
            return true;
        } catch (const StorageError&) {
            return false;
        }
    }

    // The driver may rerun the lambda after a conflict, so fn can be called more than once and
    // should not build on results left over from an earlier call.
    void Write(const std::function<void(StorageTx&)>& fn) override {
        db_->Transact([&](SqlTx& tx) {
            SqlStorageTx records(tx, db_->LockRowSuffix());
            fn(records);
        });
    }

    void Read(const std::function<void(StorageTx&)>& fn) override {
        db_->Read([&](SqlTx& tx) {
            // An empty suffix leaves the SELECTs without row locks, so reads do not queue behind
            // writers. Methods that count on the lock, such as Purchase, Settle and AddEvents,
            // therefore have to run under Write.
            SqlStorageTx records(tx, "");
            fn(records);
        });
    }

private:
    std::unique_ptr<SqlDriver> db_;
};

}  // namespace

// Chooses the driver by the prefix of the address and throws StorageError for an unknown one. The
// tables are in place when it returns, as a failing migration throws and no storage is handed out.
std::unique_ptr<Storage> OpenStorage(const std::string& url) {
    std::unique_ptr<SqlDriver> driver;
    if (url.rfind("sqlite:", 0) == 0) {
        // Skips the 7 characters of "sqlite:", so "sqlite:game.db" opens game.db.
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
