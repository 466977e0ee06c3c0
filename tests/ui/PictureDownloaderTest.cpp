// Pictures downloaded from a server on 127.0.0.1: a good one shows and is cached on disk under a hashed
// name; garbage, a 50 MB body, a 404 and a server that stalls all leave the placeholder, and frames keep
// running while the downloads are out.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Texture.h"
#include "engine/ui/PictureDownloader.h"
#include "engine/ui/RemoteImage.h"
#include "engine/ui/Widgets.h"
#include "tests/support/LoopbackHttpServer.h"

using namespace Korvane::Engine;
using namespace Korvane::Engine::Ui;

namespace {

// Encodes a solid w x h picture by writing it to a temporary file and reading the bytes back. The
// process id in the name keeps test processes running side by side from overwriting each other's
// file.
std::string PngBytes(int w, int h, Color32 c) {
    auto file = std::filesystem::temp_directory_path() / ("korvane-pic-" + std::to_string(getpid()) + ".png");
    Bitmap(w, h, c).WritePng(file);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(file);
    return bytes;
}

// Serves one route for each download outcome. The routes and the PNG bytes are set up before
// Start(), because handlers run on the server's threads from then on.
class PictureServer {
public:
    PictureServer() {
        png_ = PngBytes(16, 8, {30, 200, 90, 255});
        http_.routes().Get("/good.png", [this](const httplib::Request&, httplib::Response& r) { r.set_content(png_, "image/png"); });
        http_.routes().Get("/garbage", [](const httplib::Request&, httplib::Response& r) {
            std::string junk(20000, '\0');
            // A fixed pattern, so each run sends the same bytes. It starts with 0 and 221, which
            // is not the PNG signature, although the content type claims a PNG.
            for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919u) >> 3);
            r.set_content(junk, "image/png");
        });
        http_.routes().Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        // 50 MB streamed without a length: only the size cap stops it.
        http_.routes().Get("/huge", [](const httplib::Request&, httplib::Response& r) {
            // The count lives in the lambda, which is made anew for each request, so every
            // response starts from zero. That is why the lambda is mutable.
            r.set_chunked_content_provider("image/png", [sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                static const std::string block(64 * 1024, 'x');
                // 50 MB is 800 blocks of 64 KiB. A client that hangs up earlier makes write fail,
                // and the false returned below ends the response.
                if (sent >= 50u << 20) {
                    sink.done();
                    return true;
                }
                sent += block.size();
                return sink.write(block.data(), block.size());
            });
        });
        // 50 MB declared up front.
        http_.routes().Get("/huge-declared", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(50u << 20, "image/png", [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                static const std::string block(64 * 1024, 'x');
                // Sends at most one block a call. The library calls again with what remains until
                // the declared length has been sent.
                return sink.write(block.data(), std::min(length, block.size()));
            });
        });
        // Says nothing until released (or five seconds pass).
        http_.routes().Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            std::unique_lock lock(mutex_);
            // The wait gives up the mutex, so Release() can take it. The predicate guards against
            // spurious wake-ups and lets a request that arrives after the release pass at once.
            release_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
            r.set_content(png_, "image/png");
        });
        http_.Start();
    }
    // Runs before the members are destroyed, so a handler still waiting in /slow wakes and the
    // server's thread can be joined without sitting out the five seconds.
    ~PictureServer() { Release(); }
    void Release() {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a handler cannot miss the change between testing the flag and
        // going to sleep.
        released_ = true;
        release_.notify_all();
    }
    std::string Url(const std::string& path) const { return http_.Url(path); }

private:
    std::string png_;
    std::mutex mutex_;
    std::condition_variable release_;
    bool released_ = false;
    Korvane::TestSupport::LoopbackHttpServer http_;  // last: stops before what its routes use goes away
};

// Gives each test its own temporary folder. Peers made by the same test share the picture cache
// inside it.
class PictureDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // created.
        char pattern[] = "/tmp/korvane-pictures-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::unique_ptr<Peer> MakePeer(PictureDownloadOptions options) {
        auto peer = std::make_unique<Peer>(PeerOptions{"pictures"});
        // Overrides any cache folder the caller set, which keeps downloads inside the folder
        // TearDown removes.
        options.cacheFolder = dir / "pictures";
        PictureDownloader::Install(*peer, options);
        return peer;
    }
    // Real sockets need real (bounded) waiting; the frames run on the virtual clock all the same.
    template <class Pred>
    int PumpUntil(Peer& peer, Pred done) {
        int frames = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done() && std::chrono::steady_clock::now() < until) {
            peer.RunFrame(1.f / 60);
            ++frames;
            // Gives the server and the download threads time to work, rather than spinning through
            // frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return frames;
    }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(PictureDownloadTest, BrokenHugeMissingAndStalledDownloadsKeepThePlaceholder) {
    PictureServer server;
    PictureDownloadOptions options;
    // A cap of 4 MiB lets the small good picture through and is far below both 50 MB bodies.
    options.maxBytes = 4u << 20;
    // Much shorter than the five seconds /slow holds its answer, so the client gives up first.
    options.readTimeoutMilliseconds = 400;
    // One worker for each of the six cases, so the stalled download need not hold up another.
    options.workers = 6;
    auto peer = MakePeer(options);
    PeerScope scope(*peer);
    Canvas* canvas = CreateCanvas("Canvas");
    auto* root = canvas->sceneObject().GetComponent<RectTransform>();
    const Sprite placeholder{"placeholder", 77};
    struct Case {
        const char* path;
        RemoteImage::State expected;
        const char* reason;  // part of the error
    };
    // The stalled path must stay last: the Loading check below looks at images.back().
    const Case cases[] = {
        {"/good.png", RemoteImage::State::Shown, ""},
        {"/garbage", RemoteImage::State::Failed, "not a picture"},
        {"/huge", RemoteImage::State::Failed, "larger than"},
        {"/huge-declared", RemoteImage::State::Failed, "larger than"},
        {"/missing", RemoteImage::State::Failed, "404"},
        {"/slow", RemoteImage::State::Failed, "no answer"},
    };
    std::vector<RemoteImage*> images;
    for (const Case& c : cases) {
        Image* image = CreateImage(root, c.path, {100, 100});
        auto* remote = image->sceneObject().AddComponent<RemoteImage>();
        remote->placeholder = placeholder;
        remote->SetAddress(server.Url(c.path));
        images.push_back(remote);
    }
    // Frames go on while every download is out: none of them waits for the network.
    for (int i = 0; i < 20; ++i) peer->RunFrame(1.f / 60);
    auto* downloader = PictureDownloader::Of(*peer);
    EXPECT_EQ(images.back()->state(), RemoteImage::State::Loading) << "the stalled server has not answered";
    PumpUntil(*peer, [&] { return downloader->pending() == 0; });
    // PumpUntil may have run out of time, and the states below are final only once nothing is
    // pending.
    ASSERT_EQ(downloader->pending(), 0);
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(images[i]->state(), cases[i].expected);
        EXPECT_NE(images[i]->error().find(cases[i].reason), std::string::npos) << images[i]->error();
        const Sprite& shown = images[i]->image->sprite;
        if (cases[i].expected == RemoteImage::State::Shown) {
            // Stops the test here if there is no texture, since the next line dereferences it. The
            // 16 is the width PictureServer gave its PNG.
            ASSERT_TRUE(shown.source);
            EXPECT_EQ(shown.source->width(), 16);
        } else {
            EXPECT_EQ(shown, placeholder);
        }
    }
    // Only the good picture reached the cache, under the hash of its address.
    std::vector<std::string> files;
    // Lists everything in the cache folder, so a file left by any failed download would break the
    // count of one.
    for (const auto& e : std::filesystem::directory_iterator(dir / "pictures")) files.push_back(e.path().filename().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], PictureDownloader::CacheFileName(server.Url("/good.png")));
    EXPECT_EQ(files[0].size(), 64u + 4u);
}

TEST_F(PictureDownloadTest, ACachedPictureShowsWithoutTheServerAndBadAddressesAreRefused) {
    std::string url;
    {
        // This scope downloads the picture once and then destroys both peer and server. What the
        // second half can still use is the folder on disk.
        PictureServer server;
        url = server.Url("/good.png");
        auto peer = MakePeer({});
        PeerScope scope(*peer);
        std::shared_ptr<Texture> got;
        PictureDownloader::Of(*peer)->Request(url, [&](std::shared_ptr<Texture> t, const std::string&) { got = t; });
        PumpUntil(*peer, [&] { return got != nullptr; });
        ASSERT_TRUE(got);
    }
    // A new peer with the same cache folder. The address must be exactly the one used before,
    // because the cache file's name is derived from it.
    auto peer = MakePeer({});
    PeerScope scope(*peer);
    auto* downloader = PictureDownloader::Of(*peer);
    std::shared_ptr<Texture> cached;
    downloader->Request(url, [&](std::shared_ptr<Texture> t, const std::string&) { cached = t; });
    std::vector<std::string> errors;
    // In turn: a scheme other than HTTP, a space in the path, a line break that would start
    // another header line in the request, and an empty host.
    for (const char* bad : {"file:///etc/passwd", "http://127.0.0.1/a b", "http://127.0.0.1/x\r\nHost: evil", "http:///nohost"})
        downloader->Request(bad, [&](std::shared_ptr<Texture> t, const std::string& e) {
            EXPECT_FALSE(t);
            errors.push_back(e);
        });
    // The callbacks write to locals by reference, so the test pumps until no request is pending
    // before it reads them.
    PumpUntil(*peer, [&] { return downloader->pending() == 0; });
    ASSERT_TRUE(cached) << "the server is gone; the picture came from the cache";
    EXPECT_EQ(cached->width(), 16);
    // Each refused address must call back exactly once: a lost callback gives fewer than four
    // errors, a repeated one more.
    ASSERT_EQ(errors.size(), 4u);
    for (const std::string& e : errors) EXPECT_FALSE(e.empty());
}
