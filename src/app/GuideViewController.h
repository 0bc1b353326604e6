#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>


// The first-run guide: three pages side by side; a tap on the start button
// drawn on the last page makes a new login screen the root.
class GuideViewController final : public platform::ViewController
{
    Q_OBJECT

public:
    static constexpr int kPageCount = 3;

    explicit GuideViewController(QWidget *parent = nullptr);

    [[nodiscard]] QScrollArea *scrollView() const { return m_scrollView; }
    [[nodiscard]] QPushButton *startButton() const { return m_startButton; }
    [[nodiscard]] int currentPage() const;
    void scrollToPage(int page);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPages();

    QPointer<QScrollArea> m_scrollView;
    QPointer<QPushButton> m_startButton;
    QList<QWidget *> m_pages;
    int m_pressX = 0;
};
