#pragma once

#include "ui/CommonViewController.h"
#include "ui/THCAssetsPickerController.h"

#include <QList>
#include <QStringList>

#include <functional>

class NoticePhotoSelection;
class QToolButton;

namespace platform {
class BarButtonItem;
} // namespace platform

// The library browser of the composers: the offered photos as a grid with a
// tick on each, "完成" (disabled while more than three are ticked) and "返回".
class NoticePhotoBrowser final : public CommonViewController
{
    Q_OBJECT

public:
    NoticePhotoBrowser(const QStringList &photos, NoticePhotoSelection *selection, QWidget *parent = nullptr);

    // Run after "完成" took the selection, and after "返回".
    std::function<void()> onDone;
    std::function<void()> onCancel;

    [[nodiscard]] QList<QToolButton *> photoButtons() const { return m_buttons; }
    [[nodiscard]] platform::BarButtonItem *doneItem() const { return m_done; }
    void toggle(int index, bool selected);
    void done();
    void cancel();

    static inline const QString kTitle = QStringLiteral("选择图片");
    static inline const QString kTooMany = QStringLiteral("最多可选3张图片");
    static inline const QString kNoAccess =
        QStringLiteral("添加图片要访问手机照片，请在iPhone的“设置－岚河云苑－照片”权限打开");

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QStringList m_photos;
    NoticePhotoSelection *m_selection;
    QWidget *m_grid = nullptr;
    QList<QToolButton *> m_buttons;
    platform::BarButtonItem *m_done = nullptr;
};
