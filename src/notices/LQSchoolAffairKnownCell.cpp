/*
 * Fills and lays out one teacher row and drives its button. setModel keeps a copy of the record,
 * and callButtonAction later reads that copy to decide whether a tap does nothing, warns about the
 * number or asks before calling.
 */
#include "notices/LQSchoolAffairKnownCell.h"

#include "notices/NoticeSupport.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

#include <QLabel>
#include <QPushButton>

LQSchoolAffairKnownCell::LQSchoolAffairKnownCell()
    : platform::TableViewCell(Style::Default, kIdentifier)
    , m_headImageView(new platform::ImageView(contentView()))
    , m_nickLabel(new QLabel(contentView()))
    , m_phoneLabel(new QLabel(contentView()))
    , m_callButton(new QPushButton(contentView()))
{
    setSelectionStyle(SelectionStyle::None);
    m_headImageView->setCornerRadius(20);
    m_headImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Heads are decoded at the size shown, not as the server sends them.
    m_headImageView->setDecodeSize(QSize(40, 40));
    m_nickLabel->setTextFormat(Qt::PlainText);
    m_phoneLabel->setTextFormat(Qt::PlainText);
    m_nickLabel->setFont(NoticeSupport::systemFont(15));
    m_phoneLabel->setFont(NoticeSupport::systemFont(12));
    m_phoneLabel->setStyleSheet(QStringLiteral("color: #888888;"));
    m_callButton->setFlat(true);
    connect(m_callButton, &QPushButton::clicked, this, &LQSchoolAffairKnownCell::callButtonAction);
}

void LQSchoolAffairKnownCell::setModel(const LQSchoolAffairKnownModel &model)
{
    m_model = model;
    m_headImageView->setImageWithURL(QUrl(NoticeSupport::fullUrl(model.headPicture())),
                                     platform::imageNamed(QStringLiteral("teacherholderImage")));
    m_nickLabel->setText(model.userName);
    m_phoneLabel->setText(model.telephone);
    const auto icon = platform::imageNamed(model.flag ? QStringLiteral("notice_known_icon.png")
                                                     : QStringLiteral("school_notice_call_icon.png"));
    m_callButton->setIcon(QIcon(QPixmap::fromImage(icon)));
    // The glyph stands in only when the image could not be loaded. Otherwise the text is cleared,
    // because a reused row may still carry the glyph of the teacher shown before.
    m_callButton->setText(icon.isNull() ? (model.flag ? QStringLiteral("✔") : QStringLiteral("📞")) : QString());
    m_callButton->setStyleSheet(model.flag ? QStringLiteral("color: #4b8026; font-size: 18px; border: 0;")
                                           : QStringLiteral("font-size: 18px; border: 0;"));
}

void LQSchoolAffairKnownCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    m_headImageView->setGeometry(12, 7, 40, 40);
    m_nickLabel->setGeometry(62, 8, width() - 120, 20);
    // The labels stop 6 points short of the button: in a row 280 wide they run from 62 to 222 and
    // the button from 228 to 268.
    m_phoneLabel->setGeometry(62, 29, width() - 120, 18);
    m_callButton->setGeometry(width() - 52, 7, 40, 40);
}

void LQSchoolAffairKnownCell::callButtonAction()
{
    // An acknowledged teacher's button is only a mark, so a tap on it does nothing.
    if (m_model.flag)
        return;
    if (m_model.telephone.isEmpty() || NoticeSupport::dialableNumber(m_model.telephone).isEmpty()) {
        platform::AlertView::showMessage(kNoPhone, {});
        return;
    }
    // The number is copied into the callback, so refilling this row for another teacher while the
    // question is open cannot change who is called.
    const auto telephone = m_model.telephone;
    auto *alert = new platform::AlertView(kAskCall, QStringLiteral("%1（%2）").arg(m_model.userName, telephone),
                                          QStringLiteral("否"), {QStringLiteral("是")},
                                          [telephone](platform::AlertView *, int index) {
                                              // Index 0 is "否" and index 1 is "是", following the
                                              // order in which the titles are passed.
                                              if (index == 1 && !telephone.isEmpty())
                                                  NoticeSupport::call(telephone);
                                          });
    alert->setTag(10001);
    alert->show();
}
