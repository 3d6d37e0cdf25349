#pragma once

#include <QValidator>

namespace pv {

// The input filter of the ID field: every new text is cut to its first nine digits, grouped in
// threes ("123 456 789"), and replaces the whole text with the caret at its end. So a pasted text
// with a label, dashes and ten digits gives the first nine, a tenth digit changes nothing, letters
// never appear, and a deleted space comes straight back.
class PvIdInputFormatter final : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    static QString format(const QString& text);

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

}  // namespace pv
