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
#include "game/weapons/AudioEffectAnimEvent.h"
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
        // The failure is already recorded; skipping the measurements lets the loop go on to report
        // the other sounds.
        if (clip->isPlaceholder()) continue;
        EXPECT_NEAR(clip->length(), sound.seconds, 0.005f) << file;
        double energy = 0;
        int peak = 0;
        // Samples are widened before use: abs of -32768 does not fit in 16 bits, and the sum of
        // squares over a whole clip would overflow an int.
        for (std::int16_t s : clip->samples()) {
            energy += static_cast<double>(s) * s;
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        }
        // The root mean square as a fraction of full scale: a steady level of 3277 gives about
        // 0.1, and the limit of 0.01 is a level of about 328.
        const double rms = std::sqrt(energy / static_cast<double>(clip->samples().size())) / 32768.0;
        EXPECT_GT(rms, 0.01) << file << " is (nearly) silent";
        EXPECT_GT(peak, 8000) << file;
        // 32767 is the highest 16-bit value, so a peak that reaches it counts as clipped. Accepted
        // peaks run from 8001 to 32766.
        EXPECT_LT(peak, 32767) << file << " clips";

        const int voice = audio->Play(clip, {}, false);
        ASSERT_GE(voice, 0) << file;
        peer.RunFrame(0.02f);
        EXPECT_TRUE(audio->IsPlaying(voice)) << file;
        // Starts at 0.02 because the frame above has already played that much. A 0.3 s sound gets
        // eight more frames, 0.42 s in all, so the voice has at least a tenth of a second to spare
        // before it must have ended.
        for (float t = 0.02f; t < sound.seconds + 0.1f; t += 0.05f) peer.RunFrame(0.05f);
        EXPECT_FALSE(audio->IsPlaying(voice)) << file << " is still playing after its length";
    }
}

// An animation's sound event plays the clip of its index from the holder's source, or only logs it.
TEST(GameSounds, AnAnimationSoundEventPlaysItsClipFromTheHolder) {
    TestSupport::TestPeer peer{PeerOptions{"sounds"}};
    PeerScope scope{peer};
    AudioSystem* audio = peer.AddSystem(AudioSystem::Create({.silent = true}));
    SceneObject* holder = SceneObject::Create("player");
    // The source sits on the holder and the event component on its child, so the event has to find
    // a source that is not on its own object.
    holder->AddComponent<AudioSource>();
    SceneObject* gun = SceneObject::Create("gun", &holder->transform());
    auto* events = gun->AddComponent<Tessary::AudioEffectAnimEvent>();
    // Slot 0 holds a clip and slot 1 is null, so of the ids sent below 1 meets the empty slot, 2
    // is just past the end and -1 lies before the start.
    events->audioEffect = {Sounds::Get(Sounds::ReloadMagazine), nullptr};

    EXPECT_TRUE(gun->SendMessage("AEEvent", 0));
    ASSERT_EQ(audio->Voices().size(), 1u);
    EXPECT_EQ(audio->Voices()[0].clip, Sounds::Get(Sounds::ReloadMagazine)->name());
    for (int id : {1, 2, -1}) gun->SendMessage("AEEvent", id);
    EXPECT_EQ(audio->Voices().size(), 1u) << "an empty slot or an index past the list plays nothing";

    LogCapture log;
    events->DebugLogEventOnly = true;
    gun->SendMessage("AEEvent", 0);
    EXPECT_TRUE(log.Contains("AudioEffectAnimEvent.AEEvent(), id: 0"));
    EXPECT_EQ(audio->Voices().size(), 1u);
}

TEST(GameSounds, AMissingAssetIsNamed) {
    const auto empty = std::filesystem::temp_directory_path() / "korvane-no-assets";
    std::filesystem::create_directories(empty);
    ::setenv("KORVANE_ASSETS", empty.c_str(), 1);
    TestSupport::TestPeer peer{PeerOptions{"sounds"}};
    PeerScope scope{peer};
    LogCapture log;
    const auto clip = Sounds::Get(Sounds::RifleShot);
    // Both lookups must happen while the variable still points at the empty folder.
    const auto missing = MissingGameAssets();
    ::unsetenv("KORVANE_ASSETS");
    // The checks wait until the variable is cleared: a failed ASSERT returns at once and would
    // leave the empty folder set for later tests in the same process.
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->isPlaceholder());
    EXPECT_TRUE(log.Contains("gun_rifle_shot.wav"));
    for (const char* file : {"sounds/gun_rifle_shot.wav", "sounds/music_menu.wav", "models/character.glb",
                             "maps/TestMap.glb", "maps/TestMap.json"})
        EXPECT_NE(std::find(missing.begin(), missing.end(), file), missing.end()) << file;
}

TEST(GameSounds, TheShippedAssetsAreComplete) {
    const auto missing = MissingGameAssets();
    // ADD_FAILURE does not stop the test, so one run lists every missing file.
    for (const std::string& file : missing) ADD_FAILURE() << "missing asset " << file;
}

}  // namespace
}  // namespace Korvane
