#pragma once

#include <qcoro/qcorotask.h>

#include "app/models/contact.h"

#include <optional>

class QWidget;

namespace pv {

class AppController;

// The add or edit dialog of the address book (none: a new device). Save checks the ID and the name
// and keeps the dialog open with what was typed when one is wrong; a valid entry is saved (the
// trusted switch only moves while signed in). Delete removes an existing contact. Completes when
// the dialog is closed.
QCoro::Task<> showContactEditDialog(QWidget* context, AppController& controller, std::optional<Contact> contact);

// The contact a save stores, or none with the reason ("id", "name") when the entry is refused.
struct ContactEntry {
    std::optional<Contact> contact;
    std::string refusal;
};
ContactEntry contactFromEntry(const std::optional<Contact>& existing, const std::string& name, const std::string& idText,
                              const std::string& tagsText, bool trusted);

}  // namespace pv
