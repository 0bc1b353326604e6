#pragma once

#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>

namespace platform {

// The broadcast kit's document view: one page of the course document at a
// time, fitted into the view on white.
class VodDocumentView final : public QWidget
{
    Q_OBJECT

public:
    explicit VodDocumentView(QWidget *parent = nullptr);

    void setPages(const QList<QUrl> &pages);
    [[nodiscard]] const QList<QUrl> &pages() const { return m_pages; }
    void showPage(int index);
    [[nodiscard]] int currentPage() const { return m_current; }
    [[nodiscard]] QImage picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QUrl> m_pages;
    int m_current = -1;
    int m_generation = 0;
    QImage m_picture;
};

} // namespace platform
