#pragma once

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>

// The panel under a lesson player: the lesson's name and source, its
// speaker and play count, optionally the episodes bar, the intro under
// "详情", and the "在线咨询" bar at the bottom of the page.
class LQLessonPanel final : public QObject
{
    Q_OBJECT

public:
    static const QColor kGreen;
    static const QColor kGrey;
    static constexpr int kEpisodesBarHeight = 92;

    LQLessonPanel(QWidget *page, bool withEpisodes);

    // Places the panel for a page of w x h points.
    void layout(int w, int h);
    // Shows the intro text and sizes the panel to it.
    void setIntro(const QString &text);
    // `text` with its first `greyCount` characters light grey.
    static void setPrefixedText(QLabel *label, const QString &text, int greyCount);
    // Height of `text` at system font 15, wrapped in `width` points.
    [[nodiscard]] static int textHeight(const QString &text, int width);

    QWidget *const footView;
    QScrollArea *const scrollView;
    QWidget *const content;
    QLabel *const recordName;
    QLabel *const jumpSrc;
    QLabel *const recordPerson;
    QLabel *const hits;
    QWidget *const episodesBar; // null without episodes
    QWidget *const chosePlayVideoSV;
    QWidget *const introView;
    QWidget *const introConView;
    QLabel *const introInLabel;
    QWidget *const onLineView;
    QPushButton *const onLineButton;

private:
    void layoutIntro();

    QWidget *const m_titleBar;
    QWidget *const m_infoBar;
    QLabel *const m_detailLabel;
    int m_width = 0;
    int m_introHeight = 0;
};
