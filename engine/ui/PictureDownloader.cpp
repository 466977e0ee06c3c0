/*
 * Fetches pictures on worker threads and answers on the peer's main thread. A request is queued
 * under a mutex; a worker takes it, tries the disk cache, downloads on a miss, decodes, stores the
 * bytes and posts the result back to the peer. Queue, stop flag and the list of running HTTP
 * clients live in one shared state block, which posted answers keep alive. Shutdown sets the flag,
 * stops the clients and joins the workers before that block can go.
 */
#include "engine/ui/PictureDownloader.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Texture.h"

namespace Korvane::Engine::Ui {

namespace {

struct Address {
    std::string origin;  // scheme://host[:port]
    std::string path;    // starts with '/'
};

// Splits an http(s) address; refuses spaces and control characters, which could change the request.
std::optional<Address> ParseAddress(const std::string& address, std::string& error) {
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F) {
            error = "the address holds a space or control character";
            return std::nullopt;
        }
    std::size_t schemeEnd = address.find("://");
    std::string scheme = schemeEnd == std::string::npos ? "" : address.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") {
        error = "only http and https addresses are downloaded";
        return std::nullopt;
    }
    std::size_t hostStart = schemeEnd + 3;
    std::size_t pathStart = address.find('/', hostStart);
    std::string host = address.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    // An address with user information before the host is refused here as well, because the origin
    // must be only host and port.
    if (host.empty() || host.find('@') != std::string::npos) {
        error = "the address names no host";
        return std::nullopt;
    }
    // The path keeps everything from the first slash on, query included; without a slash the root
    // is requested.
    return Address{scheme + "://" + host, pathStart == std::string::npos ? "/" : address.substr(pathStart)};
}

bool ReadFile(const std::filesystem::path& file, std::size_t cap, std::string& out) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    // A missing, empty or oversized file counts as a cache miss, so lowering the byte cap also
    // shuts out larger files cached earlier.
    if (ec || size == 0 || size > cap) return false;
    std::ifstream in(file, std::ios::binary);
    out.resize(size);
    return static_cast<bool>(in.read(out.data(), static_cast<std::streamsize>(size)));
}

// Written beside the final name and renamed, so a reader never sees half a file.
void WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path temporary = file;
    temporary += ".part";
    {
        // The inner scope closes the stream, and so flushes it, before the rename. Failures are
        // not reported: the picture is still delivered and is merely not cached.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return;
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) std::filesystem::remove(temporary, ec);
}

}  // namespace

// Workers use this through a plain pointer, which holds because the destructor joins them; posted
// answers hold a shared pointer because they can run after the downloader is gone.
struct PictureDownloader::Impl : std::enable_shared_from_this<PictureDownloader::Impl> {
    Peer& peer;
    PictureDownloadOptions options;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> workers;
    std::atomic<bool> stopping{false};
    std::atomic<int> pending{0};
    std::vector<httplib::Client*> inFlight;  // under `mutex`; stopped at shutdown so no worker waits on a socket

    Impl(Peer& p, PictureDownloadOptions o) : peer(p), options(std::move(o)) {}

    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                // The stop flag is tested before the queue, so shutdown wins over waiting jobs.
                if (stopping) return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            // The job runs with the mutex released; otherwise one download would block the other
            // workers and every new request.
            job();
        }
    }

    // Downloads into `body`; empty result on success, else the reason.
    std::string Download(const Address& a, std::string& body) {
        httplib::Client client(a.origin);
        if (!client.is_valid()) return "this build cannot download from " + a.origin.substr(0, a.origin.find(':'));
        // Zero or negative settings become 1 ms.
        auto ms = [](int v) { return std::chrono::milliseconds(std::max(1, v)); };
        client.set_connection_timeout(ms(options.connectTimeoutMilliseconds));
        client.set_read_timeout(ms(options.readTimeoutMilliseconds));
        client.set_write_timeout(ms(options.readTimeoutMilliseconds));
        // Redirects are not followed, so a 302 ends as a failure with that status.
        client.set_follow_location(false);
        const auto deadline = std::chrono::steady_clock::now() + ms(options.totalTimeoutMilliseconds);
        {
            std::lock_guard lock(mutex);
            // Tested under the mutex that the destructor holds while setting the flag: a client is
            // either listed in time to be stopped there, or never starts its request.
            if (stopping) return "stopped";
            inFlight.push_back(&client);
        }
        // Declared after the client and so destroyed before it, on every return path; the
        // destructor can then never find a pointer to a dead client in the list.
        struct Unregister {
            Impl& impl;
            httplib::Client* client;
            ~Unregister() {
                std::lock_guard lock(impl.mutex);
                std::erase(impl.inFlight, client);
            }
        } unregister{*this, &client};
        std::string failure;
        int status = 0;
        auto result = client.Get(
            a.path.c_str(),
            [&](const httplib::Response& response) {
                // This handler runs before the body arrives, so a wrong status or an oversized
                // declared length costs no body download.
                status = response.status;
                if (status != 200) {
                    failure = "the server answered " + std::to_string(status);
                    return false;
                }
                if (response.has_header("Content-Length")) {
                    std::size_t declared = 0;
                    for (char c : response.get_header_value("Content-Length")) {
                        // Stopping once the value passes the cap keeps it from overflowing: with
                        // the default cap of 8388608, a long run of nines ends at 9999999. A
                        // character that is no digit ends the number too.
                        if (c < '0' || c > '9' || declared > options.maxBytes) break;
                        declared = declared * 10 + static_cast<std::size_t>(c - '0');
                    }
                    if (declared > options.maxBytes) {
                        failure = "the picture is larger than " + std::to_string(options.maxBytes) + " bytes";
                        return false;
                    }
                }
                return true;
            },
            [&](const char* data, std::size_t length) {
                if (stopping) {
                    failure = "stopped";
                    return false;
                }
                // The received bytes are counted as well, since a response need not declare its
                // length.
                if (body.size() + length > options.maxBytes) {
                    failure = "the picture is larger than " + std::to_string(options.maxBytes) + " bytes";
                    return false;
                }
                // Looked at only when bytes arrive; a silent connection is left to the read
                // time-out. Together they end both a stalled download and one that trickles.
                if (std::chrono::steady_clock::now() > deadline) {
                    failure = "the download took longer than " + std::to_string(options.totalTimeoutMilliseconds) + " ms";
                    return false;
                }
                body.append(data, length);
                return true;
            });
        // The handlers' own reason comes first, because a request they cancel also comes back as a
        // failed result with a less telling error.
        if (!failure.empty()) return failure;
        if (!result) return "no answer (" + httplib::to_string(result.error()) + ")";
        if (result->status != 200) return "the server answered " + std::to_string(result->status);
        return {};
    }

    void Fetch(const std::string& address, Done done) {
        std::shared_ptr<Texture> picture;
        std::string error;
        std::filesystem::path cached;
        if (!options.cacheFolder.empty()) cached = options.cacheFolder / CacheFileName(address);
        std::string bytes;
        if (!cached.empty() && ReadFile(cached, options.maxBytes, bytes)) {
            // The side limit applies to cached files too, as it may have been lowered since they
            // were stored.
            if (auto image = Bitmap::Decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, &error,
                                            options.maxSide))
                picture = std::make_shared<Texture>(std::move(*image));
            else {
                std::error_code ec;
                std::filesystem::remove(cached, ec);  // a damaged cache entry is fetched again
            }
        }
        if (!picture) {
            // Leftovers of a damaged cache file must go: Download appends to the buffer, and an
            // old error text would make a good download look failed.
            bytes.clear();
            error.clear();
            auto parsed = ParseAddress(address, error);
            if (parsed) error = Download(*parsed, bytes);
            if (error.empty()) {
                if (auto image = Bitmap::Decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                                &error, options.maxSide)) {
                    picture = std::make_shared<Texture>(std::move(*image));
                    // Only bytes that decoded are cached, in their downloaded form, so a later hit
                    // decodes them again.
                    if (!cached.empty()) WriteFileAtomically(cached, bytes);
                } else {
                    error = "not a picture: " + error;
                }
            }
        }
        if (stopping) return;
        peer.Post([self = shared_from_this(), done = std::move(done), picture = std::move(picture), error = std::move(error)] {
            // Counted down on the main thread just before the callback, which therefore no longer
            // sees its own request as pending. Failures pass through here too.
            self->pending.fetch_sub(1);
            if (done) done(picture, error);
        });
    }
};

PictureDownloader::PictureDownloader(Peer& peer, PictureDownloadOptions options)
    : impl_(std::make_shared<Impl>(peer, std::move(options))) {
    // At least one worker starts even if the option is zero or negative, or requests would wait
    // forever.
    for (int i = 0; i < std::max(1, impl_->options.workers); ++i) impl_->workers.emplace_back([impl = impl_.get()] { impl->Work(); });
}

// The flag is set under the mutex so that a worker about to wait cannot miss the wake-up. The lock
// is released before joining, because workers need it to leave their wait and to unregister their
// clients.
PictureDownloader::~PictureDownloader() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        impl_->queue.clear();
        for (httplib::Client* client : impl_->inFlight) client->stop();
    }
    impl_->wake.notify_all();
    for (std::thread& t : impl_->workers) t.join();
}

namespace {
struct DownloaderSlot {
    std::unique_ptr<PictureDownloader> downloader;
};
}  // namespace

PictureDownloader& PictureDownloader::Install(Peer& peer, PictureDownloadOptions options) {
    auto& slot = peer.Statics<DownloaderSlot>();
    // The old downloader is destroyed first, which joins its workers before the new ones start.
    slot.downloader.reset();
    slot.downloader = std::make_unique<PictureDownloader>(peer, std::move(options));
    return *slot.downloader;
}

PictureDownloader* PictureDownloader::Of(Peer& peer) { return peer.Statics<DownloaderSlot>().downloader.get(); }

void PictureDownloader::Request(std::string address, Done done) {
    // Counted before it is queued, so a fast worker's answer cannot bring the count below zero.
    impl_->pending.fetch_add(1);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->queue.push_back([impl = impl_.get(), address = std::move(address), done = std::move(done)]() mutable {
            impl->Fetch(address, std::move(done));
        });
    }
    impl_->wake.notify_one();
}

int PictureDownloader::pending() const { return impl_->pending.load(); }

const PictureDownloadOptions& PictureDownloader::options() const { return impl_->options; }

std::string PictureDownloader::CacheFileName(const std::string& address) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(address.data(), address.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string name;
    for (unsigned int i = 0; i < size; ++i) {
        // Each byte gives two digits, high half first: 0xA7 becomes "a7". The 32 bytes of a
        // SHA-256 make 64 digits before the extension.
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 15];
    }
    return name + ".pic";
}

}  // namespace Korvane::Engine::Ui
