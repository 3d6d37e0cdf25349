#pragma once

#include "app/util/bytes.h"
#include "host/services/screen_rect.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pv::test {

// Wine exports wine_get_version from ntdll; Windows does not.
bool runningUnderWine();

// Dispatches this thread's messages (with TranslateMessage) for `time`, or until `done` holds.
void pumpMessages(std::chrono::milliseconds time, const std::function<bool()>& done = {});

// The folder of the running test executable (helper programs lie beside it).
std::filesystem::path executableFolder();

// A fresh empty folder under the temporary folder, removed with the object.
class TempFolder final {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Captures the debug log while alive.
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& lines() const { return *lines_; }
    bool contains(std::string_view part) const;

private:
    std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
};

// A top-level pop-up window filled with one colour, topmost, that records the input messages it
// receives. Brought to the foreground and focused on creation.
class TestWindow final {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    TestWindow(const ScreenRect& rect, COLORREF colour);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return window_; }
    // The received messages among WM_KEYDOWN/UP, WM_SYSKEYDOWN/UP, WM_CHAR, the button messages
    // and the two wheel messages, in order.
    const std::vector<Message>& messages() const { return messages_; }
    std::vector<Message> messagesOf(UINT message) const;
    void clear() { messages_.clear(); }
    // Pumps until `count` recorded messages of kind `message` arrived (at most 3 s).
    bool waitFor(UINT message, std::size_t count = 1);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    HBRUSH brush_ = nullptr;
    std::vector<Message> messages_;
};

// A decoded picture: 32-bit BGRA rows, top-down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
    // RGB of one pixel.
    COLORREF at(int x, int y) const;
};

// Decodes PNG bytes with WIC; nullopt when they are not a PNG file.
std::optional<Picture> decodePng(const Bytes& png);

}  // namespace pv::test
