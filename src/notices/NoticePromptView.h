#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The empty-list placeholder: the picture "list_empty" with a text under it.
class NoticePromptView final : public QWidget
{
    Q_OBJECT

public:
    explicit NoticePromptView(const QString &text, QWidget *parent = nullptr);
    [[nodiscard]] QString promptContent() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *const m_label;
};
