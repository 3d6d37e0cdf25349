/*
 * Names icons as 16-bit codes. 0 means no icon, codes 1 and 2 are shapes that PvIcons::paint draws
 * itself, and every other constant is a glyph of the icon font. Every glyph code here lies in the
 * Unicode private use area (U+E000 to U+F8FF), which is why font() turns off font merging: any
 * other font would show nothing meaningful for these code points. Since the type is char16_t, a
 * code above 0xFFFF cannot be stored.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace pv {

// An icon of the Material Icons font (Debian fonts-material-design-icons-iconfont) by its code
// point, or one of the few outlined forms that font lacks, which are drawn as vector paths.
using PvIconCode = char16_t;

namespace PvIcons {
// paint() returns at once for this value, so a button with no icon can pass it without drawing
// anything.
inline constexpr PvIconCode none = 0;
// Drawn here (the font has only the filled forms).
inline constexpr PvIconCode desktopWindowsOutlined = 0x0001;
// paintOutlined draws the laptop for any code other than desktopWindowsOutlined. A new outlined
// form therefore needs a new low code and its own branch there, as well as a check in paint().
inline constexpr PvIconCode computerOutlined = 0x0002;
// Font glyphs, by their Material names.
inline constexpr PvIconCode home = 0xe88a;
inline constexpr PvIconCode contacts = 0xe0ba;
inline constexpr PvIconCode importContacts = 0xe0e0;  // address book
inline constexpr PvIconCode history = 0xe889;
inline constexpr PvIconCode schedule = 0xe8b5;  // clock
inline constexpr PvIconCode settings = 0xe8b8;
inline constexpr PvIconCode apple = 0xea80;
inline constexpr PvIconCode android = 0xe859;
inline constexpr PvIconCode desktopWindows = 0xe30c;
inline constexpr PvIconCode computer = 0xe30a;
inline constexpr PvIconCode monitor = 0xef5b;
// The suffix keeps the name clear of the C++ keyword "public".
inline constexpr PvIconCode publicGlobe = 0xe80b;
inline constexpr PvIconCode contentCopy = 0xe14d;
inline constexpr PvIconCode check = 0xe5ca;
inline constexpr PvIconCode checkCircle = 0xe86c;
inline constexpr PvIconCode close = 0xe5cd;
inline constexpr PvIconCode inbox = 0xe156;
inline constexpr PvIconCode devices = 0xe1b1;
inline constexpr PvIconCode search = 0xe8b6;
inline constexpr PvIconCode add = 0xe145;
inline constexpr PvIconCode edit = 0xe3c9;
// The suffix keeps the name clear of the C++ keyword "delete".
inline constexpr PvIconCode deleteIcon = 0xe872;
inline constexpr PvIconCode arrowForward = 0xe5c8;
inline constexpr PvIconCode arrowBack = 0xe5c4;
inline constexpr PvIconCode chevronRight = 0xe5cc;
inline constexpr PvIconCode person = 0xe7fd;
inline constexpr PvIconCode personAdd = 0xe7fe;
inline constexpr PvIconCode lock = 0xe897;
inline constexpr PvIconCode lockPerson = 0xf8f3;
inline constexpr PvIconCode visibility = 0xe8f4;
inline constexpr PvIconCode mouse = 0xe323;
inline constexpr PvIconCode keyboard = 0xe312;
inline constexpr PvIconCode folder = 0xe2c7;
// file and insertDriveFile (below) hold the same code point, so they draw the same glyph.
inline constexpr PvIconCode file = 0xe24d;
inline constexpr PvIconCode upload = 0xf09b;
inline constexpr PvIconCode download = 0xf090;
inline constexpr PvIconCode errorOutline = 0xe001;
inline constexpr PvIconCode warningAmber = 0xf083;
inline constexpr PvIconCode infoOutline = 0xe88f;
inline constexpr PvIconCode callEnd = 0xe0b1;
inline constexpr PvIconCode chat = 0xe0b7;
inline constexpr PvIconCode screenshot = 0xf056;
inline constexpr PvIconCode screenShare = 0xe0e2;
inline constexpr PvIconCode mic = 0xe029;
inline constexpr PvIconCode micOff = 0xe02b;
inline constexpr PvIconCode videocam = 0xe04b;
inline constexpr PvIconCode videocamOff = 0xe04c;
inline constexpr PvIconCode fullscreen = 0xe5d0;
inline constexpr PvIconCode fullscreenExit = 0xe5d1;
inline constexpr PvIconCode moreVert = 0xe5d4;
inline constexpr PvIconCode refresh = 0xe5d5;
inline constexpr PvIconCode star = 0xe838;
inline constexpr PvIconCode starBorder = 0xe83a;
inline constexpr PvIconCode link = 0xe157;
inline constexpr PvIconCode share = 0xe80d;
inline constexpr PvIconCode qrCode = 0xef6b;
inline constexpr PvIconCode wifi = 0xe63e;
inline constexpr PvIconCode wifiOff = 0xe648;
inline constexpr PvIconCode cloudOff = 0xe2c1;
inline constexpr PvIconCode logout = 0xe9ba;
inline constexpr PvIconCode login = 0xea77;
inline constexpr PvIconCode tune = 0xe429;
inline constexpr PvIconCode speed = 0xe9e4;
inline constexpr PvIconCode barChart = 0xe26b;
inline constexpr PvIconCode shield = 0xe9e0;
inline constexpr PvIconCode verifiedUser = 0xe8e8;
inline constexpr PvIconCode block = 0xe14b;
inline constexpr PvIconCode bolt = 0xea0b;
inline constexpr PvIconCode darkMode = 0xe51c;
inline constexpr PvIconCode lightMode = 0xe518;
inline constexpr PvIconCode language = 0xe894;
inline constexpr PvIconCode openInNew = 0xe89e;
inline constexpr PvIconCode expandMore = 0xe5cf;
inline constexpr PvIconCode dragIndicator = 0xe945;
inline constexpr PvIconCode contentPaste = 0xe14f;
inline constexpr PvIconCode notifications = 0xe7f4;
inline constexpr PvIconCode micNone = 0xe02a;        // outlined microphone
inline constexpr PvIconCode photoCamera = 0xe412;
inline constexpr PvIconCode stopCircle = 0xef71;
inline constexpr PvIconCode fiberRecord = 0xe061;    // a filled dot
inline constexpr PvIconCode chatBubbleOutline = 0xe0cb;
inline constexpr PvIconCode arrowUpward = 0xe5d8;
inline constexpr PvIconCode arrowDownward = 0xe5db;
inline constexpr PvIconCode callReceived = 0xe0b5;   // arrow down-left
inline constexpr PvIconCode callMade = 0xe0b2;       // arrow up-right
inline constexpr PvIconCode send = 0xe163;
inline constexpr PvIconCode checkCircleOutline = 0xe92d;
inline constexpr PvIconCode fingerprint = 0xe90d;
inline constexpr PvIconCode insertDriveFile = 0xe24d;

// The icon font at `px` pixels.
QFont font(qreal px);
// Draws `icon` centred in `box` at `px` pixels in `color`. Draws nothing for `none`.
void paint(QPainter& p, const QRectF& box, PvIconCode icon, qreal px, const QColor& color);
}  // namespace PvIcons

}  // namespace pv
