#pragma once

#include "platform/ui/TableViewCell.h"

#include <QImage>
#include <QPointer>

class QLineEdit;
class QPushButton;
namespace platform {
class ImageView;
class ViewController;
} // namespace platform

// A dish row of the add and edit screens: the name field, the photo that a
// tap replaces from the camera or the photo library, and a delete button.
class FoodRowCell : public platform::TableViewCell
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 169;

    explicit FoodRowCell(const QString &identifier);

    [[nodiscard]] QLineEdit *foodField() const { return m_foodField; }
    [[nodiscard]] platform::ImageView *foodImgView() const { return m_foodImgView; }
    [[nodiscard]] QPushButton *deleteButton() const { return m_deleteButton; }
    // The screen the photo picker is presented from.
    void setScreen(platform::ViewController *screen) { m_screen = screen; }
    // The photo sheet: "拍照" (0) and "从相册中选择" (1).
    void showPhotoSheet();
    // The picker's answer: a picture taken or picked for this row.
    virtual void photoPicked(const QImage &image) = 0;

protected:
    void layoutSubviews() override;
    virtual void deleBtnClick() = 0;

private:
    QPointer<platform::ViewController> m_screen;
    QLineEdit *m_foodField = nullptr;
    platform::ImageView *m_foodImgView = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QWidget *m_card = nullptr;
};
