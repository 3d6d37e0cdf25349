#pragma once

#include "app/engine/binary_messenger.h"
#include "app/engine/method_codec.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <string>

namespace pv {

// The handler's answer to one method call, to be given exactly once: success(), error() or
// notImplemented(). Copies share the answer. A second answer is ignored and logged; when the last
// copy is dropped without an answer, the caller gets "not implemented". Main thread only.
class MethodResult {
public:
    void success(MethodValue value = {}) const;
    void error(std::string code, std::string message = {}, MethodValue details = {}) const;
    void notImplemented() const;
    bool isAnswered() const { return reply_.isSent(); }

private:
    friend class MethodChannel;
    MethodResult(BinaryReply reply, std::string method) : reply_(std::move(reply)), method_(std::move(method)) {}
    void answer(Bytes bytes) const;

    BinaryReply reply_;
    std::string method_;
};

// A named method channel over the messenger with the standard method codec, usable from both ends:
// the application calls invokeMethod(), the host program's service installs a handler.
//
// The handler runs on the main thread for each call, in arrival order, and may answer at once or
// later. A handler that throws answers an error with code "error" and the exception's text (unless
// it had answered); a call that cannot be decoded is answered with the error "malformed_call".
//
// Ownership: the channel keeps its handler registered until it is destroyed or the handler is
// cleared; a newer channel of the same name that installed its own handler is left alone. The
// messenger must outlive the channel. A pending invokeMethod() does not need the channel any more.
class MethodChannel final {
public:
    using Handler = std::function<void(const MethodCall& call, MethodResult result)>;

    MethodChannel(BinaryMessenger& messenger, std::string name);
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const std::string& name() const { return name_; }

    // Calls the method with one argument (null when left out). Completes with the handler's answer,
    // or "not implemented" when the channel has no handler. Throws FormatError when the answer
    // cannot be decoded.
    QCoro::Task<MethodResponse> invokeMethod(std::string method, MethodValue argument = {}) const;

    // Installs the handler, replacing this channel's previous one; an empty function removes it.
    void setMethodCallHandler(Handler handler);

private:
    BinaryMessenger* messenger_;
    std::string name_;
    std::uint64_t registration_ = 0;
};

}  // namespace pv
