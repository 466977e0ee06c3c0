/*
 * Serves HTTP/1.1, plain or over TLS, on a pool of threads that all run one io_context. The accept
 * loop checks the connection caps, then hands each socket to a Connection, which reads a request,
 * calls the handler, writes the reply and either waits for the next request or closes. Each
 * accepted socket has its own strand, so a connection's state needs no lock; only the connection
 * counts are shared under a mutex. Start opens the listener before it launches the threads, and
 * Stop closes the listener before it stops them.
 */
#include "backend/http/HttpFront.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Korvane::Backend {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// State shared by the accept loop and the connections. Connections hold plain references to it, so
// it has to outlive them; the member order below takes care of that on destruction.
struct HttpFront::Impl {
    ServerConfig config;
    Handler handler;
    std::function<std::string(int)> reject;
    std::mutex countsMutex;
    int connections = 0;
    std::unordered_map<std::string, int> perAddress;
    std::optional<asio::ssl::context> tls;
    // Declared after everything a connection touches, so connections still queued in it are
    // destroyed first.
    asio::io_context io;
    // The acceptor and the retry timer are bound to `io`, so they come after it and are destroyed
    // before it.
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> acceptRetry;
    std::vector<std::thread> ioThreads;
    bool running = false;

    Impl(const ServerConfig& c, Handler h, std::function<std::string(int)> r)
        : config(c), handler(std::move(h)), reject(std::move(r)) {}

    // Counts a new connection; false (and nothing counted) when a cap is reached.
    bool Admit(const std::string& address) {
        std::lock_guard lock(countsMutex);
        // operator[] creates an entry of 0 for a new address. If the total cap then refuses the
        // connection, that entry is erased again, so the map holds only addresses with open
        // connections.
        int& mine = perAddress[address];
        if (connections >= config.MaxConnections || mine >= config.MaxConnectionsPerAddress) {
            if (mine == 0) perAddress.erase(address);
            return false;
        }
        ++connections;
        ++mine;
        return true;
    }

    // Undoes one successful Admit. Connections end on whichever thread drops their last reference,
    // hence the lock.
    void Leave(const std::string& address) {
        std::lock_guard lock(countsMutex);
        --connections;
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    }

    void Accept();
    void Refuse(tcp::socket socket);
};

namespace {

// One client connection, kept alive only by the shared_ptr that its pending operation's callback
// holds. A callback that returns without starting another operation therefore ends the connection:
// the object is destroyed, its socket closes and its place in the counts is given back.
template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    Connection(HttpFront::Impl& front, Stream stream, std::string address)
        : front_(front), config_(front.config), stream_(std::move(stream)), address_(std::move(address)),
          buffer_(config_.MaxHeaderBytes + 64 * 1024) {}

    ~Connection() { front_.Leave(address_); }

    void Run() {
        if constexpr (tlsStream) {
            // The handshake gets the header timeout to itself; ReadHeader starts the clock afresh
            // for the first request.
            Tcp().expires_after(seconds(config_.HeaderTimeoutSeconds));
            stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (!ec) self->ReadHeader();
            });
        } else {
            ReadHeader();
        }
    }

private:
    static constexpr bool tlsStream = !std::is_same_v<Stream, beast::tcp_stream>;

    beast::tcp_stream& Tcp() { return beast::get_lowest_layer(stream_); }

    // A kept-alive connection may idle until the next request's first byte; from there on that
    // request has the same deadlines as a first one.
    void AwaitNext() {
        // A client may send its next request without waiting for the reply. Those bytes are
        // already in buffer_, so waiting on the socket for them could idle until the timeout.
        if (buffer_.size() > 0) return ReadHeader();  // already sent behind the last one
        Tcp().expires_after(seconds(config_.IdleTimeoutSeconds));
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) return;
                                    self->buffer_.commit(n);
                                    self->ReadHeader();
                                });
    }

    void ReadHeader() {
        // A parser handles a single message, so each request gets a new one. buffer_ is kept,
        // since it may already hold the start of this request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(config_.MaxHeaderBytes));
        parser_->body_limit(config_.MaxBodyBytes);
        readStart_ = Clock::now();
        Tcp().expires_after(seconds(config_.HeaderTimeoutSeconds));
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        if (ec) return Failed(ec);
        std::size_t fields = 0;
        for (auto it = parser_->get().begin(); it != parser_->get().end(); ++it) ++fields;
        // The body, if there is one, is still unread at this point, so the connection cannot be
        // reused and is closed after the reply.
        if (fields > config_.MaxHeaderFields) return Reply({431, front_.reject(431), 0}, true);
        // A request without a body is complete once its header is parsed.
        if (parser_->is_done()) return Dispatch();
        // The body has its own deadline, never past the whole request's.
        bodyDeadline_ = std::min(Clock::now() + seconds(config_.BodyTimeoutSeconds),
                                 readStart_ + seconds(config_.RequestTimeoutSeconds));
        if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
            // The client waits for this before it sends the body.
            continue_.emplace(http::status::continue_, 11);
            Tcp().expires_at(bodyDeadline_);
            return http::async_write(stream_, *continue_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                if (error) return;
                self->ReadBody();
            });
        }
        ReadBody();
    }

    void ReadBody() {
        // The deadline is a fixed point in time, so time spent sending the 100 reply counts
        // against it. With a body timeout of 10 s, a request timeout of 15 s and a header that
        // took 8 s, the body gets min(18, 15) - 8 = 7 s.
        Tcp().expires_at(bodyDeadline_);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) return self->Failed(error);
                             self->Dispatch();
                         });
    }

    // A request that could not be read. Past a deadline the stream has already closed the socket.
    void Failed(beast::error_code ec) {
        // These mean that the peer has gone, the operation was cancelled or a deadline passed, so
        // there is nobody to answer. Returning drops the last reference and closes the connection.
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::ssl::error::stream_truncated || ec == asio::error::operation_aborted ||
            ec == beast::error::timeout) {
            return;
        }
        if (ec == http::error::header_limit) return Reply({431, front_.reject(431), 0}, true);
        if (ec == http::error::body_limit) return Reply({413, front_.reject(413), 0}, true);
        if (ec == http::error::buffer_overflow) return Reply({431, front_.reject(431), 0}, true);
        Reply({400, front_.reject(400), 0}, true);
    }

    void Dispatch() {
        // The read deadline must not run on while the handler works; Reply sets a new one for the
        // write.
        Tcp().expires_never();
        auto message = parser_->release();
        HttpRequest request;
        request.Method.assign(message.method_string().data(), message.method_string().size());
        std::string_view target(message.target().data(), message.target().size());
        auto query = target.find('?');
        // `target` points into `message`, so the parts are copied out. "/v1/news?count=5" gives
        // the path "/v1/news" and the query "count=5"; with no '?', find returns npos and substr
        // takes the whole target.
        request.Path = std::string(target.substr(0, query));
        if (query != std::string_view::npos) request.Query = std::string(target.substr(query + 1));
        auto authorization = message[http::field::authorization];
        request.Authorization.assign(authorization.data(), authorization.size());
        request.Body = std::move(message.body());
        request.RemoteAddress = address_;
        // With a limit of 100, the 100th request makes served_ 100, the comparison fails, and its
        // reply is the last one on this connection.
        keepAlive_ = message.keep_alive() && ++served_ < config_.MaxRequestsPerConnection;
        // Runs here, on this connection's strand: a handler that waits on the database holds one of
        // the front's threads and nothing of any other connection.
        HttpResponse response;
        // An exception that escaped here would leave io.run() and end the process, so it becomes a
        // 500. The request was read in full, so the connection may still be kept.
        try {
            response = front_.handler(request);
        } catch (...) {
            response = {500, front_.reject(500), 0};
        }
        Reply(std::move(response), false);
    }

    void Reply(HttpResponse response, bool close) {
        // `close` can only turn keep-alive off; otherwise the choice made in Dispatch stands.
        if (close) keepAlive_ = false;
        // The message lives in a member because async_write only refers to it and it must last
        // until the callback runs.
        response_.emplace(static_cast<http::status>(response.Status), 11);
        response_->set(http::field::content_type, "application/json");
        if (response.RetryAfterSeconds > 0) response_->set(http::field::retry_after, std::to_string(response.RetryAfterSeconds));
        response_->keep_alive(keepAlive_);
        response_->body() = std::move(response.Body);
        // Derives Content-Length from the body, so it has to come after the body is set.
        response_->prepare_payload();
        Tcp().expires_after(seconds(config_.WriteTimeoutSeconds));
        http::async_write(stream_, *response_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            if (self->keepAlive_) return self->AwaitNext();
            self->Finish();
        });
    }

    // Ends the connection after a last reply. A client still sending (a refused body) would get a
    // reset that can destroy the reply before it is read, so what it sends is read and dropped for
    // a moment first.
    void Finish() {
        beast::error_code ignored;
        if constexpr (tlsStream) {
            Tcp().socket().shutdown(tcp::socket::shutdown_both, ignored);
        } else {
            // Closing only the sending side tells the client that the reply is complete while its
            // remaining bytes can still be read.
            Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
            // Set once and not renewed by Drain, so the whole drain lasts at most about 2 seconds
            // however slowly the client sends.
            Tcp().expires_after(seconds(2));
            Drain();
        }
    }

    void Drain() {
        Tcp().async_read_some(asio::buffer(drain_), [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
            self->drained_ += n;
            // Stops after 1 MiB, which is 256 full reads of 4096 bytes, or at the first error,
            // including the client's close and the deadline.
            if (!ec && self->drained_ < (1u << 20)) self->Drain();
        });
    }

    // Members are initialised in this order, and buffer_ takes its size limit from config_, so
    // config_ must stay above it.
    HttpFront::Impl& front_;
    const ServerConfig& config_;
    Stream stream_;
    std::string address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
    std::optional<http::response<http::empty_body>> continue_;
    Clock::time_point readStart_;
    Clock::time_point bodyDeadline_;
    int served_ = 0;
    bool keepAlive_ = false;
    std::array<char, 4096> drain_{};
    std::size_t drained_ = 0;
};

}  // namespace

void HttpFront::Impl::Accept() {
    // The new socket gets a strand of its own, while this callback runs on the acceptor's strand.
    // Stop closes the acceptor on that same strand, so the is_open checks here cannot race with
    // it.
    acceptor->async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
        if (ec) {
            // Out of file descriptors or memory: wait a moment rather than spin on the error.
            acceptRetry->expires_after(std::chrono::milliseconds(50));
            acceptRetry->async_wait([this](beast::error_code waitError) {
                if (!waitError && acceptor->is_open()) Accept();
            });
            return;
        }
        beast::error_code addressError;
        // Fails if the client has already disconnected; the socket is then dropped and the loop
        // goes on to the next one.
        auto endpoint = socket.remote_endpoint(addressError);
        if (!addressError) {
            std::string address = endpoint.address().to_string();
            socket.set_option(tcp::no_delay(true), addressError);
            // A place is counted here before the Connection exists, and its destructor gives it
            // back. A refused socket holds no place, so Refuse must not call Leave.
            if (!Admit(address)) {
                Refuse(std::move(socket));
            } else if (tls) {
                std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(
                    *this, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls), address)
                    ->Run();
            } else {
                std::make_shared<Connection<beast::tcp_stream>>(*this, beast::tcp_stream(std::move(socket)), address)
                    ->Run();
            }
        }
        // Re-arms the loop, so one accept is pending at a time. The error path above returns
        // before this and leaves the re-arming to the timer.
        Accept();
    });
}

// Over a connection cap: plain HTTP gets a short 503 (the client learns why); TLS is just closed.
void HttpFront::Impl::Refuse(tcp::socket socket) {
    if (tls) return;
    struct Refusal {
        beast::tcp_stream stream;
        http::response<http::string_body> reply;
    };
    // The stream and the reply are held together by the callback's shared_ptr, so both last until
    // the write finishes or its 2 seconds run out.
    auto refusal = std::make_shared<Refusal>(Refusal{beast::tcp_stream(std::move(socket)), {http::status::service_unavailable, 11}});
    refusal->reply.set(http::field::content_type, "application/json");
    refusal->reply.set(http::field::retry_after, "1");
    refusal->reply.keep_alive(false);
    refusal->reply.body() = reject(503);
    refusal->reply.prepare_payload();
    refusal->stream.expires_after(seconds(2));
    http::async_write(refusal->stream, refusal->reply, [refusal](beast::error_code, std::size_t) {
        beast::error_code ignored;
        refusal->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    });
}

HttpFront::HttpFront(const ServerConfig& config, Handler handler, std::function<std::string(int)> reject)
    : impl_(std::make_unique<Impl>(config, std::move(handler), std::move(reject))) {}

HttpFront::~HttpFront() { Stop(); }

int HttpFront::Start() {
    Impl& i = *impl_;
    if (i.running) throw std::runtime_error("the service is already running");
    // Naming either file asks for TLS. If only one is set, starting fails rather than falling back
    // to plain HTTP.
    bool tls = !i.config.CertFile.empty() || !i.config.KeyFile.empty();
    if (tls) {
        if (i.config.CertFile.empty() || i.config.KeyFile.empty()) {
            throw std::runtime_error("TLS needs both a certificate and a key");
        }
        try {
            i.tls.emplace(asio::ssl::context::tls_server);
            i.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                               asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                               asio::ssl::context::no_tlsv1_1);
            i.tls->use_certificate_chain_file(i.config.CertFile);
            i.tls->use_private_key_file(i.config.KeyFile, asio::ssl::context::pem);
        } catch (const std::exception&) {
            // Accept and Tls() take a filled `tls` to mean that TLS is on, so a half-loaded
            // context is removed.
            i.tls.reset();
            throw std::runtime_error("cannot load the TLS certificate or key");
        }
    }
    try {
        tcp::endpoint endpoint(asio::ip::make_address(i.config.Host), static_cast<unsigned short>(i.config.Port));
        i.acceptor.emplace(asio::make_strand(i.io));
        i.acceptor->open(endpoint.protocol());
        i.acceptor->set_option(asio::socket_base::reuse_address(true));
        i.acceptor->bind(endpoint);
        i.acceptor->listen(asio::socket_base::max_listen_connections);
    } catch (const std::exception&) {
        i.acceptor.reset();
        throw std::runtime_error("cannot listen on " + i.config.Host + ":" + std::to_string(i.config.Port));
    }
    // With a configured port of 0 the system picks a free one, so the real port is read back from
    // the socket and returned.
    int port = i.acceptor->local_endpoint().port();
    // Sharing the acceptor's executor keeps the retry callback, the accept callback and the close
    // in Stop on one strand.
    i.acceptRetry.emplace(i.acceptor->get_executor());
    // Has to come before the threads start: run() returns at once when the io_context has no work,
    // and the pending accept is that work.
    i.Accept();
    for (int t = 0; t < i.config.Threads; ++t) i.ioThreads.emplace_back([&i] { i.io.run(); });
    i.running = true;
    return port;
}

// Does nothing when the front is not running, so the destructor may call it after an explicit
// Stop. It joins the front's threads, so it must not be called from a handler, which runs on one
// of them.
void HttpFront::Stop() {
    Impl& i = *impl_;
    if (!i.running) return;
    i.running = false;
    std::promise<void> closed;
    asio::post(i.acceptor->get_executor(), [&i, &closed] {
        beast::error_code ignored;
        i.acceptor->close(ignored);
        i.acceptRetry->cancel();
        closed.set_value();
    });
    // The posted function uses the local `closed` and needs a running io thread, so this wait has
    // to finish before io.stop().
    closed.get_future().wait();
    // Threads in a handler finish it before they return from run().
    i.io.stop();
    for (auto& t : i.ioThreads) t.join();
    i.ioThreads.clear();
}

bool HttpFront::Tls() const { return impl_->tls.has_value(); }

}  // namespace Korvane::Backend
