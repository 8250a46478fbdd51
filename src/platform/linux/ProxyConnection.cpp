/*
 * Runs one SOCKS 5 client connection as a chain of steps: each step either reads a fixed number of
 * bytes into chunk_ or writes a reply, and names the member function to run once that completes.
 * Every asynchronous read, write, connect or splice carries a heap Pending that holds a shared
 * pointer to the connection, so the object lives as long as some operation is outstanding. When
 * the last callback returns without starting another, the destructor closes both sockets. A write
 * with no next step closes the connection once it is sent, which is how refusals end. After the
 * upstream connect succeeds, two splices copy bytes in both directions until either one finishes.
 */
#include "platform/linux/ProxyConnection.h"

#include "platform/LoaderUri.h"

namespace zarvel::platform::linux_backend {

// Keeps the connection alive while one asynchronous operation is pending, and says what
// comes after it.
struct ProxyConnection::Pending {
    std::shared_ptr<ProxyConnection> connection;
    Step next = nullptr;
};

void ProxyConnection::start(std::shared_ptr<const ProxyRules> rules, GSocketConnection* client)
{
    // The shared pointer made here is dropped when start returns; from then on only the Pending of
    // the first read keeps the connection alive.
    auto connection = std::make_shared<ProxyConnection>(std::move(rules), client);
    connection->read(2, &ProxyConnection::greeted);
}

ProxyConnection::ProxyConnection(std::shared_ptr<const ProxyRules> rules, GSocketConnection* client)
    : rules_(std::move(rules)),
      client_(GRef<GSocketConnection>::retain(client)),
      cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
{
}

ProxyConnection::~ProxyConnection()
{
    // Runs when the last Pending is released, so the sockets close as soon as nothing more is
    // pending on them.
    close();
}

void ProxyConnection::read(std::size_t count, Step next)
{
    // Sizes the buffer to exactly the bytes expected, so the next step can rely on chunk_.size()
    // and chunk_.back(). A count of zero runs the next step at once with an empty chunk: a
    // greeting that lists no methods goes straight to methodsRead, which then answers that no
    // method is acceptable.
    chunk_.assign(count, 0);
    if (count == 0)
        return (this->*next)();
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(client_.get()));
    g_input_stream_read_all_async(input, chunk_.data(), count, G_PRIORITY_DEFAULT, cancellable_.get(), onRead,
                                  new Pending{shared_from_this(), next});
}

void ProxyConnection::onRead(GObject* stream, GAsyncResult* result, gpointer data)
{
    // Takes ownership of the Pending that read created; its reference to the connection is
    // released when this callback returns, whether or not the next step started another operation.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    gsize count = 0;
    auto& self = *pending->connection;
    // A client that goes away halfway gets nothing more.
    if (!g_input_stream_read_all_finish(G_INPUT_STREAM(stream), result, &count, nullptr) ||
        count != self.chunk_.size())
        return self.close();
    (self.*pending->next)();
}

void ProxyConnection::write(std::string bytes, Step next)
{
    // Kept in a member rather than a local because the asynchronous write reads the buffer after
    // this call returns.
    writing_ = std::move(bytes);
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(client_.get()));
    g_output_stream_write_all_async(output, writing_.data(), writing_.size(), G_PRIORITY_DEFAULT,
                                    cancellable_.get(), onWritten, new Pending{shared_from_this(), next});
}

void ProxyConnection::onWritten(GObject* stream, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    auto& self = *pending->connection;
    // A null next step means the reply was the last word, as for a refusal or a failed login, so
    // the connection closes once the reply is sent.
    if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, nullptr) || !pending->next)
        return self.close();
    (self.*pending->next)();
}

void ProxyConnection::greeted()
{
    // The greeting is the version byte and a method count; with a count of 3, the next read
    // fetches the three method bytes.
    if (chunk_[0] != socks::kVersion)
        return close();
    read(chunk_[1], &ProxyConnection::methodsRead);
}

void ProxyConnection::methodsRead()
{
    for (auto method : chunk_) {
        if (method == socks::kUserPasswordMethod)
            return write({char(socks::kVersion), char(socks::kUserPasswordMethod)},
                         &ProxyConnection::credentialsHeadRead);
    }
    // Only user/password is ever offered; a client that does not list it is told that no method is
    // acceptable, and the connection then closes.
    write({char(socks::kVersion), char(socks::kNoAcceptableMethod)}, nullptr);
}

void ProxyConnection::credentialsHeadRead()
{
    // The version of the user/password exchange and the user's length.
    read(2, &ProxyConnection::userLengthRead);
}

void ProxyConnection::userLengthRead()
{
    if (chunk_[0] != socks::kUserPasswordVersion)
        return close();
    // The user, then the password's length.
    read(std::size_t(chunk_[1]) + 1, &ProxyConnection::userRead);
}

void ProxyConnection::userRead()
{
    user_.assign(chunk_.begin(), chunk_.end() - 1);
    read(chunk_.back(), &ProxyConnection::passwordRead);
}

void ProxyConnection::passwordRead()
{
    std::string password(chunk_.begin(), chunk_.end());
    // Status 1 reports failure and closes the connection; status 0 reports success and moves on to
    // the request.
    if (!socks::sameCredentials(user_, password, rules_->user, rules_->password))
        return write({char(socks::kUserPasswordVersion), 1}, nullptr);
    write({char(socks::kUserPasswordVersion), 0}, &ProxyConnection::requestHeadRead);
}

void ProxyConnection::requestHeadRead()
{
    // The request's version, command, reserved byte and address type.
    read(4, &ProxyConnection::requestRead);
}

void ProxyConnection::requestRead()
{
    if (chunk_[0] != socks::kVersion)
        return close();
    if (chunk_[1] != socks::kConnect)
        return refuse(socks::Reply::CommandNotSupported);
    // Kept in a member because the address bytes arrive in a later read, which may come after a
    // separate domain length byte.
    addressType_ = chunk_[3];
    if (addressType_ == std::uint8_t(socks::AddressType::DomainName))
        return read(1, &ProxyConnection::domainLengthRead);
    // This gives 6 bytes for IPv4 and 18 for IPv6 (address plus port); an unknown type gets none
    // and is refused.
    auto length = socks::addressLength(addressType_, 0);
    if (!length)
        return refuse(socks::Reply::AddressTypeNotSupported);
    read(*length, &ProxyConnection::addressRead);
}

void ProxyConnection::domainLengthRead()
{
    // The name plus the two port bytes, so a name of 11 bytes reads 13. The dereference holds
    // because addressType_ is the domain type on this path.
    read(*socks::addressLength(addressType_, chunk_[0]), &ProxyConnection::addressRead);
}

void ProxyConnection::addressRead()
{
    auto target = socks::targetOf(socks::AddressType(addressType_), chunk_);
    if (!target)
        return refuse(socks::Reply::NotAllowedByRuleset);
    judge(*target);
}

void ProxyConnection::judge(const socks::Target& target)
{
    // The host is judged as an http URL built from it. A URL that fails to parse, or a missing
    // judge, is refused just like a host the judge rejects.
    auto url = parseLoaderUrl(target.url());
    if (!url || !rules_->judge || rules_->judge->shouldRefuse(*url, UrlRequest{}))
        return refuse(socks::Reply::NotAllowedByRuleset);
    auto client = GRef<GSocketClient>::adopt(g_socket_client_new());
    // The proxy itself goes straight to the judged host, never through another proxy.
    g_socket_client_set_enable_proxy(client.get(), FALSE);
    auto address = GRef<GSocketConnectable>::adopt(g_network_address_new(target.host.c_str(), target.port));
    g_socket_client_connect_async(client.get(), address.get(), cancellable_.get(), connected,
                                  new Pending{shared_from_this(), nullptr});
}

void ProxyConnection::connected(GObject* client, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    auto& self = *pending->connection;
    // A failed connect yields null here, since its error is not collected, and the client is then
    // told the host is unreachable.
    self.upstream_ = GRef<GSocketConnection>::adopt(
        g_socket_client_connect_finish(G_SOCKET_CLIENT(client), result, nullptr));
    if (!self.upstream_)
        return self.refuse(socks::Reply::HostUnreachable);
    // The relays start only after the success reply has been fully sent, so no relayed bytes can
    // overtake it.
    self.write(socks::reply(socks::Reply::Succeeded), &ProxyConnection::relay);
}

void ProxyConnection::relay()
{
    GIOStream* client = G_IO_STREAM(client_.get());
    GIOStream* upstream = G_IO_STREAM(upstream_.get());
    // Set before either splice starts, so the count cannot reach zero before both have been
    // started.
    relaysRunning_ = 2;
    // This splice copies client to upstream and the next copies upstream to client. Both share
    // cancellable_, so cancelling it stops whichever one is still running.
    g_output_stream_splice_async(g_io_stream_get_output_stream(upstream), g_io_stream_get_input_stream(client),
                                 G_OUTPUT_STREAM_SPLICE_NONE, G_PRIORITY_DEFAULT, cancellable_.get(), relayed,
                                 new Pending{shared_from_this(), nullptr});
    g_output_stream_splice_async(g_io_stream_get_output_stream(client), g_io_stream_get_input_stream(upstream),
                                 G_OUTPUT_STREAM_SPLICE_NONE, G_PRIORITY_DEFAULT, cancellable_.get(), relayed,
                                 new Pending{shared_from_this(), nullptr});
}

void ProxyConnection::relayed(GObject* stream, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    auto& self = *pending->connection;
    g_output_stream_splice_finish(G_OUTPUT_STREAM(stream), result, nullptr);
    // Either side ending ends the exchange: the other relay is stopped, and once both have
    // returned the connections close.
    g_cancellable_cancel(self.cancellable_.get());
    // Close waits for the second callback; once that callback returns, no Pending holds the
    // connection any longer and it is destroyed.
    if (--self.relaysRunning_ == 0)
        self.close();
}

void ProxyConnection::refuse(socks::Reply code)
{
    write(socks::reply(code), nullptr);
}

void ProxyConnection::close()
{
    // upstream_ is null until a connect has succeeded, and client_ may be checked the same way, so
    // each is closed only if present.
    for (GSocketConnection* connection : {client_.get(), upstream_.get()}) {
        if (connection)
            g_socket_close(g_socket_connection_get_socket(connection), nullptr);
    }
}

}  // namespace zarvel::platform::linux_backend
