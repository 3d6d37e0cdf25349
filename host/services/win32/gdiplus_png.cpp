#include "host/services/win32/gdiplus_png.h"

#include "app/engine/debug_log.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cwchar>
#include <memory>
#include <vector>

namespace pv {
namespace {

// The first encoder whose MIME type is image/png.
std::optional<CLSID> pngEncoder()
{
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return std::nullopt;
    std::vector<std::uint8_t> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return std::nullopt;
    for (UINT i = 0; i < count; ++i)
        if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, L"image/png") == 0) return codecs[i].Clsid;
    return std::nullopt;
}

struct StreamRelease {
    void operator()(IStream* s) const { s->Release(); }
};

std::optional<Bytes> encode(HBITMAP bitmap)
{
    const std::optional<CLSID> encoder = pngEncoder();
    if (!encoder) {
        debugLog("screenshot failed: GDI+ has no PNG encoder");
        return std::nullopt;
    }
    Gdiplus::Bitmap image(bitmap, nullptr);
    if (image.GetLastStatus() != Gdiplus::Ok) return std::nullopt;

    IStream* rawStream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &rawStream))) return std::nullopt;
    const std::unique_ptr<IStream, StreamRelease> stream(rawStream);
    if (image.Save(stream.get(), &*encoder, nullptr) != Gdiplus::Ok) {
        debugLog("screenshot failed: GDI+ could not encode the PNG");
        return std::nullopt;
    }
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart == 0) return std::nullopt;
    Bytes png(static_cast<std::size_t>(stat.cbSize.QuadPart));
    const LARGE_INTEGER start{};
    ULONG read = 0;
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(png.data(), static_cast<ULONG>(png.size()), &read)))
        return std::nullopt;
    png.resize(read);
    return png;
}

}  // namespace

std::optional<Bytes> encodePngWithGdiplus(HBITMAP bitmap)
{
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
        debugLog("screenshot failed: GDI+ did not start");
        return std::nullopt;
    }
    // The GDI+ objects of encode() are gone before the shutdown.
    std::optional<Bytes> png = encode(bitmap);
    Gdiplus::GdiplusShutdown(token);
    if (png && png->empty()) return std::nullopt;
    return png;
}

}  // namespace pv
