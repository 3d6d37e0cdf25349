/*
 * Drives one hiredis asynchronous context from an Asio io_context. Link installs hiredis's event
 * hooks, which turn hiredis's read and write interest into async_wait calls on the socket, and
 * hands each readiness back to hiredis. Connect and disconnect callbacks reach the client through
 * Link::owner, which triggers a reconnect one second later. Each reconnect repeats AUTH and
 * SUBSCRIBE from the stored settings. Commands carry a heap-allocated Done as hiredis private
 * data, and onCommandReply frees it.
 */
#include "server/cluster/redis_client.h"

#include "server/log/server_log.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

namespace pv::server {
namespace net = boost::asio;

namespace {

// Copies a hiredis reply into an owned RedisValue, recursing into arrays, so the callback may keep
// it after hiredis frees the reply.
RedisValue copyReply(const redisReply* r)
{
    RedisValue v;
    // hiredis passes a null reply when the command cannot complete, for example while the context
    // is being freed; callers then see an error reply.
    if (!r) {
        v.kind = RedisValue::Kind::error;
        v.text = "disconnected";
        return v;
    }
    switch (r->type) {
        case REDIS_REPLY_INTEGER:
            v.kind = RedisValue::Kind::integer;
            v.integer = r->integer;
            break;
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            v.kind = RedisValue::Kind::text;
            v.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ERROR:
            v.kind = RedisValue::Kind::error;
            v.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ARRAY:
            v.kind = RedisValue::Kind::array;
            for (std::size_t i = 0; i < r->elements; ++i) v.items.push_back(copyReply(r->element[i]));
            break;
        // Nil and other reply types keep the default kind, nil.
        default:
            break;
    }
    return v;
}

void onCommandReply(redisAsyncContext*, void* reply, void* privdata)
{
    // Taking ownership here frees the callback after its one and only reply, even when the
    // callback is empty.
    std::unique_ptr<RedisClient::Done> done(static_cast<RedisClient::Done*>(privdata));
    if (*done) (*done)(copyReply(static_cast<redisReply*>(reply)));
}

}  // namespace

// One hiredis context and its place in the io_context's reactor. hiredis asks to watch the socket
// for reading or writing; the Link waits on it with Asio and hands the events back.
struct RedisClient::Link : std::enable_shared_from_this<Link> {
    Link(net::io_context& ioc, RedisClient* owner) : socket(ioc), owner(owner) {}

    // wantRead records hiredis's current interest, and reading records whether an async_wait is
    // already pending, so repeated addRead calls never stack waits.
    void watchRead()
    {
        wantRead = true;
        if (reading || !ac) return;
        reading = true;
        socket.async_wait(net::posix::stream_descriptor::wait_read,
                          [self = shared_from_this()](boost::system::error_code ec) {
                              self->reading = false;
                              // A wait cancelled by detach, or made stale because delRead cleared
                              // wantRead, returns without calling hiredis.
                              if (ec || !self->ac || !self->wantRead) return;
                              redisAsyncHandleRead(self->ac);
                              // Asio waits fire once, so the watch is re-armed for as long as
                              // hiredis still wants reads.
                              if (self->ac && self->wantRead) self->watchRead();
                          });
    }

    void watchWrite()
    {
        wantWrite = true;
        if (writing || !ac) return;
        writing = true;
        socket.async_wait(net::posix::stream_descriptor::wait_write,
                          [self = shared_from_this()](boost::system::error_code ec) {
                              self->writing = false;
                              if (ec || !self->ac || !self->wantWrite) return;
                              redisAsyncHandleWrite(self->ac);
                              if (self->ac && self->wantWrite) self->watchWrite();
                          });
    }

    // hiredis frees the context (it closes the socket itself).
    void detach()
    {
        // Clearing ac first makes every pending completion handler return early.
        ac = nullptr;
        wantRead = wantWrite = false;
        boost::system::error_code ignored;
        socket.cancel(ignored);
        // release gives up the descriptor without closing it, because hiredis closes the socket
        // itself.
        socket.release();
    }

    redisAsyncContext* ac = nullptr;
    net::posix::stream_descriptor socket;
    RedisClient* owner;
    bool reading = false, writing = false, wantRead = false, wantWrite = false;
    // Set only by the connect callback's success and cleared on disconnect; connected() reads it.
    bool connected = false;
    // The subscription's callback lives as long as the context.
    std::unique_ptr<OnMessage> subscription;
};

RedisClient::RedisClient(net::io_context& ioc, RedisAddress address, ServerLog& log)
    : ioc_(ioc), address_(std::move(address)), log_(log), retry_(ioc)
{
}

RedisClient::~RedisClient()
{
    stop();
}

void RedisClient::start(std::function<void()> onConnected)
{
    onConnected_ = std::move(onConnected);
    stopped_ = false;
    connect();
}

void RedisClient::stop()
{
    stopped_ = true;
    retry_.cancel();
    if (link_ && link_->ac) {
        redisAsyncContext* ac = link_->ac;
        // Reached by hiredis's cleanup hook, which calls detach and so nulls link_->ac before
        // link_ is dropped.
        redisAsyncFree(ac);  // runs every pending callback with an error, then the clean-up hook
    }
    link_.reset();
}

bool RedisClient::connected() const
{
    // True only between a successful connect callback and a disconnect or stop.
    return link_ && link_->ac && link_->connected;
}

void RedisClient::connect()
{
    redisAsyncContext* ac = redisAsyncConnect(address_.host.c_str(), address_.port);
    if (!ac || ac->err) {
        log_.warn(std::string("redis: cannot connect: ") + (ac ? ac->errstr : "out of memory"));
        if (ac) redisAsyncFree(ac);
        // A context that fails at creation is never attached to a Link, so the retry is scheduled
        // directly.
        return scheduleReconnect();
    }
    auto link = std::make_shared<Link>(ioc_, this);
    link->ac = ac;
    // Asio watches hiredis's own socket; the descriptor is released again in detach.
    link->socket.assign(ac->c.fd);
    ac->data = link.get();
    // Both data pointers are raw; the shared Link outlives them because link_ holds it and every
    // pending wait holds a shared_from_this copy.
    ac->ev.data = link.get();
    ac->ev.addRead = [](void* p) { static_cast<Link*>(p)->watchRead(); };
    // Removing interest only clears the flag; a wait already pending sees wantRead false and
    // returns without handling.
    ac->ev.delRead = [](void* p) { static_cast<Link*>(p)->wantRead = false; };
    ac->ev.addWrite = [](void* p) { static_cast<Link*>(p)->watchWrite(); };
    ac->ev.delWrite = [](void* p) { static_cast<Link*>(p)->wantWrite = false; };
    ac->ev.cleanup = [](void* p) { static_cast<Link*>(p)->detach(); };
    redisAsyncSetConnectCallback(ac, [](const redisAsyncContext* c, int status) {
        auto* l = static_cast<Link*>(c->data);
        l->connected = status == REDIS_OK;
        // A null owner means the client has already given up this link, so a late callback does
        // nothing.
        if (l->owner) l->owner->onLinkConnected(status == REDIS_OK);
    });
    redisAsyncSetDisconnectCallback(ac, [](const redisAsyncContext* c, int) {
        auto* l = static_cast<Link*>(c->data);
        l->connected = false;
        if (l->owner) l->owner->onLinkLost();
    });
    // Stored before AUTH and SUBSCRIBE are queued, because command() sends only through link_.
    link_ = link;
    // hiredis queues the command until the connection opens, and Redis answers in order, so AUTH
    // is handled before the SUBSCRIBE below.
    if (!address_.password.empty()) {
        std::vector<std::string> auth{"AUTH"};
        if (!address_.username.empty()) auth.push_back(address_.username);
        auth.push_back(address_.password);
        command(auth, [this](const RedisValue& v) {
            if (!v.ok()) log_.error("redis: authentication failed");
        });
    }
    if (onMessage_) {
        // The callback copy lives in the Link, so its address stays valid as private data for
        // every message on this context.
        link->subscription = std::make_unique<OnMessage>(onMessage_);
        std::vector<const char*> argv{"SUBSCRIBE"};
        std::vector<std::size_t> lengths{9};
        for (const auto& c : channels_) {
            argv.push_back(c.data());
            lengths.push_back(c.size());
        }
        redisAsyncCommandArgv(
            ac,
            [](redisAsyncContext*, void* reply, void* privdata) {
                const auto* r = static_cast<redisReply*>(reply);
                // The SUBSCRIBE confirmations are arrays too, but their first element is not
                // "message", so only published messages reach the callback.
                if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 3) return;
                if (std::string_view(r->element[0]->str, r->element[0]->len) != "message") return;
                (*static_cast<OnMessage*>(privdata))(std::string(r->element[1]->str, r->element[1]->len),
                                                     std::string(r->element[2]->str, r->element[2]->len));
            },
            link->subscription.get(), static_cast<int>(argv.size()), argv.data(), lengths.data());
    }
}

void RedisClient::onLinkConnected(bool ok)
{
    if (!ok) {
        // Detaching the owner stops any later disconnect callback of this failed context from
        // scheduling a second reconnect.
        if (link_) link_->owner = nullptr;
        if (!stopped_) scheduleReconnect();
        return;
    }
    if (wasConnected_) log_.info("redis: connected again");
    wasConnected_ = true;
    if (onConnected_) onConnected_();
}

void RedisClient::onLinkLost()
{
    if (link_) link_->owner = nullptr;
    if (stopped_) return;
    log_.warn("redis: connection lost; trying again");
    scheduleReconnect();
}

void RedisClient::scheduleReconnect()
{
    if (stopped_) return;
    retry_.expires_after(std::chrono::seconds(1));
    // weak_from_this keeps a destroyed client from being touched. The RedisClient must therefore
    // be owned by a shared_ptr, as RedisCluster does.
    retry_.async_wait([self = weak_from_this(), this](boost::system::error_code ec) {
        if (ec || self.expired() || stopped_) return;
        connect();
    });
}

void RedisClient::command(const std::vector<std::string>& args, Done done)
{
    if (!link_ || !link_->ac) {
        // While no context exists, the command fails at once with the "disconnected" error reply
        // instead of waiting.
        if (done) done(copyReply(nullptr));
        return;
    }
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    argv.reserve(args.size());
    lengths.reserve(args.size());
    for (const auto& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    // Ownership passes to hiredis and comes back to onCommandReply, which deletes it after the
    // reply.
    auto* privdata = new Done(std::move(done));
    if (redisAsyncCommandArgv(link_->ac, onCommandReply, privdata, static_cast<int>(argv.size()), argv.data(),
                              lengths.data()) != REDIS_OK) {
        // When hiredis refuses the command, it never calls back, so the callback is freed and
        // failed here.
        std::unique_ptr<Done> owned(privdata);
        if (*owned) (*owned)(copyReply(nullptr));
    }
}

void RedisClient::subscribe(std::vector<std::string> channels, OnMessage onMessage)
{
    // Only stored: the SUBSCRIBE is sent by the next connect(), so call this before start().
    channels_ = std::move(channels);
    onMessage_ = std::move(onMessage);
}

}  // namespace pv::server
