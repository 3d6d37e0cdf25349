/*
 * Copies a contact with selected fields changed, converts it to and from JSON, and derives avatar
 * initials from its name. The initials come from a small local UTF-8 decoder that splits the name
 * at commas and Unicode white space. The first character of each of the first two pieces is
 * upper-cased through a C.UTF-8 locale, or by ASCII rules when that locale cannot be created.
 */
#include "app/models/contact.h"

#include "app/models/copy_with.h"
#include "app/util/json_reader.h"

#include <locale.h>
#include <clocale>
#include <cwctype>

namespace pv {
namespace {

// One character of UTF-8 text: its code point, or nothing for a byte that starts no valid
// sequence (such a byte is then a character of its own).
struct Utf8Char {
    // begin and size locate the bytes in the name, so a character with no code point can still be
    // copied out unchanged.
    std::size_t begin = 0, size = 1;
    std::optional<char32_t> code;
};

// Decodes the character that starts at pos, which must be below s.size(). For example, "é" is
// stored as the bytes C3 A9: C3 gives cp 0x03, and (0x03 << 6) | 0x29 gives 0xE9, with a size of
// 2.
Utf8Char nextChar(std::string_view s, std::size_t pos)
{
    const auto b = static_cast<unsigned char>(s[pos]);
    Utf8Char c{pos, 1, std::nullopt};
    std::size_t len = 0;
    char32_t cp = 0;
    if (b < 0x80) return {pos, 1, b};
    if ((b & 0xE0) == 0xC0)
        len = 2, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0)
        len = 3, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0)
        len = 4, cp = b & 0x07;
    else
        return c;
    // For a sequence cut off by the end of the text, only the lead byte is consumed, so the next
    // call starts at the following byte.
    if (pos + len > s.size()) return c;
    for (std::size_t i = 1; i < len; ++i) {
        const auto cont = static_cast<unsigned char>(s[pos + i]);
        if ((cont & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (cont & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by length. It rejects overlong forms such as C0 80 (0 is below 0x80), values
    // past U+10FFFF, and the surrogate range, which UTF-8 may not encode.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return c;
    return {pos, len, cp};
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Unicode case and space rules come from the C library's UTF-8 locale, whatever the process
// locale is; without it only ASCII is handled.
locale_t unicodeLocale()
{
    // The locale is created once, on first use. When newlocale fails it is null, and each caller
    // tests for that before using it.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return loc;
}

bool isSeparator(char32_t cp)
{
    // A comma splits pieces as well, so "Doe, Jane" gives "DJ".
    if (cp == ',') return true;
    if (const locale_t loc = unicodeLocale()) return iswspace_l(static_cast<wint_t>(cp), loc);
    // Without the locale, the separators are the space and \t, \n, \v, \f and \r.
    return cp == ' ' || (cp >= '\t' && cp <= '\r');
}

void appendUpper(std::string& out, std::string_view text, const Utf8Char& c)
{
    if (!c.code) {
        out.append(text.substr(c.begin, c.size));
        return;
    }
    char32_t cp = *c.code;
    if (const locale_t loc = unicodeLocale())
        cp = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
    else if (cp >= 'a' && cp <= 'z')
        cp -= 'a' - 'A';
    appendUtf8(out, cp);
}

}  // namespace

Contact Contact::copyWith(const Changes& c) const
{
    Contact out = *this;
    // lastSeen and lastConnected are optionals themselves, so assignIfSet would deduce two
    // different T for them; they are therefore set by hand below.
    assignIfSet(out.id, c.id);
    assignIfSet(out.online, c.online);
    if (c.lastSeen) out.lastSeen = c.lastSeen;
    if (c.lastConnected) out.lastConnected = c.lastConnected;
    return out;
}

std::string Contact::initials() const
{
    // The first character of each piece between runs of white space or commas.
    std::vector<Utf8Char> firsts;
    bool inPiece = false;
    // The loop stops once two pieces are found, so "ann marie smith" gives "AM".
    for (std::size_t pos = 0; pos < name.size() && firsts.size() < 2;) {
        const Utf8Char c = nextChar(name, pos);
        const bool separator = c.code && isSeparator(*c.code);
        // inPiece is false at the start and after each separator, so leading separators and runs
        // of separators start no empty piece.
        if (!separator && !inPiece) firsts.push_back(c);
        inPiece = !separator;
        pos += c.size;
    }
    // An undecodable byte counts as a character here, so only an empty name or a name of
    // separators alone gives "?".
    if (firsts.empty()) return "?";
    std::string out;
    for (const Utf8Char& c : firsts) appendUpper(out, name, c);
    return out;
}

Contact Contact::fromJson(const Json& json)
{
    const JsonReader r(json);
    Contact c;
    // online and lastSeen are not read here; they come from presence.
    c.id = r.text("id");
    c.pvId = r.string("pv_id");
    c.name = r.string("name");
    c.tags = r.stringList("tags");
    c.trusted = r.boolean("trusted");
    if (const auto d = r.date("last_connected")) c.lastConnected = d->toLocal();
    c.platform = r.optionalString("platform");
    return c;
}

Json Contact::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["pv_id"] = pvId;
    j["name"] = name;
    j["tags"] = tags;
    j["trusted"] = trusted;
    j["last_connected"] = lastConnected ? Json(lastConnected->toLocal().toIso8601()) : Json(nullptr);
    j["platform"] = platform ? Json(*platform) : Json(nullptr);
    return j;
}

}  // namespace pv
