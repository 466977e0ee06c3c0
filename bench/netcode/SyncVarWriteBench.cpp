// Synchronised-variable writes per second on a server peer carrying the systems of a real game peer.
// Every write asks the peer's network system whether this peer writes for the network and runs hooks.
#include <memory>
#include <string>

#include "bench/common/BenchReport.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/UiSystem.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/NetworkSystem.h"

using namespace Korvane;
using namespace Korvane::Netcode;

namespace {

class Health final : public NetworkBehaviour {
public:
    SyncVar<int32_t> hp{this, 100, &Health::OnHp};
    int hookRuns = 0;

private:
    void OnHp(int32_t, int32_t) { ++hookRuns; }
};

}  // namespace

int main() {
    Engine::Peer server({"server", {}});
    Health* health = nullptr;
    {
        Engine::PeerScope scope(server);
        // The systems a game peer carries, the network one added last.
        server.AddSystem(std::make_unique<Engine::PhysicsWorld>());
        server.AddSystem(std::make_unique<Engine::NavigationSystem>());
        server.AddSystem(std::make_unique<Engine::InputSystem>());
        server.AddSystem(std::make_unique<Engine::Ui::UiSystem>(server));
        server.AddSystem(std::make_unique<NetworkSystem>(server));
        std::string error;
        NetworkSystem::Of(server).server().Listen(nullptr, 0, 1, nullptr, error);
        auto* o = Engine::SceneObject::Create("player");
        o->AddComponent<NetworkIdentity>();
        health = o->AddComponent<Health>();
    }

    const int writes = 20'000'000;
    double seconds;
    {
        Engine::PeerScope scope(server);
        seconds = Bench::SecondsOf([&] {
            for (int i = 0; i < writes; ++i) health->hp = i;
        });
    }
    Bench::Report("netcode.sync_var.writes", writes / seconds, "writes/s");
    return health->hp.value() == writes - 1 && health->hookRuns >= 0 ? 0 : 1;
}
