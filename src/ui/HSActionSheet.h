#pragma once

#include "platform/ui/WeakDelegate.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;
class HSActionSheet;

class HSActionSheetDelegate
{
public:
    virtual ~HSActionSheetDelegate() = default;
    virtual void actionSheet(HSActionSheet *actionSheet, int clickedButtonAtIndex) {}
    virtual void actionSheetCancel(HSActionSheet *actionSheet) {}
};

// The app's bottom sheet: optional grey title, 48-point white buttons (the
// destructive one red, index 0), a cancel button 5 points below, sliding up
// over a light dim that covers the whole window, status bar included.
// Button indexes count the destructive title and then the others; cancel
// has no index. With a block set, only the block hears the choice.
// Openers keep no reference: the sheet lives until it has slid away.
class HSActionSheet final : public QWidget
{
    Q_OBJECT

public:
    // (index, cancelled): a cancel reports (-1, true).
    using ButtonClicked = std::function<void(int index, bool cancelled)>;

    static constexpr int kButtonHeight = 48;
    static constexpr int kCancelGap = 5;
    static constexpr int kButtonTagBase = 100;

    HSActionSheet(const QString &title, HSActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                  const QString &destructiveButtonTitle, const QStringList &otherButtonTitles = {});
    HSActionSheet(const QString &title, const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                  const QStringList &otherButtonTitles, ButtonClicked buttonClickedAtIndex);
    ~HSActionSheet() override;

    [[nodiscard]] QString title() const { return m_titleString; }
    void setTitle(const QString &title) { m_titleString = title; }
    [[nodiscard]] QString destructiveButtonTitle() const { return m_destructiveButtonTitle; }
    [[nodiscard]] QStringList otherButtonTitles() const { return m_otherButtonTitles; }
    [[nodiscard]] QString cancleButtonTitle() const { return m_cancleButtonTitle; }
    [[nodiscard]] HSActionSheetDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(HSActionSheetDelegate *delegate) { m_delegate.set(delegate); }
    void setButtonClickedAction(ButtonClicked action) { m_buttonClickedAction = std::move(action); }
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    void show();
    void showWithAnimated(bool animated);
    void dismissWithAnimated(bool animated);
    void dismissWithClickedButtonIndex(int index, bool animated);

    // Panel and title heights as measured for the host's width.
    [[nodiscard]] qreal sheetHeight() const { return m_sheetHeight; }
    [[nodiscard]] qreal titleHeight() const { return m_titleHeight; }
    [[nodiscard]] QWidget *bottomSheetView() const { return m_bottomSheetView; }
    [[nodiscard]] QWidget *backgroundView() const { return m_backgroundView; }
    [[nodiscard]] QLabel *titleLabel() const { return m_titleLabel; }
    // The button of `index` (100 + index is its tag), the cancel button, or null.
    [[nodiscard]] QWidget *buttonAtIndex(int index) const;
    [[nodiscard]] QWidget *cancelButton() const;
    // What a tap on the dimmed area does.
    void backgroundTapped();

    // Sheets now shown, oldest first.
    [[nodiscard]] static QList<HSActionSheet *> visibleSheets();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void measure(int width);
    void buildViews();
    void buttonClicked(int index);
    void cancelClicked();
    void reportCancel();
    void slide(bool up, bool animated, std::function<void()> done);
    void placePanel(qreal progress);

    QString m_titleString;
    QString m_destructiveButtonTitle;
    QStringList m_otherButtonTitles;
    QString m_cancleButtonTitle;
    platform::WeakDelegate<HSActionSheetDelegate> m_delegate;
    ButtonClicked m_buttonClickedAction;
    int m_tag = 0;
    qreal m_sheetHeight = 0;
    qreal m_titleHeight = 0;
    qreal m_shownProgress = 0;
    QWidget *m_backgroundView = nullptr;
    QWidget *m_bottomSheetView = nullptr;
    QLabel *m_titleLabel = nullptr;
    QPointer<QWidget> m_host;
    QVariantAnimation *m_animation = nullptr;
    bool m_dismissing = false;
};
