#pragma once

#include "platform/ui/TableViewCell.h"

class QLabel;

// The heading row above today's lessons on the lecture tab home.
class LQCBabyClassTitleCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("titleCell");
    static constexpr int kHeight = 49;

    explicit LQCBabyClassTitleCell(QWidget *parent = nullptr);

protected:
    void layoutSubviews() override;

private:
    QWidget *const m_gap;
    QWidget *const m_mark;
    QLabel *const m_title;
    QWidget *const m_line;
};
