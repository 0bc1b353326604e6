#pragma once

#include "ui/CommonViewController.h"

#include <QList>

class LQBabyRecommendClassCell;
class QScrollArea;
class QVBoxLayout;

// The lecture tab's place while the tab itself is not built: the live
// server's recommended lessons (two a row) and the replays of ended live
// lessons, each opening its page.
class LQLessonShelfViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kLectureTabScreen = QStringLiteral("LQBabyClassViewController");
    static inline const QString kRecommendAction = QStringLiteral("sdRecord_findByRecommend.action");
    static inline const QString kReplayAction = QStringLiteral("sdLive_findByEndState.action");

    explicit LQLessonShelfViewController(QWidget *parent = nullptr);

    [[nodiscard]] QList<LQBabyRecommendClassCell *> recommendCells() const { return m_cells; }
    [[nodiscard]] QList<QWidget *> replayRows() const { return m_replayRows; }
    void reload();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showRecommended(const QJsonArray &records);
    void showReplays(const QJsonArray &lives);
    void openRecorded(LQBabyRecommendClassCell *cell);
    void openReplay(QWidget *row);
    void layoutContent();

    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QList<LQBabyRecommendClassCell *> m_cells;
    QList<QWidget *> m_replayRows;
    int m_generation = 0;
};
