// Google sign-in and linking against a local OAuth token endpoint and key set.
#include <gtest/gtest.h>

#include "BackendFixture.h"

namespace Korvane::Backend::Testing {
namespace {

using Api::Json;

// Drives Google sign-in and account linking over HTTP, with FakeGoogle standing in for Google.
// SetUp starts the server with the fake's settings, so a test issues a code with chosen claims,
// spends it through SignInWith or Link, then checks the status and the body's code. A code must be
// issued before it is used, and each attempt needs a fresh one, because a spent code answers 1026.
// A second suite at the end starts the server without Google settings and expects 1010.
class GoogleSignIn : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the lines below would still start a server.
        if (IsSkipped()) return;
        ServerConfig c = Config();
        c.Google = google.Config();
        Start(c);
    }

    Reply SignInWith(const std::string& code, const std::string& titleId = "korvane") {
        Api::GoogleLoginRequest req;
        req.ServerAuthCode = code;
        req.TitleId = titleId;
        // The first test reads the linked Google account from InfoResultPayload, so the request
        // has to ask for it.
        req.InfoRequestParameters = GameInfoParams();
        return Client().Call("POST", Api::Routes::AuthGoogle, ToJson(req));
    }

    Reply Link(const std::string& token, const std::string& code) {
        return Client().Call("POST", Api::Routes::LinkGoogle, ToJson(Api::LinkGoogleRequest{code, false}), token);
    }

    FakeGoogle google;
};
KORVANE_ON_EVERY_DATABASE(GoogleSignIn);

TEST_P(GoogleSignIn, LinkedAccountSignsInWithGoogle) {
    // The code is valid, so the refusal below is about the missing account (1001) and not about a
    // bad code (1026).
    google.Issue("c-before", {.sub = "g-100"}, now);
    EXPECT_EQ(SignInWith("c-before").body.value("code", 0), 1001);  // no account yet, and none is created

    std::string token = SignIn("phone-a");
    google.Issue("c-link", {.sub = "g-100", .email = "ana@example.com"}, now);
    Reply linked = Link(token, "c-link");
    ASSERT_EQ(linked.status, 200) << linked.body.dump();
    auto info = Client().Call("GET", Api::Routes::Account, nullptr, token).body["AccountInfo"];
    EXPECT_EQ(info["GoogleInfo"]["GoogleId"], "g-100");
    EXPECT_EQ(info["GoogleInfo"]["GoogleEmail"], "ana@example.com");

    google.Issue("c-signin", {.sub = "g-100"}, now);
    Reply signedIn = SignInWith("c-signin");
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.dump();
    // The same id as the phone's session shows that sign-in reached the linked account and did not
    // make a second one.
    EXPECT_EQ(signedIn.body["PlayerId"], PlayerIdOf(token));
    EXPECT_TRUE(signedIn.body["InfoResultPayload"]["AccountInfo"].contains("GoogleInfo"));
    EXPECT_EQ(SignInWith("c-signin").body.value("code", 0), 1026);  // a code works once
}

TEST_P(GoogleSignIn, InvalidCodesAndTokensAre1026) {
    std::string token = SignIn("phone-b");
    google.Issue("c-link", {.sub = "g-200"}, now);
    // With g-200 linked, a bad token that slipped through would sign in with 200, so the cases
    // below can't fail merely for want of an account.
    ASSERT_EQ(Link(token, "c-link").status, 200);

    struct Case {
        const char* what;
        FakeGoogle::Claims claims;
    };
    // Each row spoils one claim or property, so a failure points to the check that let it through.
    const Case cases[] = {
        {"signed by another key", {.sub = "g-200", .wrongKey = true}},
        {"another audience", {.sub = "g-200", .aud = "someone-else"}},
        {"another issuer", {.sub = "g-200", .iss = "https://evil.example"}},
        {"expired", {.sub = "g-200", .exp = now - 3600}},
        {"not RS256", {.sub = "g-200", .alg = "HS256"}},
        {"no subject", {.sub = ""}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Codes run from c-bad-0 to c-bad-5; a shared code would answer 1026 for reuse and hide
        // the case under test.
        std::string code = "c-bad-" + std::to_string(n++);
        google.Issue(code, c.claims, now);
        Reply r = SignInWith(code);
        EXPECT_EQ(r.status, 401) << c.what;
        EXPECT_EQ(r.body.value("code", 0), 1026) << c.what;
    }
    EXPECT_EQ(SignInWith("never-issued").body.value("code", 0), 1026);
    // This code was never issued either, yet 1006 is expected, so the title has to be judged
    // before the code.
    EXPECT_EQ(SignInWith("c-x", "another-title").body.value("code", 0), 1006);
    EXPECT_EQ(Link(token, "never-issued").body.value("code", 0), 1026);
}

TEST_P(GoogleSignIn, LinkConflictsAre1011And1012) {
    std::string first = SignIn("phone-c");
    std::string second = SignIn("phone-d");
    google.Issue("c1", {.sub = "g-300"}, now);
    ASSERT_EQ(Link(first, "c1").status, 200);

    google.Issue("c2", {.sub = "g-301"}, now);
    Reply other = Link(first, "c2");
    EXPECT_EQ(other.body.value("code", 0), 1011);  // this account already has another Google account

    google.Issue("c3", {.sub = "g-300"}, now);
    Reply claimed = Link(second, "c3");
    EXPECT_EQ(claimed.body.value("code", 0), 1012);  // that Google account belongs to the first one

    google.Issue("c4", {.sub = "g-300"}, now);
    EXPECT_EQ(Link(first, "c4").status, 200);  // linking the same pair again is harmless
    auto info = Client().Call("GET", Api::Routes::Account, nullptr, second).body["AccountInfo"];
    // The refused claim must leave nothing behind on the second account.
    EXPECT_FALSE(info.contains("GoogleInfo"));
}

}  // namespace
}  // namespace Korvane::Backend::Testing

namespace Korvane::Backend::Testing {
namespace {

// Kept apart from GoogleSignIn, whose SetUp already starts a server with Google configured.
class UnconfiguredGoogle : public BackendTest {};
INSTANTIATE_TEST_SUITE_P(Databases, UnconfiguredGoogle, ::testing::Values(DatabaseKind::Sqlite), KindName);

TEST_P(UnconfiguredGoogle, GoogleCallsAnswerServiceUnavailable) {
    Start();  // no client id configured
    std::string token = SignIn("no-google");
    Reply signIn = Client().Call("POST", Api::Routes::AuthGoogle, {{"ServerAuthCode", "c"}, {"TitleId", "korvane"}});
    EXPECT_EQ(signIn.status, 503);
    EXPECT_EQ(signIn.body.value("code", 0), 1010);
    // Sent with a valid session, so the answer reflects the missing configuration and not a
    // missing sign-in.
    EXPECT_EQ(Client().Call("POST", Api::Routes::LinkGoogle, {{"ServerAuthCode", "c"}}, token).body.value("code", 0), 1010);
}

}  // namespace
}  // namespace Korvane::Backend::Testing
