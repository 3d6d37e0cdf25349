#include "win32_test_support.h"

#include "app/engine/debug_log.h"

#include <wincodec.h>

#include <atomic>

namespace pv::test {

bool runningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void pumpMessages(std::chrono::milliseconds time, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + time;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done && done()) return;
        if (std::chrono::steady_clock::now() >= end) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

std::filesystem::path executableFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

TempFolder::TempFolder()
{
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("pv-win32-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

LogCapture::LogCapture()
{
    setDebugLogSinkForTests([lines = lines_](std::string_view line) { lines->emplace_back(line); });
}

LogCapture::~LogCapture()
{
    setDebugLogSinkForTests({});
}

bool LogCapture::contains(std::string_view part) const
{
    for (const std::string& line : *lines_)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

TestWindow::TestWindow(const ScreenRect& rect, COLORREF colour) : brush_(CreateSolidBrush(colour))
{
    static const ATOM windowClass = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = &TestWindow::procedure;
        c.hInstance = GetModuleHandleW(nullptr);
        c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        c.lpszClassName = L"PeraviewTestWindow";
        return RegisterClassW(&c);
    }();
    (void)windowClass;
    window_ = CreateWindowExW(WS_EX_TOPMOST, L"PeraviewTestWindow", L"test", WS_POPUP, rect.left, rect.top, rect.width,
                              rect.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(window_);
    UpdateWindow(window_);
    pumpMessages(std::chrono::milliseconds(100));
}

TestWindow::~TestWindow()
{
    DestroyWindow(window_);
    DeleteObject(brush_);
    pumpMessages(std::chrono::milliseconds(20));
}

std::vector<TestWindow::Message> TestWindow::messagesOf(UINT message) const
{
    std::vector<Message> out;
    for (const Message& m : messages_)
        if (m.message == message) out.push_back(m);
    return out;
}

bool TestWindow::waitFor(UINT message, std::size_t count)
{
    pumpMessages(std::chrono::milliseconds(3000), [&] { return messagesOf(message).size() >= count; });
    // A little longer, so that messages that should not come have had their chance.
    pumpMessages(std::chrono::milliseconds(30));
    return messagesOf(message).size() >= count;
}

LRESULT CALLBACK TestWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, self->brush_);
        return 1;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        if (self) self->messages_.push_back({message, wParam, lParam});
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

COLORREF Picture::at(int x, int y) const
{
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return RGB(bgra[i + 2], bgra[i + 1], bgra[i]);
}

std::optional<Picture> decodePng(const Bytes& png)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::optional<Picture> result;
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    GUID format{};
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()))) &&
        SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetContainerFormat(&format)) && IsEqualGUID(format, GUID_ContainerFormatPng) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom))) {
        UINT w = 0;
        UINT h = 0;
        converter->GetSize(&w, &h);
        Picture picture;
        picture.width = static_cast<int>(w);
        picture.height = static_cast<int>(h);
        picture.bgra.resize(static_cast<std::size_t>(w) * h * 4);
        if (SUCCEEDED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(picture.bgra.size()), picture.bgra.data())))
            result = std::move(picture);
    }
    if (converter) converter->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    if (stream) stream->Release();
    if (factory) factory->Release();
    return result;
}

}  // namespace pv::test
