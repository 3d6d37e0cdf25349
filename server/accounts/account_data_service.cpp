/*
 * Validates and stores an account's contacts, session history and allow and block lists. Every
 * request is scoped to caller.accountId. Bodies pass size checks here before reaching the stores,
 * and lists are returned wrapped in an items object.
 */
#include "server/accounts/account_data_service.h"

#include "app/models/contact.h"
#include "app/models/session_record.h"
#include "app/util/json_reader.h"
#include "app/util/uuid.h"
#include "server/accounts/api_error.h"
#include "server/signaling/device_id.h"

namespace pv::server {
namespace {

// Upper bounds on client-supplied strings and lists, counted in bytes and entries.
constexpr std::size_t kMaxName = 200;
constexpr std::size_t kMaxTags = 50;
constexpr std::size_t kMaxTag = 64;
constexpr std::size_t kMaxId = 128;

Contact readContact(const Json& body)
{
    Contact c = Contact::fromJson(body);
    // A pv_id that is not nine digits is refused before any length check.
    if (!isNineDigits(c.pvId)) throw ApiError(400, "invalid_pv_id", "\"pv_id\": expected a nine-digit device ID");
    if (c.name.size() > kMaxName) throw ApiError(400, "bad_request", "\"name\": too long");
    if (c.tags.size() > kMaxTags) throw ApiError(400, "bad_request", "\"tags\": too many");
    for (const std::string& tag : c.tags)
        if (tag.size() > kMaxTag) throw ApiError(400, "bad_request", "\"tags\": a tag is too long");
    if (c.platform && c.platform->size() > 32) throw ApiError(400, "bad_request", "\"platform\": too long");
    // Presence fields are reset whatever the body sent, so a stored contact never carries an
    // online state or last-seen time set by the client.
    c.online = false;
    c.lastSeen.reset();
    return c;
}

Json items(const auto& records)
{
    Json list = Json::array();
    for (const auto& r : records) list.push_back(r.toJson());
    // Wraps the records as {"items": [...]}, with an empty array when there are none.
    return {{"items", std::move(list)}};
}

std::vector<std::string> deviceIds(const JsonReader& r, std::string_view key, std::size_t max)
{
    const Json* list = r.array(key);
    // When the reader gives no array for the key, the list is empty.
    if (!list) return {};
    std::vector<std::string> ids;
    for (const Json& item : *list) {
        if (!item.is_string() || !isNineDigits(item.get<std::string>()))
            throw ApiError(400, "invalid_pv_id", "\"" + std::string(key) + "\": expected nine-digit device IDs");
        ids.push_back(item.get<std::string>());
    }
    // The count is checked only after every item, so an oversized list that also holds a bad ID is
    // refused as invalid_pv_id.
    if (ids.size() > max) throw ApiError(400, "bad_request", "\"" + std::string(key) + "\": too many IDs");
    return ids;
}

}  // namespace

Json AccountDataService::contacts(const Caller& caller)
{
    return items(contacts_.list(caller.accountId));
}

Json AccountDataService::createContact(const Caller& caller, const Json& body)
{
    // The body is validated before the limit, so a malformed contact gets 400 even when the book
    // is full.
    Contact c = readContact(body);
    if (contacts_.count(caller.accountId) >= limits_.maxContacts)
        throw ApiError(409, "too_many_contacts", "The address book is full.");
    // The server assigns the ID; any id in the body is replaced.
    c.id = uuidV4();
    contacts_.insert(caller.accountId, c);
    return c.toJson();
}

Json AccountDataService::updateContact(const Caller& caller, std::string_view id, const Json& body)
{
    Contact c = readContact(body);
    // The ID from the path replaces any id in the body.
    c.id = std::string(id);
    if (!contacts_.update(caller.accountId, c)) throw ApiError(404, "not_found", "No such contact.");
    return c.toJson();
}

void AccountDataService::deleteContact(const Caller& caller, std::string_view id)
{
    // Nothing here checks whether the contact existed, so the caller gets 204 either way.
    contacts_.remove(caller.accountId, id);
}

Json AccountDataService::sessions(const Caller& caller)
{
    return items(history_.list(caller.accountId));
}

void AccountDataService::reportSession(const Caller& caller, const Json& body)
{
    const SessionRecord r = SessionRecord::fromJson(body);
    // Unlike a contact, the record keeps the id the client gave, which must be 1 to 128 bytes
    // long.
    if (r.id.empty() || r.id.size() > kMaxId) throw ApiError(400, "bad_request", "\"id\": expected the record's id");
    if (r.remotePvId.size() > 32 || r.remoteName.size() > kMaxName)
        throw ApiError(400, "bad_request", "the record has a field that is too long");
    // Checked after the field checks; once the history holds maxSessions records, a new one is
    // refused with 409.
    if (history_.count(caller.accountId) >= limits_.maxSessions)
        throw ApiError(409, "too_many_sessions", "The session history is full.");
    history_.add(caller.accountId, r);
}

void AccountDataService::putBlocklist(const Caller& caller, const Json& body)
{
    const JsonReader r(body);
    const auto allow = deviceIds(r, "allow", limits_.maxListIds);
    const auto block = deviceIds(r, "block", limits_.maxListIds);
    // Both lists are passed together, each with at most maxListIds entries; a list missing from
    // the body is passed as empty.
    accounts_.setLists(caller.accountId, allow, block);
}

}  // namespace pv::server
