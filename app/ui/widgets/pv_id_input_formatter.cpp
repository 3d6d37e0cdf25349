/*
 * Rewrites any ID input as PvIds::format of its normalized form cut to nine characters. validate
 * applies this to every edit and always returns Acceptable.
 */
#include "app/ui/widgets/pv_id_input_formatter.h"

#include "app/services/ids/pv_ids.h"

namespace pv {
namespace {

constexpr std::size_t kDigits = 9;

}  // namespace

QString PvIdInputFormatter::format(const QString& text)
{
    std::string digits = PvIds::normalize(text.toStdString());
    if (digits.size() > kDigits) digits.resize(kDigits);
    return QString::fromStdString(PvIds::format(digits));
}

QValidator::State PvIdInputFormatter::validate(QString& input, int& pos) const
{
    input = format(input);
    // The caret always moves to the end of the rewritten text.
    pos = static_cast<int>(input.size());
    return Acceptable;
}

void PvIdInputFormatter::fixup(QString& input) const { input = format(input); }

}  // namespace pv
