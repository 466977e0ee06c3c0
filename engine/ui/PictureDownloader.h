#pragma once
// Pictures from web addresses, for the UI: each request is downloaded and decoded on a worker thread,
// kept in a disk cache in the data folder (one file per address, named by the SHA-256 of the address),
// and handed back on the peer's main thread a later frame. A download that fails, is larger than the
// cap, is not a picture, or takes too long answers with no picture and the reason; the frame loop never
// waits for one.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>


namespace Korvane::Engine {
class Peer;
class Texture;
}  // namespace Korvane::Engine

namespace Korvane::Engine::Ui {

struct PictureDownloadOptions {
    std::filesystem::path cacheFolder;       // empty: no disk cache
    std::size_t maxBytes = 8u << 20;         // a larger body fails, [1, ...)
    int maxSide = 4096;                      // pixels; a larger picture fails before it is decoded
    int connectTimeoutMilliseconds = 5000;
    int readTimeoutMilliseconds = 10000;     // no byte for this long fails
    int totalTimeoutMilliseconds = 30000;    // the whole download, > 0
    int workers = 2;                         // downloads at once, >= 1
};

// Held by its peer (installed where the peer is set up) and looked up with Of().
class PictureDownloader {
public:
    // Called on the main thread: the picture, or null with the reason.
    using Done = std::function<void(std::shared_ptr<Texture> picture, const std::string& error)>;

    PictureDownloader(Peer& peer, PictureDownloadOptions options);
    // Ends the workers; a download in flight stops at its next received bytes or time-out. Answers not yet
    // delivered are dropped.
    ~PictureDownloader();
    PictureDownloader(const PictureDownloader&) = delete;
    PictureDownloader& operator=(const PictureDownloader&) = delete;

    // Gives `peer` its downloader (replacing one it had); it lives until the peer's statics go.
    static PictureDownloader& Install(Peer& peer, PictureDownloadOptions options);
    // The peer's downloader, or null when it has none.
    static PictureDownloader* Of(Peer& peer);

    // Fetches `address` ("http://host[:port]/path"; https where the HTTP library has TLS): from the disk
    // cache when it holds the address, else from the network. `done` runs on the main thread.
    void Request(std::string address, Done done);
    // Requests not yet answered.
    int pending() const;
    const PictureDownloadOptions& options() const;

    // The cache file's name for an address: hexadecimal SHA-256 of it, so the address never reaches a path.
    static std::string CacheFileName(const std::string& address);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace Korvane::Engine::Ui
