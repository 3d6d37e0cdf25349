// The texts the settings and the address book turn into values: ID lists, initials, tags, the search
// and the contact a save stores.
#include <gtest/gtest.h>

#include "app/ui/contacts/contact_edit_dialog.h"
#include "app/ui/contacts/contact_filter.h"
#include "app/ui/settings/id_list.h"
#include "app/ui/settings/initials.h"

namespace pv {
namespace {

TEST(IdList, SplitsNormalisesKeepsNineDigitsAndDropsRepeats)
{
    struct Case {
        std::string text;
        std::vector<std::string> ids;
    };
    // Commas, semicolons and line breaks separate entries while spaces and hyphens inside an entry
    // are dropped; only nine-digit results stay, so 12345678 and 1234567890 go, and a repeat keeps
    // its first place.
    const Case cases[] = {
        {"123 456 789,987654321;123456789", {"123456789", "987654321"}},
        {"12345678\n123-456-789\r\n", {"123456789"}},
        {"1234567890, abc, ;;", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseIdList(c.text), c.ids) << c.text;
    // Formatting writes one ID per line in groups of three digits.
    EXPECT_EQ(formatIdList({"123456789", "987654321"}), "123 456 789\n987 654 321");
}

TEST(Initials, WordsOfTheTypedName)
{
    // Leading, trailing and repeated spaces are ignored and letters are upper-cased; a blank name
    // gives "?".
    EXPECT_EQ(initialsOf(QStringLiteral("  ana   marie  ")), QStringLiteral("AM"));
    EXPECT_EQ(initialsOf(QStringLiteral("x")), QStringLiteral("X"));
    EXPECT_EQ(initialsOf(QStringLiteral("Office PC")), QStringLiteral("OP"));
    EXPECT_EQ(initialsOf(QStringLiteral("   ")), QStringLiteral("?"));
    // Only the first two words count, and accented letters are upper-cased too.
    EXPECT_EQ(initialsOf(QStringLiteral("élodie durand x")), QStringLiteral("ÉD"));
}

TEST(ContactEntry, TheSavedContactKeepsWhatTheServiceKnows)
{
    Contact existing;
    existing.id = "srv-1";
    existing.pvId = "123456782";
    existing.name = "Old";
    existing.online = true;
    existing.platform = "linux";
    existing.lastSeen = DateTime::now();
    // The name and tags are trimmed, the empty tag is dropped and the ID loses its spaces, while
    // id, online and platform come from the existing contact.
    const ContactEntry e = contactFromEntry(existing, "  New name ", "987 654 324", " a, ,b ", true);
    ASSERT_TRUE(e.contact);
    EXPECT_EQ(e.contact->id, "srv-1");
    EXPECT_EQ(e.contact->pvId, "987654324");
    EXPECT_EQ(e.contact->name, "New name");
    EXPECT_EQ(e.contact->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(e.contact->online);
    EXPECT_EQ(e.contact->platform, std::optional<std::string>("linux"));
    // lastSeen is not carried over, although the existing contact had one.
    EXPECT_FALSE(e.contact->lastSeen);
    // An ID of the right length can still be refused, with "id"; a blank name is refused with
    // "name".
    EXPECT_EQ(contactFromEntry(std::nullopt, "A", "123 456 789", "", false).refusal, "id");
    EXPECT_EQ(contactFromEntry(std::nullopt, "   ", "123456782", "", false).refusal, "name");
}

}  // namespace
}  // namespace pv
