#pragma once
// The version check: a joining client sends its version code and pass phrase; the server accepts an
// exact match and otherwise answers "Wrong Version" and disconnects the client one second later.
#include <cstdint>
#include <string>

#include "game/net/Version.h"
#include "netcode/MessageFraming.h"
#include "netcode/NetworkAuthenticator.h"
#include "netcode/NetworkWriter.h"

namespace Korvane::Authenticators {

// string authUsername | string authPassword
struct AuthRequestMessage {
    static constexpr Netcode::MessageId kId = Netcode::StableMessageId("AuthRequestMessage");
    std::string authUsername;
    std::string authPassword;
    void Serialize(Netcode::NetworkWriter& w) const {
        w.WriteString(authUsername);
        w.WriteString(authPassword);
    }
    void Deserialize(Netcode::NetworkReader& r) {
        authUsername = r.ReadString();
        authPassword = r.ReadString();
    }
};

// byte code (100 accepted, 200 wrong version) | string message
struct AuthResponseMessage {
    static constexpr Netcode::MessageId kId = Netcode::StableMessageId("AuthResponseMessage");
    uint8_t code = 0;
    std::string message;
    void Serialize(Netcode::NetworkWriter& w) const {
        w.WriteByte(code);
        w.WriteString(message);
    }
    void Deserialize(Netcode::NetworkReader& r) {
        code = r.ReadByte();
        message = r.ReadString();
    }
};

class BasicAuthenticator_CheckVersion : public Netcode::NetworkAuthenticator {
public:
    // Settings: what this build speaks. Both sides must hold the same two strings.
    std::string versionCode = Version::versionCode;
    std::string password = "Korvane LAN";
    // Client side: the server's answer when it refused this client ("Wrong Version"); "" otherwise.
    std::string refusal;

    void OnStartServer() override;
    void OnStopServer() override;
    void OnStartClient() override;
    void OnStopClient() override;
    void OnClientAuthenticate() override;

    void OnAuthRequestMessage(Netcode::NetworkConnectionToClient& conn, const AuthRequestMessage& msg);
    void OnAuthResponseMessage(const AuthResponseMessage& msg);
};

}  // namespace Korvane::Authenticators
