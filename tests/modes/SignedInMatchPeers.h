#pragma once
// Match peers whose devices sign in to a real back-end on a temporary SQLite file, so a match's reward road
// reaches the service.
#include <chrono>
#include <string>
#include <thread>

#include "engine/core/SceneObject.h"
#include "game/account/AccountManager.h"
#include "game/account/PlayerAccount.h"
#include "tests/account/AccountFixture.h"
#include "tests/modes/DeathMatchPeers.h"

namespace Korvane::Testing {

class SignedInMatchPeers : public Account::Testing::AccountTest, public DeathMatchPeers {
protected:
    Engine::Peer& AddSignedInDevice(const std::string& name) {
        return AddDevice(name, [this] {
            Account::PlayerAccountSettings settings;
            settings.backendAddress = address;
            Account::PlayerAccount::Current().Configure(settings);
            Account::PlayerAccount::Current().SetPopups(&popups);
            Engine::SceneObject::Create("AccountManager")->AddComponent<Account::AccountManager>();
        });
    }

    // Frames on the virtual clock while the service's replies arrive in real time (bounded).
    template <class Pred>
    bool StepUntil(Pred done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            net.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

}  // namespace Korvane::Testing
