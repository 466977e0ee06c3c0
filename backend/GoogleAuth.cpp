/*
 * Exchanges a sign-in code for an ID token over HTTP and yields an identity once the token's
 * signature and claims pass. Verify does the exchange and hands the token to VerifyIdToken, which
 * splits it, finds the signing key by its id, checks the signature and only then reads the claims.
 * Public keys sit in a cache under a mutex, refilled from the key set address when an id is
 * missing. A refusal returns no identity and puts the cause in reason.
 */
#include "backend/GoogleAuth.h"

#include <httplib.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "backend/Crypto.h"
#include "backend/api/Validation.h"

namespace Korvane::Backend {

namespace {

using Json = nlohmann::json;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::shared_ptr<EVP_PKEY>;

struct Url {
    std::string Origin;  // scheme://host[:port]
    std::string Path;
};

std::optional<Url> SplitUrl(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    // The search starts past "://", so the slashes of the scheme are not taken for the start of
    // the path.
    auto slash = url.find('/', scheme + 3);
    if (slash == std::string::npos) return Url{url, "/"};
    return Url{url.substr(0, slash), url.substr(slash)};
}

std::unique_ptr<httplib::Client> ClientFor(const Url& url, int timeout) {
    auto client = std::make_unique<httplib::Client>(url.Origin);
    // Connecting, reading and writing each get the full timeout, so a whole exchange can outlast
    // the configured seconds.
    client->set_connection_timeout(timeout, 0);
    client->set_read_timeout(timeout, 0);
    client->set_write_timeout(timeout, 0);
    return client;
}

// Builds a public key from the Base64url modulus and exponent of a key set entry. The result is
// null when either is undecodable or empty, or when OpenSSL refuses them.
Pkey RsaKey(const std::string& n, const std::string& e) {
    auto nb = Crypto::Base64UrlDecode(n);
    auto eb = Crypto::Base64UrlDecode(e);
    if (!nb || !eb || nb->empty() || eb->empty()) return nullptr;
    // The bytes are read as a big-endian number: the common exponent "AQAB" decodes to 01 00 01,
    // which is 65537.
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(nb->data()), static_cast<int>(nb->size()), nullptr);
    BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(eb->data()), static_cast<int>(eb->size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = nullptr;
    // The chain stops at the first failure, leaving params null. The builder refers to the two
    // numbers until the parameters are made, so neither may be freed before that.
    if (bn && be && bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) == 1 &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) == 1 && (params = OSSL_PARAM_BLD_to_param(bld))) {
        ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        if (ctx && EVP_PKEY_fromdata_init(ctx) == 1) EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    }
    // Success and failure both pass through here; these free functions accept null, so partly
    // built state needs no branches.
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    return Pkey(key, PkeyFree{});
}

bool VerifyRs256(EVP_PKEY* key, const std::string& data, const std::string& signature) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // OpenSSL reports a valid signature only as 1; zero and negative results both count as a
    // failure. With an RSA key the default padding is PKCS #1 v1.5, the one RS256 prescribes.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

std::optional<Json> DecodeJsonPart(const std::string& part) {
    auto text = Crypto::Base64UrlDecode(part);
    if (!text) return std::nullopt;
    // With exceptions switched off, bad JSON comes back as a discarded value. Requiring an object
    // lets the callers look up members by name directly.
    auto j = Json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

}  // namespace

// The key set, fetched on first use and again when a token names a key id we do not know (at most
// once a minute, so forged key ids cannot make us hammer the key server).
struct GoogleAuth::Keys {
    // Guards the other fields and stays held during a fetch.
    std::mutex mutex;
    std::map<std::string, Pkey> byId;
    // The time of the last attempt, whether or not it succeeded.
    std::int64_t fetchedAt = 0;
    // Kept apart from fetchedAt so that the first fetch also happens when the clock reads less
    // than 60.
    bool everFetched = false;
};

GoogleAuth::GoogleAuth(GoogleAuthConfig config, std::function<std::int64_t()> clock)
    : config_(std::move(config)), clock_(std::move(clock)), keys_(std::make_unique<Keys>()) {}

// Defined here because unique_ptr needs the complete Keys type to destroy it, and the header only
// declares that type.
GoogleAuth::~GoogleAuth() = default;

std::optional<GoogleIdentity> GoogleAuth::Verify(const std::string& code, std::string& reason) {
    auto url = SplitUrl(config_.TokenEndpoint);
    if (!url) {
        reason = "the token endpoint address is invalid";
        return std::nullopt;
    }
    auto client = ClientFor(*url, config_.TimeoutSeconds);
    httplib::Params form{{"code", code},
                         {"client_id", config_.ClientId},
                         {"client_secret", config_.ClientSecret},
                         {"redirect_uri", config_.RedirectUri},
                         {"grant_type", "authorization_code"}};
    auto res = client->Post(url->Path.c_str(), form);
    // An empty result means no HTTP reply arrived at all; error statuses are handled separately
    // below.
    if (!res) {
        reason = "the token endpoint did not answer (" + httplib::to_string(res.error()) + ")";
        return std::nullopt;
    }
    if (res->status != 200) {
        reason = "the token endpoint refused the code with HTTP " + std::to_string(res->status);
        return std::nullopt;
    }
    auto body = Json::parse(res->body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("id_token") || !body["id_token"].is_string()) {
        reason = "the token endpoint reply has no ID token";
        return std::nullopt;
    }
    return VerifyIdToken(body["id_token"].get<std::string>(), reason);
}

std::optional<GoogleIdentity> GoogleAuth::VerifyIdToken(const std::string& idToken, std::string& reason) {
    auto first = idToken.find('.');
    // A missing first dot carries npos into second, so one test covers both. Exactly two dots
    // pass: "a.b.c" is accepted, "a.b" and "a.b.c.d" are not.
    auto second = first == std::string::npos ? first : idToken.find('.', first + 1);
    if (second == std::string::npos || idToken.find('.', second + 1) != std::string::npos) {
        reason = "the ID token is not a JWS";
        return std::nullopt;
    }
    auto header = DecodeJsonPart(idToken.substr(0, first));
    auto claims = DecodeJsonPart(idToken.substr(first + 1, second - first - 1));
    auto signature = Crypto::Base64UrlDecode(idToken.substr(second + 1));
    if (!header || !claims || !signature) {
        reason = "the ID token is malformed";
        return std::nullopt;
    }
    // The header does not get to choose the algorithm, because the check below is fixed to RSA
    // with SHA-256.
    if (header->value("alg", "") != "RS256") {
        reason = "the ID token is not signed with RS256";
        return std::nullopt;
    }
    std::string kid = header->value("kid", "");
    Pkey key;
    {
        // Holding the lock across the fetch makes concurrent sign-ins wait and then find the new
        // keys instead of each fetching them. The price is that a slow key server delays them all.
        std::lock_guard lock(keys_->mutex);
        auto found = keys_->byId.find(kid);
        std::int64_t now = clock_();
        // After an attempt at 1000, an unknown id at 1059 is refused without a request, and one at
        // 1060 triggers a new fetch.
        if (found == keys_->byId.end() && (!keys_->everFetched || now - keys_->fetchedAt >= 60)) {
            // Stamped before the request, so a failed fetch also uses up the minute.
            keys_->everFetched = true;
            keys_->fetchedAt = now;
            if (auto url = SplitUrl(config_.JwksUrl)) {
                auto res = ClientFor(*url, config_.TimeoutSeconds)->Get(url->Path.c_str());
                auto set = res && res->status == 200 ? Json::parse(res->body, nullptr, false) : Json();
                if (set.is_object() && set.contains("keys") && set["keys"].is_array()) {
                    // Old keys go only once a well-formed set has arrived, so an outage leaves the
                    // cached ones usable.
                    keys_->byId.clear();
                    for (const auto& k : set["keys"]) {
                        if (!k.is_object() || k.value("kty", "") != "RSA") continue;
                        // The alg member is optional in a key; only one naming another algorithm
                        // rules the key out.
                        if (k.contains("alg") && k.value("alg", "") != "RS256") continue;
                        auto n = k.value("n", ""), e = k.value("e", ""), id = k.value("kid", "");
                        if (auto pkey = RsaKey(n, e)) keys_->byId[id] = pkey;
                    }
                }
            }
            // The map may have been cleared and refilled, which invalidates the earlier iterator.
            found = keys_->byId.find(kid);
        }
        // The shared pointer copy keeps the key alive after the lock is released, even if another
        // thread clears the map meanwhile.
        if (found != keys_->byId.end()) key = found->second;
    }
    if (!key) {
        reason = "the ID token's key is not in the key set";
        return std::nullopt;
    }
    // The signature covers the encoded text before the second dot, not the decoded JSON, so those
    // bytes must be passed unchanged.
    if (!VerifyRs256(key.get(), idToken.substr(0, second), *signature)) {
        reason = "the ID token's signature is wrong";
        return std::nullopt;
    }
    const Json& c = *claims;
    std::string iss = c.value("iss", "");
    if (std::find(config_.Issuers.begin(), config_.Issuers.end(), iss) == config_.Issuers.end()) {
        reason = "the ID token's issuer is not accepted";
        return std::nullopt;
    }
    // The audience may be a single string or an array; in an array one match is enough.
    bool audienceOk = false;
    if (c.contains("aud") && c["aud"].is_string()) audienceOk = c["aud"] == config_.ClientId;
    if (c.contains("aud") && c["aud"].is_array()) {
        for (const auto& a : c["aud"]) audienceOk = audienceOk || (a.is_string() && a == config_.ClientId);
    }
    if (!audienceOk) {
        reason = "the ID token is for another audience";
        return std::nullopt;
    }
    // Read again because a key fetch may have taken seconds since the earlier reading.
    std::int64_t now = clock_();
    // With a skew of 60, a token expiring at 1000 still passes at 1059 and is refused at 1060. A
    // missing or non-numeric expiry is refused too.
    if (!c.contains("exp") || !c["exp"].is_number() || c["exp"].get<double>() + static_cast<double>(config_.ClockSkewSeconds) <= static_cast<double>(now)) {
        reason = "the ID token has expired";
        return std::nullopt;
    }
    // The issue time is optional, but when present it may lie ahead of the clock by no more than
    // the skew.
    if (c.contains("iat") && c["iat"].is_number() && c["iat"].get<double>() > static_cast<double>(now + config_.ClockSkewSeconds)) {
        reason = "the ID token was issued in the future";
        return std::nullopt;
    }
    if (!c.contains("sub") || !c["sub"].is_string() || c["sub"].get<std::string>().empty() ||
        c["sub"].get<std::string>().size() > 255) {
        reason = "the ID token has no subject";
        return std::nullopt;
    }
    GoogleIdentity identity{c["sub"].get<std::string>(), ""};
    // A missing email does not fail the sign-in; it leaves Email empty.
    if (c.contains("email") && c["email"].is_string()) identity.Email = Api::TruncateUtf8(c["email"].get<std::string>(), 320);
    return identity;
}

}  // namespace Korvane::Backend
