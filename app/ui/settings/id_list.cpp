/*
 * Converts between the text of an allow or block list field and the stored list of IDs.
 * parseIdList splits and filters the typed text, and formatIdList joins the IDs back in display
 * form.
 */
#include "app/ui/settings/id_list.h"

#include "app/services/ids/pv_ids.h"

#include <algorithm>

namespace pv {

std::vector<std::string> parseIdList(const std::string& text)
{
    std::vector<std::string> ids;
    std::string piece;
    // flush closes the current piece. It clears piece before the length test, so a rejected piece
    // never carries into the next one. A piece is kept only when normalize gives exactly nine
    // characters not already in the list.
    auto flush = [&] {
        const std::string digits = PvIds::normalize(piece);
        piece.clear();
        if (digits.size() != 9) return;
        if (std::find(ids.begin(), ids.end(), digits) == ids.end()) ids.push_back(digits);
    };
    for (const char ch : text) {
        if (ch == '\n' || ch == '\r' || ch == ',' || ch == ';')
            flush();
        else
            piece += ch;
    }
    // The last piece has no separator after it, so it is flushed here.
    flush();
    return ids;
}

std::string formatIdList(const std::vector<std::string>& ids)
{
    std::string text;
    for (const std::string& id : ids) {
        if (!text.empty()) text += '\n';
        text += PvIds::format(id);
    }
    return text;
}

}  // namespace pv
