// Every sound the game names is a real clip of the length the game expects, with sound in it, and plays
// through the audio system (a silent device) to its end; a missing file is named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "game/util/GameSounds.h"
#include "tests/support/TestPeer.h"

namespace Korvane {
namespace {

using namespace Engine;

TEST(GameSounds, EveryNamedSoundIsAudibleHasItsLengthAndPlaysToItsEnd) {
    TestSupport::TestPeer peer{PeerOptions{"sounds"}};
    PeerScope scope{peer};
    AudioSystem* audio = peer.AddSystem(AudioSystem::Create({.silent = true}));
    SceneObject::Create("ears")->AddComponent<AudioListener>();
    ASSERT_FALSE(Sounds::All().empty());
    for (const GameSound& sound : Sounds::All()) {
        const std::string file = Sounds::FileOf(sound.name);
        const auto clip = Sounds::Get(sound.name);
        ASSERT_NE(clip, nullptr) << file;
        EXPECT_FALSE(clip->isPlaceholder()) << file << " is missing or unreadable";
        if (clip->isPlaceholder()) continue;
        EXPECT_NEAR(clip->length(), sound.seconds, 0.005f) << file;
        double energy = 0;
        int peak = 0;
        for (std::int16_t s : clip->samples()) {
            energy += static_cast<double>(s) * s;
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        }
        const double rms = std::sqrt(energy / static_cast<double>(clip->samples().size())) / 32768.0;
        EXPECT_GT(rms, 0.01) << file << " is (nearly) silent";
        EXPECT_GT(peak, 8000) << file;
        EXPECT_LT(peak, 32767) << file << " clips";

        const int voice = audio->Play(clip, {}, false);
        ASSERT_GE(voice, 0) << file;
        peer.RunFrame(0.02f);
        EXPECT_TRUE(audio->IsPlaying(voice)) << file;
        for (float t = 0.02f; t < sound.seconds + 0.1f; t += 0.05f) peer.RunFrame(0.05f);
        EXPECT_FALSE(audio->IsPlaying(voice)) << file << " is still playing after its length";
    }
}

TEST(GameSounds, AMissingAssetIsNamed) {
    const auto empty = std::filesystem::temp_directory_path() / "korvane-no-assets";
    std::filesystem::create_directories(empty);
    ::setenv("KORVANE_ASSETS", empty.c_str(), 1);
    TestSupport::TestPeer peer{PeerOptions{"sounds"}};
    PeerScope scope{peer};
    LogCapture log;
    const auto clip = Sounds::Get(Sounds::RifleShot);
    const auto missing = MissingGameAssets();
    ::unsetenv("KORVANE_ASSETS");
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->isPlaceholder());
    EXPECT_TRUE(log.Contains("gun_rifle_shot.wav"));
    for (const char* file : {"sounds/gun_rifle_shot.wav", "sounds/music_menu.wav", "models/character.glb",
                             "maps/TestMap.glb", "maps/TestMap.json"})
        EXPECT_NE(std::find(missing.begin(), missing.end(), file), missing.end()) << file;
}

TEST(GameSounds, TheShippedAssetsAreComplete) {
    const auto missing = MissingGameAssets();
    for (const std::string& file : missing) ADD_FAILURE() << "missing asset " << file;
}

}  // namespace
}  // namespace Korvane
