/*
 * Joins the method codec to the binary messenger in both directions. invokeMethod encodes a call,
 * sends it and decodes the answer bytes in a coroutine. setMethodCallHandler registers a messenger
 * handler that decodes each incoming call and wraps its reply in a MethodResult. MethodResult
 * routes every kind of answer through answer(), which sends at most one reply. The registration id
 * from the messenger is what clearing and the destructor use to remove this channel's handler.
 */
#include "app/engine/method_channel.h"

#include "app/engine/debug_log.h"
#include "app/util/format_error.h"

#include <exception>

namespace pv {

void MethodResult::answer(Bytes bytes) const
{
    // Only the first answer goes out; any later success, error or notImplemented is logged and
    // dropped here.
    if (reply_.isSent()) {
        debugLog("method channel " + reply_.channel() + ": second answer to " + method_ + " ignored");
        return;
    }
    reply_.send(std::move(bytes));
}

void MethodResult::success(MethodValue value) const
{
    answer(method_codec::encodeSuccess(value));
}

void MethodResult::error(std::string code, std::string message, MethodValue details) const
{
    answer(method_codec::encodeError({std::move(code), std::move(message), std::move(details)}));
}

void MethodResult::notImplemented() const
{
    answer(method_codec::encodeNotImplemented());
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(&messenger), name_(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    if (registration_) messenger_->removeHandler(name_, registration_);
}

namespace {
QCoro::Task<MethodResponse> decodeAnswer(QCoro::Task<Bytes> answer)
{
    const Bytes bytes = co_await std::move(answer);
    co_return method_codec::decodeResponse(bytes);
}
}  // namespace

QCoro::Task<MethodResponse> MethodChannel::invokeMethod(std::string method, MethodValue argument) const
{
    // The call is encoded before returning, and the task holds only the messenger's send task, so
    // the channel may be destroyed while the answer is pending.
    return decodeAnswer(messenger_->send(name_, method_codec::encodeCall({std::move(method), std::move(argument)})));
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    if (!handler) {
        // Removal goes by this channel's registration id, and resetting it to 0 keeps the
        // destructor from removing it a second time.
        if (registration_) messenger_->removeHandler(name_, registration_);
        registration_ = 0;
        return;
    }
    registration_ = messenger_->setHandler(name_, [handler = std::move(handler)](Bytes message, BinaryReply reply) {
        MethodCall call;
        try {
            call = method_codec::decodeCall(message);
        } catch (const FormatError& e) {
            // Decoding failed before a method name was known, so the result carries an empty
            // method name.
            MethodResult(std::move(reply), {}).error("malformed_call", e.what());
            return;
        }
        MethodResult result(std::move(reply), call.method);
        try {
            handler(call, result);
        } catch (const std::exception& e) {
            // An exception thrown after the handler already answered is swallowed, so the caller
            // never receives two answers.
            if (!result.isAnswered()) result.error("error", e.what());
        }
    });
}

}  // namespace pv
