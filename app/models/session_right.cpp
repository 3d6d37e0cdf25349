/*
 * Maps session rights to their wire names and back, and reads or writes rights lists.
 */
#include "app/models/session_right.h"

#include "app/util/json_reader.h"

namespace pv {

std::string_view sessionRightName(SessionRight r)
{
    switch (r) {
        case SessionRight::control:
            return "control";
        case SessionRight::files:
            return "files";
        case SessionRight::clipboard:
            return "clipboard";
        case SessionRight::audio:
            return "audio";
        case SessionRight::record:
            // record breaks to the shared return, so values outside the enumerators also read as
            // "record".
            break;
    }
    return "record";
}

std::optional<SessionRight> parseSessionRight(std::string_view name)
{
    // Linear search over kAllSessionRights, comparing each right's name, so a name and its right
    // can never disagree.
    for (const SessionRight r : kAllSessionRights)
        if (sessionRightName(r) == name) return r;
    return std::nullopt;
}

std::vector<SessionRight> parseSessionRights(const std::vector<std::string>& names)
{
    std::vector<SessionRight> out;
    // Duplicates are kept: ["files", "zoom", "files"] gives files, files.
    for (const auto& n : names)
        if (const auto r = parseSessionRight(n)) out.push_back(*r);
    return out;
}

Json sessionRightsToJson(const std::vector<SessionRight>& rights)
{
    Json list = Json::array();
    for (const SessionRight r : rights) list.push_back(sessionRightName(r));
    return list;
}

std::vector<SessionRight> readSessionRights(const JsonReader& reader, std::string_view key)
{
    // The strings come from the reader's list; the header gives how it treats non-text elements.
    return parseSessionRights(reader.stringList(key));
}

}  // namespace pv
