/*
 * Checks that typed or pasted IDs are reduced to their first nine digits in groups of three. This
 * is tested both in the pure formatter and in the line edit that applies it on each edit and
 * submits on Return.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/widgets/pv_id_field.h"
#include "app/ui/widgets/pv_id_input_formatter.h"

namespace pv {
namespace {

TEST(PvIdInputFormatter, KeepsTheFirstNineDigitsInGroupsOfThree)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"1", "1"},
        {"1234", "123 4"},
        {"123456789", "123 456 789"},
        {"1234567890", "123 456 789"},
        {"ID: 123-456-789-0", "123 456 789"},
        {"abc", ""},
        {"12a3", "123"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(PvIdInputFormatter::format(in), out) << in;
}

// Typed letters are dropped and a tenth digit is ignored. Regrouping after the backspace moves the
// caret to the end, position 11. Pasted text keeps only its digits, and Return submits the grouped
// text.
TEST(PvIdField, EditsAreRegroupedWithTheCaretAtTheEnd)
{
    QString submitted;
    PvIdField field([&](const QString& text) { submitted = text; });
    field.show();
    QTest::keyClicks(&field, "12345x6789");
    EXPECT_EQ(field.text(), "123 456 789");
    QTest::keyClicks(&field, "0");
    EXPECT_EQ(field.text(), "123 456 789") << "a tenth digit changes nothing";

    // Deleting the space after the first group leaves the grouping as it was.
    field.setCursorPosition(4);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "123 456 789");
    EXPECT_EQ(field.cursorPosition(), 11);

    field.clear();
    field.insert("Peraview ID 482-913-675 (desk)");
    EXPECT_EQ(field.text(), "482 913 675");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(submitted, "482 913 675");
}

}  // namespace
}  // namespace pv
