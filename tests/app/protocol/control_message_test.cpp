// The control channel's messages: their wire text, strict reading, and what an unknown tag gives.
#include "app/protocol/control_message.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

using R = SessionRight;

TEST(ControlMessage, EveryMessageTravelsAsItsTaggedObjectAndReadsBack)
{
    const std::vector<std::pair<ControlMessage, std::string>> cases = {
        {ControlHello{}, R"({"t":"hello"})"},
        {ControlMouseMove{.x = 0.25, .y = 0.5}, R"({"t":"mouse_move","x":0.25,"y":0.5})"},
        {ControlMouseButton{.down = true, .x = 0.25, .y = 0.5, .button = "right"},
         R"({"t":"mouse_down","x":0.25,"y":0.5,"button":"right"})"},
        {ControlMouseButton{.down = false, .x = 0, .y = 1, .button = "left"},
         R"({"t":"mouse_up","x":0.0,"y":1.0,"button":"left"})"},
        {ControlWheel{.x = 1, .y = 0, .dx = 0, .dy = -120}, R"({"t":"wheel","x":1.0,"y":0.0,"dx":0.0,"dy":-120.0})"},
        {ControlKey{.down = true, .code = 4, .text = "a", .mods = {"shift"}},
         R"({"t":"key_down","code":4,"text":"a","mods":["shift"]})"},
        {ControlKey{.down = false, .code = 4, .text = std::nullopt, .mods = {}},
         R"({"t":"key_up","code":4,"text":null,"mods":[]})"},
        {ControlKeyCombo{.name = "ctrl_alt_del"}, R"({"t":"key_combo","name":"ctrl_alt_del"})"},
        {ControlBlockInput{.on = true}, R"({"t":"block_input","on":true})"},
        {ControlSelectScreen{.index = 1}, R"({"t":"select_screen","index":1})"},
        {ControlQuality{.mode = "fluid"}, R"({"t":"quality","mode":"fluid"})"},
        {ControlPrivacy{.on = false}, R"({"t":"privacy","on":false})"},
        {ControlScreenshotRequest{}, R"({"t":"screenshot"})"},
        {ControlRecord{.on = true}, R"({"t":"record","on":true})"},
        {ControlLinkRequest{}, R"({"t":"link_request"})"},
        {ControlLinked{}, R"({"t":"linked"})"},
        {ControlChat{.text = "hi", .ts = 5}, R"({"t":"chat","text":"hi","ts":5})"},
        {ControlClipboard{.mime = "text/plain", .data = "x"}, R"({"t":"clipboard","mime":"text/plain","data":"x"})"},
        {ControlEnd{.reason = "ended_by_host"}, R"({"t":"end","reason":"ended_by_host"})"},
        {ControlHostInfo{.platform = "linux"}, R"({"t":"host_info","platform":"linux"})"},
        {ControlScreens{.items = {{0, "A", 800, 600, true}}},
         R"({"t":"screens","items":[{"index":0,"name":"A","width":800,"height":600,"primary":true}]})"},
        {ControlRights{.rights = {R::control, R::files}}, R"({"t":"rights","rights":["control","files"]})"},
        {ControlCursor{.id = 7, .w = 32, .h = 32, .hx = 1, .hy = 2, .sw = 0, .png = {1, 2, 3}},
         R"({"t":"cursor","id":7,"w":32,"h":32,"hx":1,"hy":2,"sw":0,"png":"AQID"})"},
        {ControlScreenshotData{.png = Bytes{1, 2, 3}}, R"({"t":"screenshot_data","png":"AQID"})"},
        {ControlScreenshotPart{.id = 1, .seq = 0, .last = true, .png = "AQID"},
         R"({"t":"screenshot_part","id":1,"seq":0,"last":true,"png":"AQID"})"},
        {ControlLinkToken{.deviceToken = std::nullopt, .refused = true},
         R"({"t":"link_token","device_token":null,"refused":true})"},
    };
    // The case list must cover every message type, plus one extra. ControlMouseButton is written
    // as either mouse_down or mouse_up, and ControlKey as either key_down or key_up, so each of
    // those two types appears twice.
    ASSERT_EQ(cases.size(), std::variant_size_v<ControlMessage> + 2);  // two tags for buttons and keys
    for (const auto& [message, wire] : cases) {
        SCOPED_TRACE(wire);
        // The exact text is compared, so key order, number formatting such as "0.0" for a zero
        // double, and null for an absent optional are all part of the wire format.
        EXPECT_EQ(encodeControlMessage(message).dump(), wire);
        // controlTag must return the same tag the encoder writes under "t".
        EXPECT_EQ(controlTag(message), parseJsonObject(wire)["t"].get<std::string>());
        // Decoding the wire text must give back an equal message. This covers the base64 png
        // fields: the bytes {1,2,3} are written as "AQID".
        EXPECT_EQ(decodeControlMessage(parseJsonObject(wire)), message);
    }
}

TEST(ControlMessage, MissingKeysGiveDefaultsAndNumbersAreTruncated)
{
    // The returned optional is dereferenced without a check, so this helper is only for tags the
    // decoder knows.
    const auto read = [](const char* text) { return *decodeControlMessage(parseJsonObject(text)); };
    EXPECT_EQ(read(R"({"t":"mouse_move"})"), ControlMessage(ControlMouseMove{}));
    EXPECT_EQ(read(R"({"t":"chat"})"), ControlMessage(ControlChat{}));
    // A fractional key code is truncated toward zero, 4.9 becoming 4. The missing text and mods
    // take their defaults.
    EXPECT_EQ(read(R"({"t":"key_up","code":4.9})"), ControlMessage(ControlKey{.down = false, .code = 4}));
    EXPECT_EQ(read(R"({"t":"screenshot_data"})"), ControlMessage(ControlScreenshotData{}));
    // A rights list drops unknown names and non-strings here as well, keeping only files.
    EXPECT_EQ(read(R"({"t":"rights","rights":["files","bogus",3]})"), ControlMessage(ControlRights{{R::files}}));
    // A fractional sw is truncated too, 2560.7 becoming 2560.
    EXPECT_EQ(std::get<ControlCursor>(read(R"({"t":"cursor","w":1,"h":1,"hx":0,"hy":0,"sw":2560.7,"png":""})")).sw,
              2560);
}

TEST(ControlMessage, AKeyOfTheWrongTypeOrARequiredKeyMissingFailsTheRead)
{
    // Each entry must throw. Most give a key the wrong JSON type. A cursor without w and a
    // screenshot part without id show that those keys are required. "%%%" is not valid base64, so
    // a png holding it fails.
    for (const char* bad : {
             R"({"t":"wheel","x":"not a number"})",
             R"({"t":"mouse_down","button":1})",
             R"({"t":"key_down","mods":["shift",1]})",
             R"({"t":"key_down","mods":"shift"})",
             R"({"t":"key_down","text":5})",
             R"({"t":"chat","text":5})",
             R"({"t":"clipboard","data":{"text":"x"}})",
             R"({"t":"privacy","on":"yes"})",
             R"({"t":"select_screen","index":"1"})",
             R"({"t":"screens","items":[3]})",
             R"({"t":"screens","items":{}})",
             R"({"t":"rights","rights":"control"})",
             R"({"t":"cursor","w":"32","h":32,"hx":1,"hy":2,"png":"AQID"})",
             R"({"t":"cursor","h":32,"hx":1,"hy":2,"png":"AQID"})",
             R"({"t":"cursor","w":32,"h":32,"hx":1,"hy":2,"png":"%%%"})",
             R"({"t":"screenshot_data","png":"%%%"})",
             R"({"t":"screenshot_part","seq":0,"png":"AQID"})",
             R"({"t":"link_token","refused":"no"})",
             R"({"t":5})",
         }) {
        EXPECT_THROW(decodeControlMessage(parseJsonObject(bad)), FormatError) << bad;
    }
    // A top-level value that is not an object is a format error, not an unknown message.
    EXPECT_THROW(decodeControlMessage(Json::array()), FormatError);
}

TEST(ControlMessage, AnUnknownOrMissingTagIsNoMessage)
{
    // An unrecognised tag gives an empty result rather than an error. A numeric tag, by contrast,
    // throws.
    EXPECT_EQ(decodeControlMessage(parseJsonObject(R"({"t":"something_new","x":1})")), std::nullopt);
    EXPECT_EQ(decodeControlMessage(parseJsonObject(R"({"x":1})")), std::nullopt);
}

}  // namespace
}  // namespace pv
