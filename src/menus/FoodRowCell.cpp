/*
 * Builds a table row with a dish name field, a photo and a delete button on a white card, and
 * handles the taps on it. A subclass decides what a chosen photo and a delete do, through
 * photoPicked and deleBtnClick. A tap on the photo leads from showPhotoSheet to the picker and on
 * to photoPicked; setScreen must have been called by then, or the choice does nothing.
 */
#include "menus/FoodRowCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "ui/BaseImagePickerController.h"
#include "ui/HSActionSheet.h"
#include "ui/UIScreenBounds.h"

#include <QLineEdit>
#include <QPushButton>

FoodRowCell::FoodRowCell(const QString &identifier)
    : platform::TableViewCell(Style::Default, identifier)
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    m_card = new QWidget(contentView());
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("background: white;"));
    m_foodField = new QLineEdit(m_card);
    m_foodField->setPlaceholderText(QStringLiteral("请输入菜品名称"));
    m_foodField->setFont(UIScreenBounds::systemFont(15));
    m_foodField->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #dddddd;border-radius:4px;padding:0 8px;"
                                              "color:#333333;background:white;}"));
    m_foodImgView = new platform::ImageView(m_card);
    m_foodImgView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_foodImgView->setUserInteractionEnabled(true);
    connect(m_foodImgView, &platform::ImageView::tapped, this, [this] {
        // A QLineEdit that loses focus emits editingFinished, so the typed name is settled before
        // the sheet opens.
        window()->setFocus();
        showPhotoSheet();
    });
    m_deleteButton = new QPushButton(QStringLiteral("删除"), m_card);
    m_deleteButton->setCursor(Qt::PointingHandCursor);
    m_deleteButton->setStyleSheet(QStringLiteral("QPushButton{color:#d9534f;font-size:15px;border:none;background:white;}"));
    connect(m_deleteButton, &QPushButton::clicked, this, [this] {
        window()->setFocus();
        deleBtnClick();
    });
}

void FoodRowCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int width = contentView()->width();
    // The card is 169 - 9 = 160 high, which leaves a gap of 9 below it; the photo ends at 54 + 96
    // = 150.
    m_card->setGeometry(0, 0, width, kRowHeight - 9);
    // At a width of 375 the field ends at 300 and the delete button spans 310 to 365.
    m_foodField->setGeometry(15, 10, width - 90, 36);
    m_deleteButton->setGeometry(width - 65, 10, 55, 36);
    m_foodImgView->setGeometry(15, 54, 96, 96);
}

void FoodRowCell::showPhotoSheet()
{
    // The sheet and the picker can outlive this cell, so both callbacks check the QPointer first.
    QPointer<FoodRowCell> self(this);
    (new HSActionSheet({}, QStringLiteral("取消"), {}, {QStringLiteral("拍照"), QStringLiteral("从相册中选择")},
                       [self](int index, bool cancelled) {
                           if (!self || cancelled || !self->m_screen)
                               return;
                           const auto source = index == 0 ? BaseImagePickerController::SourceType::Camera
                                                          : BaseImagePickerController::SourceType::PhotoLibrary;
                           BaseImagePickerController::pickOne(self->m_screen, source, true,
                                                              [self](const QImage &picture) {
                                                                  if (self && !picture.isNull())
                                                                      self->photoPicked(picture);
                                                              });
                       }))
        ->show();
}
