// ErrorMessage as the signaling layer's error value, RegisterMessage.copyWith and the ICE defaults.
#include "app/util/json_reader.h"
#include "sample_messages.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(ErrorMessage, TextFormAddsTheRetryOnlyFromOneSecond)
{
    EXPECT_EQ(ErrorMessage("closed", "connection closed").toString(), "ErrorMessage(closed: connection closed)");
    // A retry of exactly one second is already shown, and an empty message still keeps the colon
    // and space before the retry part.
    EXPECT_EQ(ErrorMessage("busy", "", 1).toString(), "ErrorMessage(busy: , retry in 1s)");

    const auto decoded =
        SignalingMessage::decode(R"({"t":"error","code":"rate_limited","message":"wait","retry_after":2.9})");
    const ErrorMessage* e = decoded->as<ErrorMessage>();
    ASSERT_TRUE(e);
    // The fractional retry_after of 2.9 is cut to whole seconds, giving 2 rather than a rounded 3.
    EXPECT_EQ(e->retryAfter, 2);
    EXPECT_EQ(e->toString(), "ErrorMessage(rate_limited: wait, retry in 2s)");
    // A negative retry is left out of the text, just as the zero retry below is.
    EXPECT_EQ(ErrorMessage("x", "y", -5).toString(), "ErrorMessage(x: y)");
}

TEST(ErrorMessage, IsThrownAndCaughtAsTheSignalingError)
{
    try {
        throw ErrorMessage("timeout", "signaling timeout");
    } catch (const ErrorMessage& e) {
        EXPECT_EQ(e.code, "timeout");
        EXPECT_EQ(e.type(), "error");
    }
    try {
        throw ErrorMessage("closed", "connection closed", 0, "r1");
    } catch (const std::exception& e) {
        // Caught through std::exception, what() gives the same text as toString, with no retry
        // part for a zero retry and no request id.
        EXPECT_STREQ(e.what(), "ErrorMessage(closed: connection closed)");
    }
}

TEST(RegisterMessage, CopyWithReplacesOnlyTheToken)
{
    const RegisterMessage m = test::sampleRegister();
    const RegisterMessage renewed = m.copyWith("tok2");
    RegisterMessage expected = m;
    expected.deviceToken = "tok2";
    EXPECT_EQ(renewed, expected);
    // An absent token keeps the existing one rather than clearing it, so the copy equals the
    // original.
    EXPECT_EQ(m.copyWith(std::nullopt), m);

    RegisterMessage first;
    // On a default message with no token, an absent replacement leaves the token absent.
    EXPECT_EQ(first.copyWith(std::nullopt).deviceToken, std::nullopt);
}

TEST(IceConfig, DefaultIsOneStunServerOnThePortOfTheProtocol)
{
    const IceConfig c = IceConfig::defaultFor("stun.test.invalid");
    // The single server has one URL built from the stun scheme, the given host and a fixed port;
    // no username or credential keys appear.
    EXPECT_EQ(c.toJson().dump(), R"({"iceServers":[{"urls":["stun:stun.test.invalid:19302"]}]})");
    // fromJson reads back exactly what toJson wrote.
    EXPECT_EQ(IceConfig::fromJson(c.toJson()), c);
}

}  // namespace
}  // namespace pv
