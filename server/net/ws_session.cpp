/*
 * Carries one WebSocket from the HTTP upgrade to its end, on the socket's strand, for plain and
 * TLS streams alike. run() starts the accept; onAccept hands the socket to the hub and starts the
 * read loop and the idle timer. Each frame goes to the hub, and when the hub answers false no new
 * read starts until resume() posts one. Outgoing frames pass through send() and enqueue() into a
 * bounded queue written one frame at a time, and a requested close waits until that queue is
 * empty. finish() is reached only from a failed read; it tells the hub and logs the cause.
 */
#include "server/net/ws_session.h"

#include "server/log/server_log.h"
#include "server/signaling/signaling_hub.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

namespace pv::server {
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace {

// The codes that only mean "the other side went away" are not worth a warning.
bool expected(beast::error_code ec)
{
    // Used for failed writes and closes to decide whether to log: timeouts and truncated TLS
    // shutdowns count as a peer that simply left.
    return ec == websocket::error::closed || ec == net::error::operation_aborted || ec == net::error::eof ||
           ec == net::error::connection_reset || ec == net::error::broken_pipe || ec == beast::error::timeout ||
           ec == net::ssl::error::stream_truncated;
}

}  // namespace

// The idle timer takes the stream's executor, so its handler runs on the same strand as reads and
// writes; the id is a pre-increment of the shared counter, so each session takes a new value.
template <class Stream>
WsSession<Stream>::WsSession(Stream&& stream, const SessionContext& context, std::string remote, bool tls)
    : ws_(std::move(stream)),
      idle_(ws_.get_executor()),
      context_(context),
      id_(++context.nextConnectionId),
      remote_(std::move(remote)),
      tls_(tls)
{
}

template <class Stream>
void WsSession<Stream>::run(Request request)
{
    // Removes any deadline on the TCP layer; from here on the handshake limit below and the idle
    // timer govern the socket.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = std::chrono::seconds(10);
    // The idle time is watched here (armIdle): Beast's own idle timer is set again on every read.
    timeout.idle_timeout = websocket::stream_base::none();
    // The server sends no pings, so a client stays open only by sending something within the idle
    // time.
    timeout.keep_alive_pings = false;
    ws_.set_option(timeout);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(beast::http::field::server, "peraview-server"); }));
    // A larger message fails the read with message_too_big, which finish() reports as "frame too
    // big".
    ws_.read_message_max(context_.maxFrameBytes);
    // The handler holds a shared_ptr, so the session must already be owned by one when run() is
    // called, and it lives until the handshake ends.
    ws_.async_accept(request, beast::bind_front_handler(&WsSession::onAccept, this->shared_from_this()));
}

template <class Stream>
void WsSession<Stream>::onAccept(beast::error_code ec)
{
    if (ec) {
        context_.log.debug("conn#" + std::to_string(id_) + " " + remote_ + " upgrade failed: " + ec.message());
        return;
    }
    // opened_ lets doClose() act; a close asked before the accept completes never sends a frame.
    opened_ = true;
    context_.log.info("conn#" + std::to_string(id_) + " " + remote_ + " open" + (tls_ ? " (tls)" : " (plain)"));
    context_.hub.onOpen(this->shared_from_this());
    doRead();
    // doRead() has just set readSince_, so the first deadline is the idle time from now, e.g. 60 s
    // with the default.
    armIdle(readSince_ + context_.idleTimeout);
}

template <class Stream>
void WsSession<Stream>::armIdle(std::chrono::steady_clock::time_point deadline)
{
    // The deadline comes from the read start known when arming; a later read moves readSince_, and
    // the handler re-arms instead of closing. Example with 60 s: armed at t=0, a new read at t=45,
    // wake at 60, due is 105, so the timer waits until 105.
    idle_.expires_at(deadline);
    idle_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
        // An error here is the cancel from finish(); returning drops the timer's shared_ptr.
        if (ec || self->finished_) return;
        const auto due = self->readSince_ + self->context_.idleTimeout;
        if (std::chrono::steady_clock::now() < due) return self->armIdle(due);
        // Silent for the whole idle time: the pending read fails and finish() logs why.
        self->idleClosed_ = true;
        beast::error_code ignored;
        // Closing the socket makes the pending read fail, which is what runs finish().
        beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
}

template <class Stream>
void WsSession<Stream>::doRead()
{
    // The idle time is measured from this moment, so silence counts from when the previous frame
    // was handed off.
    readSince_ = std::chrono::steady_clock::now();
    ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::onRead, this->shared_from_this()));
}

template <class Stream>
void WsSession<Stream>::onRead(beast::error_code ec, std::size_t)
{
    if (ec) return finish(ec);
    // The hub gets a view into the read buffer, which is consumed right after onText returns; when
    // it returns false no read is pending until resume().
    const auto data = buffer_.cdata();
    const bool done = context_.hub.onText(this->shared_from_this(),
                                          std::string_view(static_cast<const char*>(data.data()), data.size()));
    buffer_.consume(buffer_.size());
    if (done) doRead();
}

template <class Stream>
void WsSession<Stream>::resume()
{
    // Posted even when already on the strand, so the next read never starts inside the hub's call.
    net::post(ws_.get_executor(), [self = this->shared_from_this()] { self->doRead(); });
}

template <class Stream>
void WsSession<Stream>::send(std::shared_ptr<const std::string> text)
{
    // An answer to this socket's own frame is already on its strand: no hop needed.
    if (ws_.get_executor().running_in_this_thread()) return enqueue(std::move(text));
    // queue_ and the flags are touched on the strand only, so other threads post the frame there.
    net::post(ws_.get_executor(),
              [self = this->shared_from_this(), text = std::move(text)]() mutable { self->enqueue(std::move(text)); });
}

template <class Stream>
void WsSession<Stream>::enqueue(std::shared_ptr<const std::string> text)
{
    // Frames after a close request or after finish() are dropped silently.
    if (closeWanted_ || finished_) return;
    // With the defaults a client is dropped at 1024 queued frames or past 8 MiB: 8,100 KiB queued
    // plus a 100 KiB frame is 8,200 KiB, above 8,192 KiB.
    if (queue_.size() >= context_.maxQueuedFrames || queuedBytes_ + text->size() > context_.maxQueuedBytes)
        return drop("cannot keep up");
    queuedBytes_ += text->size();
    queue_.push_back(std::move(text));
    // One async_write at a time; while writing_ is set, onWrite continues the chain.
    if (!writing_) doWrite();
}

template <class Stream>
void WsSession<Stream>::doWrite()
{
    // A close asked while writing runs here, after the last queued frame has gone out.
    if (queue_.empty()) {
        writing_ = false;
        if (closeWanted_) doClose();
        return;
    }
    writing_ = true;
    ws_.text(true);
    // The buffer points into the string at the queue's front, which stays there until onWrite pops
    // it.
    ws_.async_write(net::buffer(*queue_.front()),
                    beast::bind_front_handler(&WsSession::onWrite, this->shared_from_this()));
}

template <class Stream>
void WsSession<Stream>::onWrite(beast::error_code ec, std::size_t)
{
    if (ec) {
        writing_ = false;
        if (!expected(ec)) context_.log.warn("conn#" + std::to_string(id_) + " write failed: " + ec.message());
        return;  // the read side notices the broken socket and finishes
    }
    // Subtracts the same size enqueue() added, keeping queuedBytes_ equal to the bytes still
    // queued.
    queuedBytes_ -= queue_.front()->size();
    queue_.pop_front();
    doWrite();
}

template <class Stream>
void WsSession<Stream>::close(std::uint16_t code, std::string reason)
{
    net::post(ws_.get_executor(), [self = this->shared_from_this(), code, reason = std::move(reason)]() mutable {
        // Only the first close counts; its code and reason are what finish() later logs as "by
        // server".
        if (self->closeWanted_ || self->finished_) return;
        self->closeWanted_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
        // During a write, doWrite() starts the close once the queue drains.
        if (!self->writing_) self->doClose();
    });
}

template <class Stream>
void WsSession<Stream>::doClose()
{
    // closing_ keeps async_close to a single call.
    if (closing_ || !opened_) return;
    closing_ = true;
    // A peer that never answers the close frame must not hold the socket.
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
    // Once the close completes, the pending read fails with websocket::error::closed and finish()
    // logs the server's reason.
    ws_.async_close(*closeWanted_, [self = this->shared_from_this()](beast::error_code ec) {
        if (ec && !expected(ec))
            self->context_.log.debug("conn#" + std::to_string(self->id_) + " close failed: " + ec.message());
    });
}

template <class Stream>
void WsSession<Stream>::drop(const char* why)
{
    // No close frame is sent: the queue is emptied and the socket closed, so the pending read
    // fails; setting closeWanted_ stops later frames and makes finish() log code 1008 with this
    // reason.
    context_.log.warn("conn#" + std::to_string(id_) + " " + remote_ + " dropped: " + why);
    queue_.clear();
    queuedBytes_ = 0;
    closeWanted_ = websocket::close_reason(websocket::close_code::policy_error, why);
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
}

template <class Stream>
void WsSession<Stream>::finish(beast::error_code ec)
{
    // Runs once; cancelling the timer makes its handler return and release its shared_ptr.
    if (finished_) return;
    finished_ = true;
    idle_.cancel();
    context_.hub.onClose(*this);
    std::string line = "conn#" + std::to_string(id_) + " " + remote_ + " closed";
    // The cause is picked in order: a close the server asked for, the client's close frame, idle,
    // oversized frame, then any other error.
    if (closeWanted_)
        line += " by server (" + std::to_string(closeWanted_->code) + " " +
                std::string(closeWanted_->reason.data(), closeWanted_->reason.size()) + ")";
    else if (ec == websocket::error::closed)
        line += " by client (" + std::to_string(ws_.reason().code) + ")";
    else if (idleClosed_ || ec == beast::error::timeout)
        line += ": idle timeout";
    else if (ec == websocket::error::message_too_big)
        line += ": frame too big";
    else
        line += ": " + ec.message();
    context_.log.info(line);
}

// The template is defined in this file, so only these two stream types can be used.
template class WsSession<PlainStream>;
template class WsSession<TlsStream>;

}  // namespace pv::server
