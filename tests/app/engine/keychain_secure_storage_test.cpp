// Runs against a real Secret Service: a private session bus with an unlocked gnome-keyring
// (tests/support/run-isolated --keyring).
#include "app/engine/keychain_secure_storage.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QUuid>

namespace pv {
namespace {

TEST(KeychainSecureStorage, WritesReadsAndDeletesInTheUsersKeyring)
{
    KeychainSecureStorage store(Clock::system(), QStringLiteral("peraview-test"));
    const std::string key = "pv.auth.access";
    const std::string value = "token é✓ " + QUuid::createUuid().toString().toStdString();

    const auto absent = QCoro::waitFor(store.read(key));
    ASSERT_TRUE(absent.ok) << absent.error;
    EXPECT_EQ(absent.value, std::nullopt);

    const auto written = QCoro::waitFor(store.write(key, value));
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(QCoro::waitFor(store.read(key)).value, value);

    ASSERT_TRUE(QCoro::waitFor(store.write(key, "second")).ok);  // overwrite
    EXPECT_EQ(QCoro::waitFor(store.read(key)).value, "second");

    // Another service name is another set of entries.
    KeychainSecureStorage other(Clock::system(), QStringLiteral("peraview-test-other"));
    EXPECT_EQ(QCoro::waitFor(other.read(key)).value, std::nullopt);

    EXPECT_TRUE(QCoro::waitFor(store.remove(key)).ok);
    const auto gone = QCoro::waitFor(store.read(key));
    EXPECT_TRUE(gone.ok) << gone.error;
    EXPECT_EQ(gone.value, std::nullopt);
    EXPECT_TRUE(QCoro::waitFor(store.remove(key)).ok);  // deleting an absent entry is fine
}

}  // namespace
}  // namespace pv
