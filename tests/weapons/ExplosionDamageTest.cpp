// The blast of a grenade or a missile on the host: damage falls linearly from the centre to the radius, a
// character in cover takes none, and a character is hit once however many of its colliders the blast meets.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/player/BaseNetworkPlayer.h"
#include "game/player/TagsConstants.h"
#include "game/player/damage/IAttackEventHandler.h"
#include "game/weapons/ExplosionDamage.h"
#include "netcode/NetworkIdentity.h"
#include "tests/physics/PhysicsFixture.h"

namespace Korvane {
namespace {

using Engine::SceneObject;
using Engine::Vector3;

struct Hit {
    Netcode::NetworkIdentity* target;
    float damage;
    Netcode::NetworkIdentity* attacker;
};

class RecordingHandler : public Tessary::IAttackEventHandler {
public:
    std::vector<Hit> hits;
    void OnHitCharacter(Netcode::NetworkIdentity* target, Tessary::BodyPartType, float damage, Tessary::DamageType,
                        Vector3, Netcode::NetworkIdentity* attacker) override {
        hits.push_back({target, damage, attacker});
    }
};

constexpr int kCharacters = 1 << 10;

class ExplosionDamage : public Engine::Testing::PhysicsFixture {
protected:
    ExplosionDamage() { Ground(); }

    // A character as the templates make one: a capsule on its own layer at the root (networked, tagged),
    // and trigger hit boxes inside.
    SceneObject* Character(Vector3 feet, std::string_view tag = Tessary::TagsConstants::Player) {
        SceneObject* root = SceneObject::Create("Character");
        root->SetTag(std::string(tag));
        root->SetLayer(10);
        root->transform().SetPosition(feet);
        root->AddComponent<Netcode::NetworkIdentity>();
        root->AddComponent<Engine::CapsuleCollider>()->SetHeightAndCenter(1.8f, {0, 0.9f, 0});
        for (float y : {0.5f, 1.2f, 1.7f}) {
            SceneObject* part = SceneObject::Create("HitBox", &root->transform());
            part->SetLayer(10);
            part->transform().SetLocalPosition({0, y, 0});
            auto* box = part->AddComponent<Engine::BoxCollider>();
            box->SetSize({0.3f, 0.3f, 0.3f});
            box->SetTrigger(true);
        }
        return root;
    }

    std::vector<Hit> Blast(Vector3 centre) {
        Engine::Physics::SyncTransforms();
        Explosion blast;
        blast.centre = centre;
        blast.layerMask = kCharacters;
        std::array<Engine::Collider*, 32> buffer{};
        RecordingHandler handler;
        ApplyExplosionDamage(blast, buffer, &handler, nullptr);
        return handler.hits;
    }
};

TEST_F(ExplosionDamage, FallsLinearlyToTheRadius) {
    // Feet level with the blast, as a grenade lying on the ground.
    const struct {
        float distance, damage;
    } cases[] = {{0.5f, 76}, {5, 40}, {9, 8}, {10, 0}, {10.2f, 0}};
    for (const auto& c : cases) {
        SceneObject* target = Character({c.distance, 0.2f, 0});
        const auto hits = Blast({0, 0.2f, 0});
        if (c.damage == 0) {
            EXPECT_TRUE(hits.empty()) << c.distance;
        } else {
            ASSERT_EQ(hits.size(), 1u) << c.distance;
            EXPECT_NEAR(hits[0].damage, c.damage, 1e-3f) << c.distance;
        }
        Engine::Object::Destroy(target);
        Step();
    }
}

TEST_F(ExplosionDamage, CoverStopsItAndEachCharacterIsHitOnce) {
    Character({0, 0, 5});            // in the open
    Character({5, 0, 0});            // behind the wall
    Box("Wall", {2.5f, 1.5f, 0}, {0.4f, 3, 4});
    Character({-3, 0, 0}, Tessary::TagsConstants::Zombie);  // a zombie is aimed at like a player
    const auto hits = Blast({0, 0.2f, 0});
    ASSERT_EQ(hits.size(), 2u);
    for (const Hit& h : hits) EXPECT_LT(h.target->transform().position().x, 1.f);
}

}  // namespace
}  // namespace Korvane
