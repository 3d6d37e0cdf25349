#pragma once

#include "app/models/contact.h"

#include <string>
#include <vector>

namespace pv {

// The address book's search: a contact is listed when the query is empty, its name or one of its
// tags contains the query (ignoring case), or the query holds a digit and the contact's ID contains
// the query's digits. Listed contacts come online first, then by name ignoring case.
std::vector<Contact> filterContacts(const std::vector<Contact>& contacts, const std::string& query);

// The tags as typed: split at commas, trimmed, empty pieces dropped.
std::vector<std::string> parseTags(const std::string& text);

}  // namespace pv
