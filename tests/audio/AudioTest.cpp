/*
 * Checks the sound system by what a caller can observe: volume and pan of placed sources, the life
 * of voices, the master volume, clips loaded or synthesised, and the opening of the mixer. Tests
 * on the shared fixture run a peer with a silent audio system, start sounds, step frames by hand
 * and then read the voice list, so the outcome hangs on simulated time and not on the wall clock.
 * The clip tests need no peer and look at the samples themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"

using namespace Korvane::Engine;

namespace {

// Members are initialised in the order written. SceneObject::Create and AddComponent take no peer
// argument, so scope has to stand before the members that call them.
struct AudioFixture : testing::Test {
    Peer peer{PeerOptions{"audio"}};
    PeerScope scope{peer};
    AudioSystem* audio = peer.AddSystem(AudioSystem::Create({.silent = true}));
    SceneObject* ears = SceneObject::Create("ears");
    AudioListener* listener = ears->AddComponent<AudioListener>();

    AudioSource* Source(Vector3 at, float blend = 1) {
        SceneObject* o = SceneObject::Create("speaker");
        o->transform().SetPosition(at);
        auto* s = o->AddComponent<AudioSource>();
        s->spatialBlend = blend;
        return s;
    }
    void Frame(float dt = 0.02f) { peer.RunFrame(dt); }
};

struct SpatialCase {
    const char* name;
    Vector3 source;
    float listenerYaw;  // degrees
    float blend;
    AudioRolloff rolloff;
    float volume, pan;
};

class Spatial : public AudioFixture, public testing::WithParamInterface<SpatialCase> {};

TEST_P(Spatial, AttenuatesWithDistanceAndPansFromTheListener) {
    const SpatialCase& c = GetParam();
    // SpatialAt is given no listener, so it finds the one in the scene; ears must be turned before
    // the call.
    ears->transform().SetRotation(Quaternion::Euler(0, c.listenerYaw, 0));
    const AudioSpatial s = AudioSource::SpatialAt(c.source, 0.8f, c.blend, 2, 40, c.rolloff);
    EXPECT_NEAR(s.volume, c.volume, 1e-4f) << c.name;
    EXPECT_NEAR(s.pan, c.pan, 1e-4f) << c.name;
}

// The expected values follow from a volume of 0.8 and distances of 2 to 40. Logarithmic at 8 m
// gives 0.8 × 2 / 8 = 0.2, and past the far distance it stays at 0.8 × 2 / 40 = 0.04 instead of
// falling to zero. Linear at 21 m is halfway, (40 - 21) / 38 = 0.5, so 0.4. A blend of 0.5 takes
// the mean of the flat 0.8 and the placed 0.4, which is 0.6, and halves the pan.
INSTANTIATE_TEST_SUITE_P(
    Cases, Spatial,
    testing::Values(SpatialCase{"inside min distance", {0, 0, 1}, 0, 1, AudioRolloff::Logarithmic, 0.8f, 0},
                    SpatialCase{"log at 8 m", {0, 0, 8}, 0, 1, AudioRolloff::Logarithmic, 0.2f, 0},
                    SpatialCase{"log beyond max", {0, 0, 400}, 0, 1, AudioRolloff::Logarithmic, 0.04f, 0},
                    SpatialCase{"linear halfway", {0, 0, 21}, 0, 1, AudioRolloff::Linear, 0.4f, 0},
                    SpatialCase{"linear at max", {0, 0, 40}, 0, 1, AudioRolloff::Linear, 0, 0},
                    SpatialCase{"to the right", {4, 0, 0}, 0, 1, AudioRolloff::Logarithmic, 0.4f, 1},
                    SpatialCase{"to the left", {-4, 0, 0}, 0, 1, AudioRolloff::Logarithmic, 0.4f, -1},
                    SpatialCase{"ahead after turning right is left", {0, 0, 4}, 90, 1, AudioRolloff::Logarithmic,
                                0.4f, -1},
                    SpatialCase{"half 3D", {4, 0, 0}, 0, 0.5f, AudioRolloff::Logarithmic, 0.6f, 0.5f},
                    SpatialCase{"2D ignores place", {-30, 0, 0}, 0, 0, AudioRolloff::Linear, 0.8f, 0}));

TEST_F(AudioFixture, OneShotsOverlapTheMainClipAndEndOnTheClock) {
    // With a blend of 0 the position has no effect, so the voice volumes below are the plain ones.
    AudioSource* gun = Source({0, 0, 0}, 0);
    gun->clip = AudioClip::Tone("hum", 220, 1.f);
    gun->loop = true;
    gun->Play();
    gun->PlayOneShot(AudioClip::NoiseBurst("shot", 0.1f, 30), 0.5f);
    gun->PlayOneShot(AudioClip::NoiseBurst("shot", 0.1f, 30), 0.5f);
    // The voice of the main clip is expected first and the one-shots after it in the order they
    // started; the indices below rely on that.
    auto voices = audio->Voices();
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_EQ(voices[0].clip, "hum");
    EXPECT_TRUE(voices[0].loop);
    EXPECT_NEAR(voices[1].volume, 0.5f, 1e-6f);
    for (int i = 0; i < 10; ++i) Frame();  // 0.2 s: the shots are over, the loop goes on
    voices = audio->Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].clip, "hum");
    EXPECT_TRUE(gun->isPlaying());
    gun->Stop();
    EXPECT_FALSE(gun->isPlaying());
    EXPECT_TRUE(audio->Voices().empty());
}

TEST_F(AudioFixture, PlayingVoicesFollowTheirSourceEachFrame) {
    AudioSource* engine = Source({0, 0, 2});
    engine->minDistance = 2;
    engine->clip = AudioClip::Tone("engine", 100, 5);
    engine->Play();
    engine->PlayOneShot(AudioClip::Tone("horn", 400, 5), 0.5f);
    // The sounds start at 2 m, inside the minimum distance, and the source moves afterwards, so
    // the values below can only come from the update in the next frame: 2 / 8 = 0.25 for the clip
    // and half of it, 0.125, for the horn.
    engine->transform().SetPosition({8, 0, 0});
    Frame();
    const auto voices = audio->Voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_NEAR(voices[0].volume, 0.25f, 1e-4f);
    EXPECT_NEAR(voices[0].pan, 1, 1e-4f);
    EXPECT_NEAR(voices[1].volume, 0.125f, 1e-4f);  // the one-shot keeps its share
    engine->sceneObject().SetActive(false);  // a disabled source falls silent
    EXPECT_TRUE(audio->Voices().empty());
}

TEST_F(AudioFixture, SoundsPlacedInTheWorldStopWithTheScene) {
    AudioSource::PlayClipAtPoint(AudioClip::Tone("boom", 60, 3), {0, 0, 10}, 1);
    ASSERT_EQ(audio->Voices().size(), 1u);
    // No source object is at hand here to set distances on; 0.1 at 10 m is the logarithmic falloff
    // from a minimum distance of 1.
    EXPECT_NEAR(audio->Voices()[0].volume, 0.1f, 1e-4f);
    audio->OnSceneUnloading();
    EXPECT_TRUE(audio->Voices().empty());
}

TEST_F(AudioFixture, MasterVolumeStaysWithinZeroToOne) {
    // The first element fixes the pair type for the braces after it. The NaN case follows one that
    // ends at 0, so a result of 1 cannot be an earlier value left in place.
    for (auto [set, want] : {std::pair{0.3f, 0.3f}, {1.5f, 1.f}, {-2.f, 0.f},
                             {std::numeric_limits<float>::quiet_NaN(), 1.f}}) {
        AudioListener::SetVolume(set);
        EXPECT_EQ(AudioListener::volume(), want);
    }
}

TEST_F(AudioFixture, TheOldestSoundGivesWayWhenEveryVoiceIsBusy) {
    Peer small{PeerOptions{"small"}};
    // The inner scope makes the small peer current on top of the fixture's own until the test
    // ends.
    PeerScope inner{small};
    AudioSystem* two = small.AddSystem(AudioSystem::Create({.silent = true, .voices = 2}));
    const auto clip = AudioClip::Tone("t", 300, 1);
    // The three calls run from left to right: a and b fill both voices and c needs a third. The
    // ids have to differ even though a voice is reused, or asking for a would find c playing.
    const int a = two->Play(clip, {}, false), b = two->Play(clip, {}, false), c = two->Play(clip, {}, false);
    EXPECT_FALSE(two->IsPlaying(a));
    EXPECT_TRUE(two->IsPlaying(b));
    EXPECT_TRUE(two->IsPlaying(c));
}

// A WAV file: 8-bit mono at 22050 Hz, a quarter of a second.
std::filesystem::path WriteWav(const std::filesystem::path& file) {
    // 22050 / 4 is cut to 5512 frames, which is 0.24998 s and within the tolerance of the length
    // check.
    const std::uint32_t rate = 22050, frames = rate / 4;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36, plus one byte per frame.
    u32(36 + frames);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    out.write("data", 4);
    u32(frames);
    // 8-bit WAV samples are unsigned around 128, so 200 and 56 lie 72 to either side, about ±18400
    // once scaled to 16 bits. Fifty frames to a cycle make a 441 Hz square wave.
    for (std::uint32_t i = 0; i < frames; ++i) out.put(static_cast<char>(i % 50 < 25 ? 200 : 56));
    return file;
}

TEST(AudioClip, WavFilesAreConvertedToTheMixerFormat) {
    const auto file = WriteWav(std::filesystem::temp_directory_path() / "korvane_audio_test.wav");
    LogCapture log;
    const auto clip = AudioClip::Load(file);
    // The file goes before the checks, so a failed one leaves nothing behind. The samples are
    // still read below, so Load has to hold them in memory by then.
    std::filesystem::remove(file);
    EXPECT_FALSE(clip->isPlaceholder()) << log.Dump();
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_NEAR(clip->length(), 0.25f, 0.01f);
    const auto [lo, hi] = std::minmax_element(clip->samples().begin(), clip->samples().end());
    EXPECT_LT(*lo, -10000);
    EXPECT_GT(*hi, 10000);
}

TEST_F(AudioFixture, AMissingSoundFileLogsItsNameAndPlaysSilence) {
    LogCapture log;
    const auto clip = AudioClip::LoadAsset("sounds/no-such-sound.wav");
    EXPECT_TRUE(clip->isPlaceholder());
    EXPECT_EQ(log.Count("no-such-sound.wav", LogLevel::Error), 1u) << log.Dump();
    EXPECT_TRUE(std::all_of(clip->samples().begin(), clip->samples().end(), [](std::int16_t s) { return s == 0; }));
    AudioSource* s = Source({});
    // Without a clip or a call to Play, the one-shot alone makes the source count as playing, even
    // when its samples are all zero.
    s->PlayOneShot(clip);
    EXPECT_TRUE(s->isPlaying());
}

TEST(AudioClip, SynthesisedClipsHaveTheirLengthAndLoudness) {
    const auto tone = AudioClip::Tone("beep", 1000, 0.5f, 0.5f);
    EXPECT_NEAR(tone->length(), 0.5f, 1e-4f);
    const auto [lo, hi] = std::minmax_element(tone->samples().begin(), tone->samples().end());
    EXPECT_NEAR(*hi / 32767.f, 0.5f, 0.01f);
    EXPECT_NEAR(*lo / 32767.f, -0.5f, 0.01f);
    // The two bursts differ in name alone, so equal samples show that the noise is repeatable for
    // equal arguments.
    EXPECT_EQ(AudioClip::NoiseBurst("a", 0.1f, 10, 0.7f, 7)->samples(), AudioClip::NoiseBurst("b", 0.1f, 10, 0.7f, 7)->samples());
}

TEST(AudioDevice, TheMixerPlaysOnARealDeviceAndASecondPeerGetsSilence) {
    Peer first{PeerOptions{"first"}};
    PeerScope scope{first};
    AudioSystem* audio = first.AddSystem(AudioSystem::Create({.driver = "dummy"}));
    ASSERT_FALSE(audio->silent());
    const int voice = audio->Play(AudioClip::Tone("beep", 440, 2), {0.5f, -0.5f}, false);
    EXPECT_TRUE(audio->IsPlaying(voice));
    audio->Stop(voice);
    EXPECT_FALSE(audio->IsPlaying(voice));

    // Capturing starts after the first system is open, so the one warning counted belongs to the
    // second, which falls back to silence while the first still holds the device.
    LogCapture log;
    auto second = AudioSystem::Create({.driver = "dummy"});
    EXPECT_TRUE(second->silent());
    EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1u);
}

}  // namespace
