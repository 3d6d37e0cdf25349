/*
 * Searches and sorts the address book and splits typed tags. Both functions return new vectors and
 * leave their input unchanged.
 */
#include "app/ui/contacts/contact_filter.h"

#include <QString>
#include <QStringList>

#include "app/services/ids/pv_ids.h"

#include <algorithm>

namespace pv {
namespace {

QString lower(const std::string& s) { return QString::fromStdString(s).toLower(); }

}  // namespace

std::vector<Contact> filterContacts(const std::vector<Contact>& contacts, const std::string& query)
{
    const QString q = lower(query);
    // An empty normalized query turns the ID match off, so a name-only query cannot match every ID
    // through an empty substring.
    const std::string digits = PvIds::normalize(query);
    std::vector<Contact> listed;
    for (const Contact& c : contacts) {
        bool match = q.isEmpty() || lower(c.name).contains(q);
        if (!match && !digits.empty()) match = c.pvId.find(digits) != std::string::npos;
        if (!match)
            match = std::any_of(c.tags.begin(), c.tags.end(), [&](const std::string& t) { return lower(t).contains(q); });
        if (match) listed.push_back(c);
    }
    // The stable sort keeps input order among contacts whose names are equal ignoring case; online
    // contacts come first.
    std::stable_sort(listed.begin(), listed.end(), [](const Contact& a, const Contact& b) {
        if (a.online != b.online) return a.online;
        return lower(a.name) < lower(b.name);
    });
    return listed;
}

std::vector<std::string> parseTags(const std::string& text)
{
    std::vector<std::string> tags;
    for (const QString& piece : QString::fromStdString(text).split(QLatin1Char(','))) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty()) tags.push_back(tag.toStdString());
    }
    return tags;
}

}  // namespace pv
