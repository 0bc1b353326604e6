#pragma once

#include "live/classroom/LQLiveDisscussItemModel.h"

#include "platform/ui/TableViewCell.h"

#include <QWidget>

#include <memory>

class QTextDocument;

// Shows rich text laid out to its width on as many lines as it needs, or a
// grey placeholder while it has none.
class LiveRichTextLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit LiveRichTextLabel(QWidget *parent = nullptr);
    void setAttributedText(std::shared_ptr<QTextDocument> text);
    [[nodiscard]] std::shared_ptr<QTextDocument> attributedText() const { return m_text; }
    void setPlaceholder(const QString &text) { m_placeholder = text; }
    [[nodiscard]] QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<QTextDocument> m_text;
    QString m_placeholder;
};

// A row of the live classroom's chat list: the line's text with 15 points
// left and right and 8 above and below.
class LQLivingClassroomMessageCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("LQLivingClassroomMessageCell");

    explicit LQLivingClassroomMessageCell(QWidget *parent = nullptr);

    void setMessageModel(const LQLiveDisscussItemModelPtr &model);
    [[nodiscard]] LQLiveDisscussItemModelPtr messageModel() const { return m_messageModel; }
    [[nodiscard]] LiveRichTextLabel *label() const { return m_label; }

protected:
    void layoutSubviews() override;

private:
    LQLiveDisscussItemModelPtr m_messageModel;
    LiveRichTextLabel *const m_label;
};
