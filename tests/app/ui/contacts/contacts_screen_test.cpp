// The address book in the shell: presence, search, the edit dialog, and the row's action.
#include <QLineEdit>

#include "app/ui/contacts/address_book_row.h"
#include "app/ui/contacts/contacts_screen.h"
#include "app/ui/widgets/pv_id_field.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "app/ui/widgets/pv_switch.h"
#include "app/ui/widgets/pv_text.h"
#include "app/ui/widgets/pv_text_button.h"
#include "tests/app/ui/shell/desktop_screens_fixture.h"
#include "tests/support/run_task.h"

namespace pv::test {
namespace {

// Sets only the ID, name and tags. Every other field keeps Contact's default, so trust, presence
// and the stored id are left to the service or the dialog.
Contact contact(const std::string& pvId, const std::string& name, std::vector<std::string> tags = {})
{
    Contact c;
    c.pvId = pvId;
    c.name = name;
    c.tags = std::move(tags);
    return c;
}

class ContactsTest : public DesktopScreensTest {
protected:
    // The three contacts are saved before open(), so the contacts page already lists them the
    // first time it is built. Page index 1 of the shell is the one that holds the ContactsScreen.
    // ASSERT_NE inside a void helper returns only from this helper, not from the calling test.
    void openContacts(const QString& lang = QStringLiteral("en"), bool dark = false)
    {
        start();
        // The seeds are chosen for the search cases: Alice has one tag, "bob" is lower case with
        // two tags, and Zoé's name holds the digits 456.
        runTask(c->saveContact(contact("987654324", "Alice Martin", {"family"})));
        runTask(c->saveContact(contact("312456007", "bob", {"office", "Lyon"})));
        runTask(c->saveContact(contact("745123455", "Zoé 456")));
        open(lang, dark);
        shell_->select(1);
        settle();
        screen = find<ContactsScreen>();
        ASSERT_NE(screen, nullptr);
    }
    // Names come back in the screen's row order, so comparisons check the ordering as well as who
    // is listed.
    std::vector<std::string> listedNames() const
    {
        std::vector<std::string> names;
        for (AddressBookRow* r : screen->rows()) names.push_back(r->contact().name);
        return names;
    }
    // The text is set directly on the field, and the event loop is settled so the filtered rows
    // are rebuilt before they are read.
    void search(const QString& text)
    {
        screen->searchField()->setText(text);
        settle();
    }

    ContactsScreen* screen = nullptr;
};

// "bob" sits between "Alice Martin" and "Zoé 456" although 'b' comes after 'Z' in byte order, so
// the expected list only holds if names are compared without regard to case.
TEST_F(ContactsTest, PresenceFromTheServiceOrdersTheListAndCountsOnline)
{
    openContacts();
    EXPECT_EQ(screen->summary()->text(), QStringLiteral("3 devices, 0 online"));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Alice Martin", "bob", "Zoé 456"}));
    // Bringing Zoé online puts her first, ahead of the name order, and raises the online count
    // from 0 to 1.
    presence("745123455", true);
    EXPECT_EQ(screen->summary()->text(), QStringLiteral("3 devices, 1 online"));
    EXPECT_EQ(listedNames().front(), "Zoé 456");
    AddressBookRow* zoe = screen->rows().front();
    // The ID is shown in groups of three digits, followed by the state and the last connection,
    // which is "never" for a contact that has not connected yet.
    EXPECT_EQ(zoe->detailsText(), QStringLiteral("745 123 455, online, Last connection never"));
    EXPECT_EQ(zoe->actionButton()->label(), QStringLiteral("Connect"));
    EXPECT_TRUE(zoe->actionButton()->isEnabled());
    // Once she is offline again the order returns to names: Alice first and Zoé last, whose action
    // turns into a disabled "Offline".
    presence("745123455", false);
    EXPECT_EQ(screen->rows().front()->contact().name, "Alice Martin");
    EXPECT_EQ(screen->rows().back()->actionButton()->label(), QStringLiteral("Offline"));
    EXPECT_FALSE(screen->rows().back()->actionButton()->isEnabled());
}

TEST_F(ContactsTest, SearchMatchesNamesIdsAndTagsAtOnce)
{
    openContacts();
    struct Case {
        const char* query;
        std::vector<std::string> names;
    };
    // Each query replaces the one before. "ALICE" shows that matching ignores case, "lyon" matches
    // bob's "Lyon" tag, and "o" matches bob and Zoé but not "Alice Martin", which holds no o.
    const Case cases[] = {
        {"ALICE", {"Alice Martin"}},
        {"lyon", {"bob"}},
        {"o", {"bob", "Zoé 456"}},              // letters only never match IDs
        // 312456007 holds 456 in its ID, Zoé in her name; Alice's 987654324 does not.
        {"456", {"bob", "Zoé 456"}},
        {"xyz", {}},
    };
    for (const Case& k : cases) {
        search(QString::fromUtf8(k.query));
        EXPECT_EQ(listedNames(), k.names) << k.query;
    }
    // The empty state appears only when a filter leaves no rows. An empty query shows the full
    // list again.
    search(QStringLiteral("xyz"));
    EXPECT_TRUE(screen->showsEmptyState());
    search({});
    EXPECT_FALSE(screen->showsEmptyState());
}

TEST_F(ContactsTest, AnInvalidIdKeepsTheDialogAndWhatWasTyped)
{
    openContacts();
    click(screen->addButton());
    ASSERT_NE(route(), nullptr);
    auto* name = inRoute<QLineEdit>(QStringLiteral("contactName"));
    auto* id = inRoute<PvIdField>(QStringLiteral("contactId"));
    auto* tags = inRoute<QLineEdit>(QStringLiteral("contactTags"));
    name->setText(QStringLiteral("  Office PC "));
    // This ID is refused by the dialog's check, so the dialog must stay open with everything the
    // user typed.
    id->setText(QStringLiteral("123 456 789"));
    tags->setText(QStringLiteral("work, , second floor ,"));
    click(inRoute<PvPrimaryButton>(QStringLiteral("contactSave")));
    ASSERT_NE(route(), nullptr);
    EXPECT_EQ(PvSnackHost::of(screen)->currentMessage(), QStringLiteral("This ID does not exist."));
    EXPECT_EQ(name->text(), QStringLiteral("  Office PC "));
    // The refused save added nothing: the service still holds only the three seeds.
    EXPECT_EQ(c->peerContacts().size(), 3u);

    // The separators are dashes here instead of spaces, and this ID passes the check.
    id->setText(QStringLiteral("555-555-556"));
    click(inRoute<PvPrimaryButton>(QStringLiteral("contactSave")));
    EXPECT_EQ(route(), nullptr);
    ASSERT_EQ(c->peerContacts().size(), 4u);
    // The contact is looked up by the ID's digits alone, because separators are stripped before it
    // is stored.
    const Contact saved = *std::find_if(c->contacts().begin(), c->contacts().end(),
                                        [](const Contact& x) { return x.pvId == "555555556"; });
    // The name is stored trimmed, even though the field kept the spaces while the dialog was open.
    EXPECT_EQ(saved.name, "Office PC");
    // "work, , second floor ," is split on commas, each part is trimmed and the empty ones are
    // dropped, which leaves {"work", "second floor"}.
    EXPECT_EQ(saved.tags, (std::vector<std::string>{"work", "second floor"}));
    // id is the store's own key, separate from pvId, and the save assigns it.
    EXPECT_FALSE(saved.id.empty());
}

TEST_F(ContactsTest, EditingKeepsPresenceAndTheTrustedFlagWhileSignedOut)
{
    openContacts();
    // With nobody online the contacts are in name order, so front() is Alice.
    Contact alice = c->peerContacts().front();
    alice.trusted = true;
    runTask(c->saveContact(alice));
    // Alice is online, so she is the first row and is the one whose dialog opens.
    presence("987654324", true);
    AddressBookRow* row = screen->rows().front();
    EXPECT_EQ(row->badgeLabels(), QStringList{QStringLiteral("Trusted")});
    click(row->editButton());
    ASSERT_NE(route(), nullptr);
    auto* trusted = inRoute<PvSwitch>(QStringLiteral("contactTrusted"));
    EXPECT_FALSE(trusted->isEnabled());  // signed out
    EXPECT_TRUE(trusted->isChecked());
    inRoute<QLineEdit>(QStringLiteral("contactName"))->setText(QStringLiteral("Alice M."));
    click(inRoute<PvPrimaryButton>(QStringLiteral("contactSave")));
    // Alice is still first because she is still online.
    const Contact saved = c->peerContacts().front();
    EXPECT_EQ(saved.name, "Alice M.");
    EXPECT_TRUE(saved.trusted);
    // Presence and trust are not fields of the dialog, yet saving the new name must keep both
    // along with the same id.
    EXPECT_TRUE(saved.online);
    EXPECT_EQ(saved.id, alice.id);
}

TEST_F(ContactsTest, DeleteRemovesTheContact)
{
    openContacts();
    // With nobody online the last row is Zoé. Deleting her closes the dialog and leaves the other
    // two in name order.
    click(screen->rows().back()->editButton());
    click(inRoute<PvButton>(QStringLiteral("contactDelete")));
    EXPECT_EQ(route(), nullptr);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Alice Martin", "bob"}));
}

// Each instance gets a dark-theme flag and an interface language code.
class ContactsPictures : public ContactsTest, public ::testing::WithParamInterface<std::tuple<bool, const char*>> {};

TEST_P(ContactsPictures, Pictures)
{
    const bool dark = std::get<0>(GetParam());
    const QString lang = QString::fromLatin1(std::get<1>(GetParam()));
    openContacts(lang, dark);
    presence("987654324", true);
    // For example dark with "fr" gives the suffix "dark-fr", and the pictures are saved as
    // "contacts-dark-fr" and "contacts-edit-dark-fr".
    const QString suffix = (dark ? QStringLiteral("dark-") : QStringLiteral("light-")) + lang;
    save(QStringLiteral("contacts-") + suffix);
    // Alice is online, so the first row, and the edit dialog shown in the second picture, are hers
    // in every instance.
    click(screen->rows().front()->editButton());
    save(QStringLiteral("contacts-edit-") + suffix);
}

// Both themes times two languages give four instances.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ContactsPictures,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("en", "fr")));

}  // namespace
}  // namespace pv::test
