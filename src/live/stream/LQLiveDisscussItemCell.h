#pragma once

#include "platform/ui/TableViewCell.h"

class LiveRichTextLabel;

// A chat row of the stream player: the line's text on a clear background.
class LQLiveDisscussItemCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("LQLiveDisscussItemCell");

    explicit LQLiveDisscussItemCell(QWidget *parent = nullptr);
    [[nodiscard]] LiveRichTextLabel *cellContentLabel() const { return m_cellContentLabel; }

protected:
    void layoutSubviews() override;

private:
    LiveRichTextLabel *const m_cellContentLabel;
};
