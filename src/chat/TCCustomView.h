#pragma once

#include <QWidget>

#include <functional>

// The text bubble: a long press (or the context-menu key or a right click)
// is told by longPressed(), on which its cell shows the phone's edit menu
// with the one command it allows, "拷贝".
class TCCustomView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLongPressMs = 500;

    explicit TCCustomView(QWidget *parent = nullptr);

    void setCopyTextBlock(std::function<void()> block) { m_copyTextBlock = std::move(block); }
    // The copy command: runs the copy block when one is set.
    void copy();

signals:
    void longPressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    std::function<void()> m_copyTextBlock;
    int m_pressTimer = 0;
};
